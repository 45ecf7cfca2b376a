// A small HTTP/1.1 server for the loopback surface (the interface's origin and the image
// endpoint), on one standalone Asio event loop.
//
// Every connection is read by the event loop, never by a thread of its own: a request head
// must arrive whole within `head_deadline` of its first byte (and the first byte within
// `idle_timeout` of the connection opening or of the previous answer), so sockets that
// trickle bytes or stay silent cost a file descriptor and nothing else. The head is checked
// by `gate` before a single body byte is read; a body longer than `max_body_bytes` is
// refused with 413 unread. Only then does a request reach `handle`, on one of `workers`
// threads. Long-lived answers (event streams) are pushed by the event loop from a
// `PushStream` and never hold a worker.
//
// Handlers speak cpp-httplib's Request and Response types, so route code and its tests do
// not depend on the transport: status (-1 means 200), headers, body, set_redirect, and
// content providers with a length or chunked (run on the worker; each write waits for the
// socket at most `write_timeout`). Not supported: request bodies without Content-Length
// (refused with 411), byte ranges for plain bodies (answered whole), compression (routes
// may send bodies they compressed themselves, with their own Content-Encoding).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/error.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quivlet::bridge {

// An answer pushed for as long as the connection lives (a Server-Sent Events stream).
// Every call is made on the event loop.
class PushStream {
 public:
  virtual ~PushStream() = default;
  // `wake` may be called from any thread whenever next() may have something new.
  virtual void start(std::function<void()> wake) = 0;
  // The next piece to send; nullopt when nothing is waiting.
  virtual std::optional<std::string> next() = 0;
  // True once the stream has ended (after its last piece was taken).
  virtual bool finished() const = 0;
  // Sent after `heartbeat` without any other piece; empty: none.
  virtual std::string heartbeat() const { return {}; }
  // The connection is gone (or the server stops); called once.
  virtual void stop() = 0;
};

struct HttpRoutes {
  // Looks at the request head (no body yet). Returns true when `res` is the answer: the
  // request is refused, its body is never read and the connection is closed.
  std::function<bool(const httplib::Request&, httplib::Response&)> gate;
  // For a GET that passed the gate: a push stream (res holds its status and headers), or
  // null when the request is an ordinary one.
  std::function<std::shared_ptr<PushStream>(const httplib::Request&, httplib::Response&)> open_stream;
  // Answers an ordinary request; runs on a worker.
  std::function<void(const httplib::Request&, httplib::Response&)> handle;
};

struct HttpServerOptions {
  size_t workers = 16;
  std::chrono::milliseconds idle_timeout{60000};   // silence before a request's first byte
  std::chrono::milliseconds head_deadline{10000};  // first byte → end of the head
  std::chrono::milliseconds body_deadline{30000};  // end of the head → end of the body
  std::chrono::milliseconds write_timeout{30000};  // one write to a page that stopped reading
  std::chrono::milliseconds heartbeat{15000};      // push streams: idle time before heartbeat()
  size_t max_head_bytes = 16384;
  size_t max_body_bytes = 4 << 20;
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer(HttpRoutes routes, HttpServerOptions options = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Listens on host:port (0 = a free port) with the system's largest backlog, so a burst of
  // connections waits in the queue instead of being reset, and starts serving. Returns
  // the port; the error text names the address and the system's reason.
  Result<int> start(const std::string& host, int port);
  // Closes the listener and every connection, ends push streams, and waits for the workers.
  void stop();
  bool running() const;

  // Open connections right now (for tests and diagnostics).
  size_t connection_count() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace quivlet::bridge
