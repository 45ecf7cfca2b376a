// A cpp-httplib server on 127.0.0.1 and a free port, running on its own thread for the
// duration of a test.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace quivlet::testing {

class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { stop(); }

  httplib::Server& server() { return server_; }

  // Binds and starts serving; answers the base URL ("http://127.0.0.1:<port>").
  std::string start() {
    // Clients pool connections; a short keep-alive lets stop() return quickly.
    server_.set_keep_alive_timeout(0);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return url();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace quivlet::testing
