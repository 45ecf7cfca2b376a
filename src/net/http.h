// The HTTP transport seam. Everything that talks HTTP (service client, login session,
// downloads, self-update, image proxy) builds an HttpRequest and hands it to an
// HttpTransport. The real transport is libcurl with one process-wide connection pool;
// tests use FakeTransport (fake_transport.h) or loopback servers.
//
// Redirects are followed by the transport itself (up to max_redirects), so that the
// request's cookie jar sees every hop: cookies set by a redirect answer are kept and sent
// on the next hop. 301/302 turn a POST into a GET without body, 303 turns anything but
// HEAD into a GET, 307/308 repeat the request as it was.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/cookie_jar.h"

namespace quivlet::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Set to true from any thread to stop a running request (it fails with kCancelled).
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;   // sent as given, in order
  std::string body;  // sent when not empty, or always for POST/PUT/PATCH
  // Total time for the whole exchange: connecting, every redirect, reading the body.
  // Zero means no limit.
  std::chrono::milliseconds timeout{15000};
  std::chrono::milliseconds connect_timeout{0};  // zero: only the total limit applies
  // Longest time without receiving a single byte (headers or body), from the start of each
  // hop; the exchange then fails with kStalled. Zero means no such limit.
  std::chrono::milliseconds stall_timeout{0};
  int max_redirects = 10;          // 0: redirects are answered as they are
  std::shared_ptr<CookieJar> jar;  // null: no cookies at all
  // Called once with the final answer's status and headers before any body byte; return
  // false to stop the exchange (it fails with kAborted).
  std::function<bool(int status, const Headers& headers)> on_response;
  // When set, the body is streamed here instead of being collected in HttpResponse::body;
  // return false to stop (kAborted).
  std::function<bool(std::string_view chunk)> on_body;
  CancelFlag cancel;
  // Longest wait for each hop's answer headers, from the start of the hop; the exchange
  // then fails with kTimeout. Zero: only the other limits apply.
  std::chrono::milliseconds header_timeout{0};
  // Asked before a redirect is followed, with the next URL and the number of requests
  // made so far. An error text refuses the redirect (the exchange fails with
  // kRedirectRefused and no connection is made to the target). A value lists the numeric
  // addresses the next hop must connect to, so the name is not looked up again after it
  // was checked; an empty list lets the transport resolve the name as usual.
  std::function<std::expected<std::vector<std::string>, std::string>(const std::string& next_url,
                                                                     int previous_requests)>
      redirect_policy;
};

struct HttpResponse {
  int status = 0;
  Headers headers;  // of the final answer; names as sent
  std::string body;
  std::string url;  // the final URL after redirects

  // First header value with this name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  std::vector<std::string> header_values(std::string_view name) const;
};

enum class HttpFailure {
  kBadRequest,        // malformed URL or request
  kConnect,           // name resolution, refused, reset before an answer, proxy
  kTimeout,           // total or connect time limit passed before the answer's headers
  kTls,               // certificate or handshake
  kTooManyRedirects,  // more than max_redirects
  kRead,              // the answer started but its body could not be read to the end
                      // (including the time limit passing while reading)
  kCancelled,         // the cancel flag was set
  kStalled,           // nothing arrived for stall_timeout (before or after the headers)
  kAborted,           // on_response or on_body returned false
  kRedirectRefused,   // the request's redirect_policy refused a redirect
};

struct HttpError {
  HttpFailure kind = HttpFailure::kConnect;
  std::string message;  // the cause in the transport's words
  int status = 0;       // the answer's status when headers had arrived
};

using HttpResult = std::expected<HttpResponse, HttpError>;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Runs one exchange. Thread-safe; may be called from many threads at once.
  virtual HttpResult send(const HttpRequest& request) = 0;
};

// The process-wide libcurl transport (one connection pool, DNS cache and TLS session
// cache for all requests). Proxies come from the environment (http_proxy, https_proxy,
// no_proxy); loopback addresses never go through a proxy.
std::shared_ptr<HttpTransport> default_transport();

// A libcurl transport with its own connection pool, for a client whose connection rules
// differ from the shared one's (the image proxy's upstream client).
struct TransportOptions {
  bool http2 = false;                      // offer HTTP/2 over TLS
  long max_idle_connections = 0;           // pool size; 0: libcurl's default
  std::chrono::seconds idle_max_age{0};    // idle connections older than this are closed
  std::chrono::seconds keepalive{0};       // TCP keep-alive probe interval; 0: system's
};
std::shared_ptr<HttpTransport> make_transport(const TransportOptions& options);

// "bytes=from-" or "bytes=from-to" (inclusive) for a Range header.
std::string range_header(uint64_t from, std::optional<uint64_t> to = std::nullopt);

// What a redirect answer turns the next request into; exposed for tests.
// Returns false when `status` is not a redirect that is followed.
bool redirect_next(int status, std::string& method, std::string& body, Headers& headers);

}  // namespace quivlet::net
