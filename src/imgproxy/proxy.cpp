/*
 * Runs the loopback image endpoint. start() makes a random token, binds a LoopbackHttpServer whose
 * gate is refuse() and whose handler is serve(), and publishes the address, token and upstream
 * transport under mu. serve() validates the request and runs the upstream exchange on a worker
 * thread whose callbacks fill an Upstream's bounded queue. The handler thread waits for the
 * headers, takes the first kSniffBytes to settle the type, and then streams the rest through a
 * content provider that drains the queue. Each in-flight exchange registers its cancel flag in
 * active_, so stop() can cancel them all before it shuts the server down with a 2 s bound.
 */
#include "imgproxy/proxy.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <nlohmann/json.hpp>

#include "bridge/http_server.h"
#include "imgproxy/sniff.h"
#include "net/url.h"
#include "util/hash.h"
#include "util/log.h"
#include "util/settings.h"

namespace quivlet::imgproxy {

namespace {

// 8 × 32768 = 262144 bytes. on_body waits once this much is queued, so a slow page slows the
// upstream read instead of growing memory.
constexpr size_t kMaxBuffered = 8 * kCopyChunk;  // upstream bytes held while the page reads
constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
constexpr char kAccept[] = "image/avif,image/webp,image/apng,image/*,*/*;q=0.8";

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Only s is lowercased, so prefix must be given in lowercase: "Image/PNG" matches "image/", but no
// s can match "Image/".
bool starts_with_icase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Equal length plus the case-insensitive prefix test makes an exact case-insensitive name match.
// The first such header wins, and an absent header reads as empty.
std::string header_of(const net::Headers& h, std::string_view name) {
  for (const auto& [k, v] : h)
    if (k.size() == name.size() && starts_with_icase(k, name)) return v;
  return {};
}

// The declared body length, when the upstream sent a valid one.
std::optional<uint64_t> declared_length(const net::Headers& h) {
  // Example: " 1024 " gives 1024, while "", "12a" and "-1" give nothing. Allowing at most 19
  // digits keeps n below 10^19, which fits in uint64_t, so the loop cannot overflow.
  std::string v = trim(header_of(h, "content-length"));
  if (v.empty() || v.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

// Returns empty for codes not listed here, and status_text then leaves the number bare.
const char* reason_phrase(int status) {
  switch (status) {
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 410:
      return "Gone";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

std::string status_text(int status) {
  std::string text = std::to_string(status);
  if (const char* r = reason_phrase(status); *r) text += std::string(" ") + r;
  return text;
}

}  // namespace

// An empty token never matches, so a stopped proxy whose token is cleared refuses everything. A
// missing "t" parameter reads as empty and fails the length test. CRYPTO_memcmp takes the same
// time wherever the bytes differ.
bool tokenMatches(std::string_view candidate, std::string_view token) {
  if (token.empty() || candidate.size() != token.size()) return false;
  return CRYPTO_memcmp(candidate.data(), token.data(), token.size()) == 0;
}

// One upstream exchange running on its own thread, handing the body to the page's
// writer through a small bounded queue.
struct imageStreamProxy::Upstream {
  // m guards the fields from has_headers through error, and cv is signalled on each change to them
  // and on cancellation.
  std::mutex m;
  std::condition_variable cv;
  bool has_headers = false;
  int status = 0;
  net::Headers headers;
  // Holds body pieces in arrival order; buffered is their total size.
  std::deque<std::string> chunks;
  size_t buffered = 0;
  bool finished = false;
  std::optional<net::HttpError> error;
  // Shared with the HTTP request and with active_, so the transfer and stop() both see this one
  // flag.
  net::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  std::thread worker;
  std::function<void()> on_destroy;

  // Cancelling before the join lets a worker blocked in on_body or in the transfer return. The
  // flag leaves active_ only after the worker has ended.
  ~Upstream() {
    stopNow();
    if (worker.joinable()) worker.join();
    if (on_destroy) on_destroy();
  }
  void stopNow() {
    cancel->store(true);
    cv.notify_all();
  }
  bool cancelled() const { return cancel->load(); }

  // Waits until `ready` holds or the exchange ended; the lock is held on return.
  template <class Pred>
  void waitFor(std::unique_lock<std::mutex>& lock, Pred ready) {
    while (!ready() && !finished && !cancelled()) cv.wait_for(lock, std::chrono::milliseconds(100));
  }

  // Up to `max` bytes of the queue; empty when nothing is left.
  std::string take(size_t max) {
    std::unique_lock lock(m);
    waitFor(lock, [&] { return buffered > 0; });
    // An empty queue after the wait means the exchange finished or was cancelled. The empty result
    // tells Copy that the body is over.
    if (chunks.empty()) return {};
    std::string out;
    // Example: with a 40000-byte front piece and max 32768, the call returns 32768 bytes and
    // leaves 7232 at the front.
    if (chunks.front().size() <= max) {
      out = std::move(chunks.front());
      chunks.pop_front();
    } else {
      out = chunks.front().substr(0, max);
      chunks.front().erase(0, max);
    }
    buffered -= out.size();
    // Wakes on_body if it is waiting for room.
    cv.notify_all();
    return out;
  }
};

imageStreamProxy::imageStreamProxy(ImageStreamOptions options) : options_(std::move(options)) {}

imageStreamProxy::~imageStreamProxy() { stop(); }

// The token is generated before anything else, so a random-source failure leaves nothing running.
Result<void> imageStreamProxy::start() {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) {
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return fail(std::string("生成访问令牌失败: ") + buf);
  }
  bridge::HttpRoutes routes;
  // Requests without the token are answered on the head, so they never take a worker.
  routes.gate = [this](const httplib::Request& req, httplib::Response& res) { return refuse(req, res); };
  routes.handle = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
  bridge::HttpServerOptions hopts;
  hopts.workers = kWorkers;
  hopts.head_deadline = std::chrono::seconds(10);
  hopts.idle_timeout = std::chrono::seconds(60);
  hopts.max_body_bytes = 0;
  auto svr = std::make_shared<bridge::LoopbackHttpServer>(std::move(routes), hopts);
  // Port 0 is passed, and the port actually bound comes back in the result. Until the token is
  // published below, refuse() sees an empty token and answers 503, so early requests are never
  // streamed.
  auto bound = svr->start("127.0.0.1", 0);
  if (!bound) return fail("监听回环端口失败: " + bound.error().message);
  int port = *bound;

  // An injected transport is used as given. Otherwise the endpoint gets its own HTTP/2 transport,
  // keeping up to 32 idle connections for 90 s with 30 s keepalive.
  std::shared_ptr<net::HttpTransport> upstream = options_.transport;
  if (!upstream) {
    net::TransportOptions topts;
    topts.http2 = true;
    topts.max_idle_connections = 32;
    topts.idle_max_age = std::chrono::seconds(90);
    topts.keepalive = std::chrono::seconds(30);
    upstream = net::make_transport(topts);
  }
  // All four fields are published under one exclusive lock, after the server is already listening.
  std::unique_lock lock(mu);
  baseURL = "http://127.0.0.1:" + std::to_string(port);
  token = util::hex_lower(random, sizeof random);
  client = std::move(upstream);
  server = std::move(svr);
  return {};
}

// Clears the published fields first, so new requests get 503 from refuse(). Then it raises every
// in-flight cancel flag, and only then stops the server, whose workers may still be inside
// serve().
void imageStreamProxy::stop() {
  std::shared_ptr<bridge::LoopbackHttpServer> svr;
  {
    std::unique_lock lock(mu);
    svr = std::move(server);
    client.reset();
    baseURL.clear();
    token.clear();
  }
  // Returns here when the proxy was never started or is already stopped, so the destructor's call
  // after an explicit stop() does nothing.
  if (!svr) return;
  {
    std::lock_guard lock(active_mu_);
    // A raised flag makes on_body return false and wakes the handler's waits within 100 ms.
    for (const auto& flag : active_) flag->store(true);
  }
  // Upstream requests were told to stop; a worker still inside one is waited for at most
  // 2 s and then left to the process's end.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // The closer thread holds its own references to the server and the promise, so detaching it
  // after the 2 s wait keeps both alive until svr->stop() returns.
  std::thread closer([svr, done]() mutable {
    svr->stop();
    done->set_value();
  });
  if (finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
    closer.join();
  } else {
    util::logf("[imagestream] shutdown did not finish within 2 s; connections are dropped at exit");
    closer.detach();
  }
}

// Checks, in this order, the method (405), that the proxy is running (503) and the token (403). A
// false return lets the request through to serve().
bool imageStreamProxy::refuse(const httplib::Request& req, httplib::Response& res) const {
  if (req.method != "GET") {
    res.set_header("Allow", "GET");
    plain(res, 405, "method not allowed");
    return true;
  }
  std::string tok;
  {
    std::shared_lock lock(mu);
    tok = token;
  }
  if (tok.empty()) {
    plain(res, 503, "image stream unavailable");
    return true;
  }
  if (!tokenMatches(req.get_param_value("t"), tok)) {
    plain(res, 403, "forbidden");
    return true;
  }
  return false;
}

// Returns nothing unless server, address and token are all set. start() sets them together and
// stop() clears them together.
std::optional<std::string> imageStreamProxy::endpointURL() const {
  std::shared_lock lock(mu);
  if (!server || baseURL.empty() || token.empty()) return std::nullopt;
  return baseURL + "/img-stream?t=" + token;
}

// u is query-escaped so its own "&" and "=" stay inside the u value; the token comes last.
std::optional<std::string> imageStreamProxy::redirectURL(const std::string& u) const {
  if (u.empty()) return std::nullopt;
  std::shared_lock lock(mu);
  if (!server || baseURL.empty() || token.empty()) return std::nullopt;
  return baseURL + "/img-stream?u=" + net::query_escape(u) + "&t=" + token;
}

// json::dump turns the URL, or "" when stopped, into a quoted, escaped string literal for the
// script.
std::string imageStreamProxy::bootstrapJS() const {
  return "window.__OVNQ_IMG_STREAM_BASE__=" + nlohmann::json(endpointURL().value_or("")).dump() +
         ";";
}

// The head checks are repeated because stop() may clear the token between the gate and this
// handler. Token and transport are copied under the shared lock, so a concurrent stop() that
// resets client does not release the transport this request uses.
void imageStreamProxy::serve(const httplib::Request& req, httplib::Response& res) {
  if (req.method != "GET") {
    res.set_header("Allow", "GET");
    return plain(res, 405, "method not allowed");
  }
  std::string tok;
  std::shared_ptr<net::HttpTransport> upstreamClient;
  {
    std::shared_lock lock(mu);
    tok = token;
    upstreamClient = client;
  }
  if (tok.empty() || !upstreamClient) return plain(res, 503, "image stream unavailable");
  if (!tokenMatches(req.get_param_value("t"), tok)) return plain(res, 403, "forbidden");
  // The setting is read on every request, so a changed host list applies without a restart.
  std::vector<std::string> hosts = options_.hosts.empty() ? util::image_hosts() : options_.hosts;
  // Only the validation outcome is used here; the request below is sent to the raw u parameter as
  // received.
  auto target = parseImageStreamTarget(req.get_param_value("u"), hosts);
  if (!target) return plain(res, 400, target.error().message);

  net::HttpRequest up;
  up.url = req.get_param_value("u");
  up.timeout = options_.upstream_timeout;
  up.connect_timeout = options_.connect_timeout;
  up.header_timeout = options_.header_timeout;
  up.max_redirects = 10;  // the policy stops at 5
  std::string referer = options_.referer.empty() ? util::service_url() + "/" : options_.referer;
  up.headers = {{"Referer", referer}, {"User-Agent", kUserAgent}, {"Accept", kAccept}};
  Resolver resolve = options_.resolve;
  // Each redirect target goes through imageStreamRedirectPolicy with the resolver. A refusal is
  // logged, and its message is returned as the error that ends the request; otherwise the policy's
  // list goes back to the transport unchanged.
  up.redirect_policy = [resolve](
                           const std::string& next,
                           int previous) -> std::expected<std::vector<std::string>, std::string> {
    auto verdict = imageStreamRedirectPolicy(next, previous, resolve);
    if (!verdict) {
      util::logf("[imagestream] redirect refused: {}", verdict.error().message);
      return std::unexpected(verdict.error().message);
    }
    return *verdict;
  };

  // st is owned by this handler and later by the content provider and releaser. The worker holds
  // only a raw pointer.
  auto st = std::make_shared<Upstream>();
  up.cancel = st->cancel;
  {
    std::lock_guard lock(active_mu_);
    active_.insert(st->cancel);
  }
  // Captures this, so the proxy must outlive every Upstream; the one proxy from imageStream()
  // lives until exit.
  st->on_destroy = [this, flag = st->cancel] {
    std::lock_guard lock(active_mu_);
    active_.erase(flag);
  };
  Upstream* raw = st.get();  // the worker ends before *st is destroyed (joined there)
  // Records the status and headers for the handler. It then returns true only for a 200 whose
  // declared length, if any, is within kMaxImageBytes (33554432).
  up.on_response = [raw](int status, const net::Headers& headers) {
    std::lock_guard lock(raw->m);
    raw->status = status;
    raw->headers = headers;
    raw->has_headers = true;
    raw->cv.notify_all();
    auto len = declared_length(headers);
    return status == 200 && !(len && *len > kMaxImageBytes);
  };
  up.on_body = [raw](std::string_view chunk) {
    std::unique_lock lock(raw->m);
    // The check runs before the append, so the queue can exceed kMaxBuffered by one chunk. Once
    // cancelled, the callback returns false to end the transfer.
    while (raw->buffered >= kMaxBuffered && !raw->cancelled())
      raw->cv.wait_for(lock, std::chrono::milliseconds(100));
    if (raw->cancelled()) return false;
    raw->chunks.emplace_back(chunk);
    raw->buffered += chunk.size();
    raw->cv.notify_all();
    return true;
  };
  // The worker owns the request and a reference to the transport. It sets finished whether send()
  // succeeds or fails, and that is what lets every waitFor loop end.
  st->worker = std::thread([raw, upstreamClient, up = std::move(up)] {
    auto result = upstreamClient->send(up);
    std::lock_guard lock(raw->m);
    if (!result) raw->error = result.error();
    raw->finished = true;
    raw->cv.notify_all();
  });

  // Status and headers.
  {
    // Waits for the status line, or for the exchange to end without one. Every return from here on
    // destroys st, whose destructor cancels and joins the upstream exchange.
    std::unique_lock lock(st->m);
    st->waitFor(lock, [&] { return st->has_headers; });
    if (!st->has_headers) {
      if (st->error) util::logf("[imagestream] upstream request failed: {}", st->error->message);
      return plain(res, 502, "upstream request failed");
    }
    // Example: a 404 gives "upstream returned 404 Not Found", while an unlisted code such as 418
    // gives "upstream returned 418".
    if (st->status != 200) return plain(res, 502, "upstream returned " + status_text(st->status));
  }
  auto declared = declared_length(st->headers);
  // This is the limit on_response applied to the transfer, now turned into the page's answer.
  if (declared && *declared > kMaxImageBytes) return plain(res, 502, "image too large");

  // The first bytes, for the type.
  std::string first;
  {
    std::unique_lock lock(st->m);
    // Collects up to 512 bytes across pieces. With queued pieces of 300 and 400 bytes, it takes
    // all 300 and then 212, leaving 188 queued.
    st->waitFor(lock, [&] { return st->buffered >= kSniffBytes; });
    while (first.size() < kSniffBytes && !st->chunks.empty()) {
      std::string& c = st->chunks.front();
      size_t n = std::min(kSniffBytes - first.size(), c.size());
      first.append(c, 0, n);
      c.erase(0, n);
      if (c.empty()) st->chunks.pop_front();
      st->buffered -= n;
    }
    st->cv.notify_all();
    // An error before 512 bytes arrived is a failure. A body that ended cleanly sooner is just a
    // small image and goes on with what was read.
    if (st->finished && st->error && first.size() < kSniffBytes)
      return plain(res, 502, "read image failed");
  }
  if (first.empty()) return plain(res, 502, "empty image");

  // The upstream type is kept when it starts with image/ in any case; otherwise the type is
  // sniffed. Example: "application/octet-stream" over bytes that sniff as image/png is served as
  // image/png.
  std::string type = trim(header_of(st->headers, "content-type"));
  if (!starts_with_icase(type, "image/")) {
    type = sniffContentType(first);
    if (!type.starts_with("image/")) return plain(res, 502, "upstream did not return an image");
  }
  res.status = 200;
  res.set_header("Cache-Control", "public, max-age=3600");
  res.set_header("X-Content-Type-Options", "nosniff");
  // Content-Encoding is copied because the bytes are forwarded without decoding.
  if (std::string enc = header_of(st->headers, "content-encoding"); !enc.empty())
    res.set_header("Content-Encoding", enc);
  // The bytes pass through as the upstream sent them: the server must not compress them
  // again, whatever the page accepts.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

  // State shared by successive provider calls. It sends the held-back first bytes, then queue
  // pieces of at most kCopyChunk, and stops at kMaxImageBytes in total.
  struct Copy {
    std::shared_ptr<Upstream> st;
    std::string first;
    size_t written = 0;
    bool first_sent = false;
    // Writes the next piece; false when the body ended (ok says whether cleanly).
    bool next(httplib::DataSink& sink, bool& ok) {
      ok = true;
      if (written >= kMaxImageBytes) return false;
      std::string piece;
      if (!first_sent) {
        first_sent = true;
        piece = std::move(first);
      } else {
        piece = st->take(kCopyChunk);
        if (piece.empty()) {
          std::lock_guard lock(st->m);
          // ok is false when the upstream failed or was cancelled, so the caller can tell a broken
          // body from a complete one.
          ok = !st->error && !st->cancelled();
          return false;
        }
      }
      // Trims the last piece to the limit. With written at 33550000, a 32768-byte piece is cut to
      // 4432, and the next call stops.
      if (piece.size() > kMaxImageBytes - written) piece.resize(kMaxImageBytes - written);
      // A failed write means the page is gone.
      if (!sink.write(piece.data(), piece.size())) {
        ok = false;
        return false;
      }
      written += piece.size();
      return true;
    }
  };
  auto copy = std::make_shared<Copy>(Copy{st, std::move(first)});
  // httplib calls the releaser once the response is over, whether it succeeded or not. Stopping
  // the upstream here ends the worker when the page stops reading early, and the lambda's copy of
  // st keeps the Upstream alive until then.
  auto release = [st](bool) { st->stopNow(); };
  // A valid Content-Length is passed on as the response length; without one the body goes out
  // chunked. Offset arguments are ignored because the queue can only be read in order.
  if (declared) {
    res.set_content_provider(
        static_cast<size_t>(*declared), type,
        [copy](size_t, size_t, httplib::DataSink& sink) {
          bool ok = true;
          return copy->next(sink, ok);  // a body shorter than declared ends the connection
        },
        release);
  } else {
    res.set_chunked_content_provider(
        type,
        [copy](size_t, httplib::DataSink& sink) {
          bool ok = true;
          if (copy->next(sink, ok)) return true;
          // sink.done() marks a clean end of the chunked body. On failure it is withheld, so the
          // page sees the transfer break instead of a complete-looking image.
          if (ok) sink.done();
          return ok;
        },
        release);
  }
}

// Built with default options on first use and destroyed at process exit; the destructor calls
// stop().
imageStreamProxy& imageStream() {
  static imageStreamProxy proxy;
  return proxy;
}

}  // namespace quivlet::imgproxy
