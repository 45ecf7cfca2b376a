/*
 * Puts the method table and the event hub behind the loopback HTTP server. start wires three
 * routes into LoopbackHttpServer: refuse as the gate, an EventStream for /bridge/events, and route
 * on a worker for everything else. The gate checks the Host header on every request and, for the
 * call and event endpoints, the shared token and the Origin. The host and origin checks compare
 * against port_, the port that start actually bound. stop closes the hub's subscriptions and then
 * the HTTP server.
 */
#include "bridge/server.h"

#include "bridge/http_wire.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <httplib.h>

#include <chrono>

#include "bridge/http_server.h"

#include "bridge/assets.h"
#include "util/hash.h"
#include "util/log.h"

namespace quivlet::bridge {

namespace {

constexpr char kTokenHeader[] = "X-Quivlet-Token";
constexpr char kDefaultBootstrap[] = "window.__OVNQ_IMG_STREAM_BASE__=\"\";";

// Always true: the request was answered.
bool forbid(httplib::Response& res, const char* why) {
  res.status = 403;
  res.set_content(why, "text/plain; charset=utf-8");
  return true;
}

}  // namespace

std::string make_token() {
  // 32 random bytes, returned as text through util::hex_lower.
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    // Without a random source nothing keeps other local users out: refuse to run.
    util::logf("[bridge] no cryptographic random source available");
    std::abort();
  }
  return util::hex_lower(raw, sizeof raw);
}

LoopbackServer::LoopbackServer(const MethodTable& methods, EventHub& events, std::string token,
                               ServerHooks hooks)
    : methods_(methods), events_(events), token_(std::move(token)), hooks_(std::move(hooks)) {}

LoopbackServer::~LoopbackServer() { stop(); }

