// The loopback HTTP server: one origin (127.0.0.1:<port>) serving the embedded
// interface, the asset routes and the bridge.
//
//   POST /bridge/call                 X-Quivlet-Token; {"id", "args"} → {"result"} | {"error"}
//   GET  /bridge/events?token=…       text/event-stream, one per open page
//   GET  /img-stream-base.js          the image endpoint's bootstrap script
//   GET  /img-stream?u=…              302 to the image endpoint, or 503
//   GET  /custom-bg/…                 the custom background handler
//   GET  anything else                the embedded interface files
//
// Every request must name this server in Host (127.0.0.1:<port> or localhost:<port>);
// bridge and event requests must also carry the process token and, when they carry an
// Origin, come from this origin. Anything else gets 403, decided on the request head
// before any body byte is read. A call body is at most kMaxCallBytes (413 beyond).
//
// Served by LoopbackHttpServer: slow or silent sockets never hold a worker, event streams
// are pushed by its event loop, and calls run on kCallWorkers threads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/events.h"
#include "bridge/method_table.h"
#include "util/error.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quivlet::bridge {

struct ServerHooks {
  // Body of /img-stream-base.js.
  std::function<std::string()> image_bootstrap;
  // Redirect target for /img-stream's "u", or nullopt → 503 "image stream unavailable".
  std::function<std::optional<std::string>(const std::string& u)> image_redirect;
  // Serves /custom-bg/… (nullptr → 404).
  std::function<void(const httplib::Request&, httplib::Response&)> custom_background;
};

// A fresh token from the system's cryptographic random source (64 hex digits).
std::string make_token();

class LoopbackHttpServer;

class LoopbackServer {
 public:
  static constexpr size_t kMaxCallBytes = 8 << 20;
  static constexpr size_t kCallWorkers = 64;

  LoopbackServer(const MethodTable& methods, EventHub& events, std::string token, ServerHooks hooks);
  ~LoopbackServer();

  // Binds 127.0.0.1:port (0 = any free port) and serves on background threads.
  Result<int> start(int port);
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string start_url() const;  // http://127.0.0.1:<port>/?token=<token>

  // Request checks, exposed for tests.
  bool host_allowed(const std::string& host) const;
  bool origin_allowed(const std::string& origin) const;
  bool token_matches(const std::string& candidate) const;

 private:
  // The head checks: Host for every request, token and Origin for the bridge and events.
  bool refuse(const httplib::Request& req, httplib::Response& res) const;
  void route(const httplib::Request& req, httplib::Response& res);

  const MethodTable& methods_;
  EventHub& events_;
  std::string token_;
  ServerHooks hooks_;
  std::unique_ptr<LoopbackHttpServer> http_;
  int port_ = 0;
};

}  // namespace quivlet::bridge
