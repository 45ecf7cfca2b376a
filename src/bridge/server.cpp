#include "bridge/server.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <httplib.h>

#include <chrono>

#include "bridge/assets.h"
#include "util/hash.h"
#include "util/log.h"

namespace quivlet {

namespace {

constexpr char kTokenHeader[] = "X-Quivlet-Token";
constexpr char kDefaultBootstrap[] = "window.__OVNQ_IMG_STREAM_BASE__=\"\";";

void forbid(httplib::Response& res, const char* why) {
  res.status = 403;
  res.set_content(why, "text/plain; charset=utf-8");
}

}  // namespace

std::string make_token() {
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    // Without a random source nothing keeps other local users out: refuse to run.
    logf("[bridge] no cryptographic random source available");
    std::abort();
  }
  return hex_lower(raw, sizeof raw);
}

LoopbackServer::LoopbackServer(const MethodTable& methods, EventHub& events, std::string token,
                               ServerHooks hooks)
    : methods_(methods), events_(events), token_(std::move(token)), hooks_(std::move(hooks)) {}

LoopbackServer::~LoopbackServer() { stop(); }

bool LoopbackServer::host_allowed(const std::string& host) const {
  std::string p = std::to_string(port_);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool LoopbackServer::origin_allowed(const std::string& origin) const {
  if (origin.empty()) return true;  // same-origin GETs and non-browser clients send none
  std::string p = std::to_string(port_);
  return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

bool LoopbackServer::token_matches(const std::string& candidate) const {
  return candidate.size() == token_.size() &&
         CRYPTO_memcmp(candidate.data(), token_.data(), token_.size()) == 0;
}

std::string LoopbackServer::start_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void LoopbackServer::install_routes() {
  auto& svr = *http_;
  svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
  svr.set_keep_alive_max_count(100000);
  // Headers and body leave in separate writes: without TCP_NODELAY, Nagle's algorithm and
  // the peer's delayed ACK add ~40 ms to every answer.
  svr.set_tcp_nodelay(true);

  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!host_allowed(req.get_header_value("Host"))) {
      forbid(res, "foreign host");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  svr.Post("/bridge/call", [this](const httplib::Request& req, httplib::Response& res) {
    if (!token_matches(req.get_header_value(kTokenHeader))) return forbid(res, "bad token");
    if (!origin_allowed(req.get_header_value("Origin"))) return forbid(res, "foreign origin");
    res.set_header("Cache-Control", "no-store");
    res.set_content(methods_.call_wire(req.body), "application/json");
  });

  svr.Get("/bridge/events", [this](const httplib::Request& req, httplib::Response& res) {
    if (!token_matches(req.get_param_value("token"))) return forbid(res, "bad token");
    if (!origin_allowed(req.get_header_value("Origin"))) return forbid(res, "foreign origin");
    auto sub = events_.subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    auto started = std::make_shared<bool>(false);
    auto idle = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    res.set_chunked_content_provider(
        "text/event-stream",
        [sub, started, idle](size_t, httplib::DataSink& sink) {
          if (!*started) {
            *started = true;
            static const std::string hello = "retry: 1000\n: connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          auto frame = sub->next(std::chrono::milliseconds(1000));
          if (frame) {
            *idle = std::chrono::steady_clock::now();
            return sink.write(frame->data(), frame->size());
          }
          if (sub->closed()) {
            sink.done();
            return true;
          }
          if (std::chrono::steady_clock::now() - *idle > std::chrono::seconds(15)) {
            *idle = std::chrono::steady_clock::now();
            static const std::string ping = ": ping\n\n";
            return sink.write(ping.data(), ping.size());
          }
          return sink.is_writable();
        },
        [this, sub](bool) { events_.unsubscribe(sub); });
  });

  svr.Get("/img-stream-base.js", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    std::string body = hooks_.image_bootstrap ? hooks_.image_bootstrap() : kDefaultBootstrap;
    res.set_content(body, "application/javascript; charset=utf-8");
  });

  svr.Get("/img-stream", [this](const httplib::Request& req, httplib::Response& res) {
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
  });

  svr.Get(R"(/custom-bg/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    if (hooks_.custom_background) return hooks_.custom_background(req, res);
    res.status = 404;
    res.set_content("not found", "text/plain; charset=utf-8");
  });

  svr.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const EmbeddedAsset* a = find_asset(req.path);
    if (!a) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    std::string_view mime = mime_type_for(a->path);
    // Hashed build outputs never change; pages must be fetched fresh.
    bool hashed = std::string_view(a->path).starts_with("/assets/");
    res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    res.set_content(reinterpret_cast<const char*>(a->data), a->size, std::string(mime));
  });
}

Result<int> LoopbackServer::start(int port) {
  http_ = std::make_unique<httplib::Server>();
  install_routes();
  if (port == 0) {
    port_ = http_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) return fail("cannot listen on 127.0.0.1");
  } else {
    if (!http_->bind_to_port("127.0.0.1", port)) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    port_ = port;
  }
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return port_;
}

void LoopbackServer::stop() {
  events_.close_all();
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace quivlet