bool LoopbackServer::host_allowed(const std::string& host) const {
  std::string p = std::to_string(port_);
  // Exact match including the port, e.g. "localhost:8123" for port 8123; a Host without a port, or
  // under any other name, is refused.
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool LoopbackServer::origin_allowed(const std::string& origin) const {
  if (origin.empty()) return true;  // same-origin GETs and non-browser clients send none
  std::string p = std::to_string(port_);
  return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

bool LoopbackServer::token_matches(const std::string& candidate) const {
  // The length test comes first; CRYPTO_memcmp then takes time that does not depend on where the
  // first differing byte is.
  return candidate.size() == token_.size() &&
         CRYPTO_memcmp(candidate.data(), token_.data(), token_.size()) == 0;
}

std::string LoopbackServer::start_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

namespace {

// One page's event stream, pushed by the server's event loop.
class EventStream : public PushStream {
 public:
  EventStream(EventHub& hub, std::shared_ptr<EventHub::Subscription> sub) : hub_(hub), sub_(std::move(sub)) {}
  void start(std::function<void()> wake) override { sub_->set_notify(std::move(wake)); }
  std::optional<std::string> next() override {
    if (!hello_sent_) {
      hello_sent_ = true;
      // The first piece sets the client's reconnect delay (the SSE retry field, in milliseconds)
      // and sends a comment line, before any hub frame.
      return std::string("retry: 1000\n: connected\n\n");
    }
    // Polls without waiting, since next runs on the event loop; the stream ends only once the
    // subscription is closed and has no frame left.
    auto frame = sub_->next(std::chrono::milliseconds(0));
    if (!frame && sub_->closed()) ended_ = true;
    return frame;
  }
  bool finished() const override { return ended_; }
  std::string heartbeat() const override { return ": ping\n\n"; }
  void stop() override {
    sub_->set_notify(nullptr);
    hub_.unsubscribe(sub_);
  }

 private:
  EventHub& hub_;
  std::shared_ptr<EventHub::Subscription> sub_;
  bool hello_sent_ = false;
  bool ended_ = false;
};

}  // namespace

bool LoopbackServer::refuse(const httplib::Request& req, httplib::Response& res) const {
  // Host is checked for every path, assets included; only the two bridge paths also need the token
  // and an allowed Origin.
  if (!host_allowed(req.get_header_value("Host"))) return forbid(res, "foreign host");
  if (req.path == "/bridge/call" && req.method == "POST") {
    if (!token_matches(req.get_header_value(kTokenHeader))) return forbid(res, "bad token");
    if (!origin_allowed(req.get_header_value("Origin"))) return forbid(res, "foreign origin");
  } else if (req.path == "/bridge/events") {
    // The event stream carries the token as a query parameter, because a browser EventSource
    // cannot set request headers.
    if (!token_matches(req.get_param_value("token"))) return forbid(res, "bad token");
    if (!origin_allowed(req.get_header_value("Origin"))) return forbid(res, "foreign origin");
  }
  return false;
}

void LoopbackServer::route(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  bool get = req.method == "GET" || req.method == "HEAD";
  if (req.method == "POST" && path == "/bridge/call") {
    res.set_header("Cache-Control", "no-store");
    res.set_content(methods_.call_wire(req.body), "application/json");
    return;
  }
  // Any other POST, and every method besides GET and HEAD, is answered 404.
  if (!get) {
    res.status = 404;
    res.set_content("not found", "text/plain; charset=utf-8");
    return;
  }
  if (path == "/img-stream-base.js") {
    res.set_header("Cache-Control", "no-store");
    std::string body = hooks_.image_bootstrap ? hooks_.image_bootstrap() : kDefaultBootstrap;
    res.set_content(body, "application/javascript; charset=utf-8");
    return;
  }
  if (path == "/img-stream") {
    // A missing u is passed to the hook as an empty string; a hook that returns nullopt, or no
    // hook at all, gives 503.
    std::string u = req.has_param("u") ? req.get_param_value("u") : "";
    std::optional<std::string> target;
    if (hooks_.image_redirect) target = hooks_.image_redirect(u);
    if (!target) {
      res.status = 503;
      res.set_content("image stream unavailable", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_redirect(*target, 302);
    return;
  }
  if (path.starts_with("/custom-bg/")) {
    if (hooks_.custom_background) return hooks_.custom_background(req, res);
    res.status = 404;
    res.set_content("not found", "text/plain; charset=utf-8");
    return;
  }
  const EmbeddedAsset* a = find_asset(path);
  if (!a) {
    res.status = 404;
    res.set_content("not found", "text/plain; charset=utf-8");
    return;
  }
  std::string_view mime = mime_type_for(a->path);
  // Hashed build outputs never change; pages must be fetched fresh.
  bool hashed = std::string_view(a->path).starts_with("/assets/");
  res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  if (a->gzip) {
    // Text files were compressed at build time; the page gets them as they are asked for.
    res.set_header("Vary", "Accept-Encoding");
    if (http_wire::accepts_gzip(req.get_header_value("Accept-Encoding"))) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(reinterpret_cast<const char*>(a->gzip), a->gzip_size, std::string(mime));
      return;
    }
  }
  res.set_content(reinterpret_cast<const char*>(a->data), a->size, std::string(mime));
}

Result<int> LoopbackServer::start(int port) {
  HttpRoutes routes;
  routes.gate = [this](const httplib::Request& req, httplib::Response& res) { return refuse(req, res); };
  routes.open_stream = [this](const httplib::Request& req,
                              httplib::Response& res) -> std::shared_ptr<PushStream> {
    // Only this path becomes a stream; other GETs return null and go to route on a worker. Each
    // connection gets its own hub subscription.
    if (req.path != "/bridge/events") return nullptr;
    res.status = 200;
    res.set_header("Content-Type", "text/event-stream");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    return std::make_shared<EventStream>(events_, events_.subscribe());
  };
  routes.handle = [this](const httplib::Request& req, httplib::Response& res) { route(req, res); };
  HttpServerOptions options;
  options.workers = kCallWorkers;
  options.max_body_bytes = kMaxCallBytes;
  http_ = std::make_unique<LoopbackHttpServer>(std::move(routes), options);
  auto bound = http_->start("127.0.0.1", port);
  if (!bound) {
    http_.reset();
    // The error names only the address; the HTTP server's own error text is not passed on.
    return fail(port == 0 ? "cannot listen on 127.0.0.1" : "cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // Stored after binding, so with port 0 the host and origin checks use the port the system chose.
  port_ = *bound;
  return port_;
}

void LoopbackServer::stop() {
  events_.close_all();
  if (http_) http_->stop();
}

}  // namespace quivlet::bridge
