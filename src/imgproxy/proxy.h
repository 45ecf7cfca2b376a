// The loopback image endpoint. The interface shows remote pictures through an
// image-accelerator service; the web view cannot send the headers the accelerators want,
// so this small HTTP server on 127.0.0.1 fetches an image from an allowed accelerator host
// with fixed headers and streams it back.
//
//   GET <any path>?t=<token>&u=<accelerator URL>
//     200  the image (Content-Type from upstream when it is image/*, else sniffed),
//          Cache-Control "public, max-age=3600", X-Content-Type-Options "nosniff",
//          Content-Encoding and Content-Length copied when the upstream sent them;
//          at most 32 MiB are passed on, in pieces of at most 32 KiB, each flushed.
//     400  the parse error of "u" ("missing image url", "unsupported image host", …)
//     403  "forbidden" (token missing or wrong; compared in constant time)
//     405  "method not allowed" (Allow: GET)
//     502  "upstream request failed", "upstream returned <status>", "image too large",
//          "empty image", "read image failed", "upstream did not return an image"
//     503  "image stream unavailable" (stopping)
//
// The token (32 hex digits from 16 random bytes) and the port change with every start.
// Method, token and availability are checked on the request head (LoopbackHttpServer), so
// connections that trickle or sit idle never hold one of the kWorkers streaming threads.
// One endpoint exists per process (imageStream()); the asset server learns its address
// through bootstrapJS() and redirectURL().
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "imgproxy/target.h"
#include "net/http.h"
#include "util/error.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quivlet::bridge {
class LoopbackHttpServer;
}

namespace quivlet::imgproxy {

inline constexpr size_t kMaxImageBytes = 33554432;  // 32 MiB passed on at most
inline constexpr size_t kCopyChunk = 32768;         // bytes per write to the page
inline constexpr size_t kSniffBytes = 512;          // bytes held back for type detection
inline constexpr size_t kWorkers = 32;              // images streamed at once; more wait

struct ImageStreamOptions {
  std::vector<std::string> hosts;  // allowed accelerator hosts; empty: the setting's
  std::string referer;             // empty: the service base URL + "/"
  // Upstream client; null: a libcurl client with the endpoint's own connection pool.
  std::shared_ptr<net::HttpTransport> transport;
  Resolver resolve;  // for redirect targets; null: the system's
  std::chrono::milliseconds upstream_timeout{30000};
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds header_timeout{20000};
};

class imageStreamProxy {
 public:
  explicit imageStreamProxy(ImageStreamOptions options = {});
  ~imageStreamProxy();

  // Errors: "监听回环端口失败: %w", "生成访问令牌失败: %w".
  Result<void> start();
  void stop();

  // baseURL + "/img-stream?t=" + token, when running.
  std::optional<std::string> endpointURL() const;
  // baseURL + "/img-stream?u=" + escaped u + "&t=" + token; nothing for an empty u or
  // when not running.
  std::optional<std::string> redirectURL(const std::string& u) const;
  // window.__OVNQ_IMG_STREAM_BASE__="<endpointURL or empty>";
  std::string bootstrapJS() const;

  void serve(const httplib::Request& req, httplib::Response& res);

 private:
  struct Upstream;
  // The checks made on the request head: method, running, token. True: res is the answer.
  bool refuse(const httplib::Request& req, httplib::Response& res) const;

  ImageStreamOptions options_;
  mutable std::shared_mutex mu;  // guards the four fields below
  std::shared_ptr<bridge::LoopbackHttpServer> server;
  std::shared_ptr<net::HttpTransport> client;
  std::string baseURL;
  std::string token;

  std::mutex active_mu_;  // upstream requests in flight, cancelled at stop
  std::set<std::shared_ptr<std::atomic<bool>>> active_;
};

// The process's one endpoint.
imageStreamProxy& imageStream();

// True when the candidate equals the token: same length and equal bytes, compared in
// constant time.
bool tokenMatches(std::string_view candidate, std::string_view token);

}  // namespace quivlet::imgproxy
