// A TCP listener on 127.0.0.1 that must never be reached: it counts every connection it
// accepts and every byte it receives, and answers nothing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quivlet::testing {

class Canary {
 public:
  Canary() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Binds to the loopback address with port 0, so the kernel picks a free port, which
    // getsockname then reads back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts only after the socket is listening and port_ is set.
    thread_ = std::thread([this] { run(); });
  }
  ~Canary() {
    // The loop checks stop_ after each 20 ms poll, so join returns about that long after it is
    // set.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  long bytes() const { return bytes_; }

 private:
  void run() {
    std::vector<int> peers;
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (int p : peers) fds.push_back({p, POLLIN, 0});
      // Timeouts and poll errors just go round the loop again and check stop_.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          ++connections_;
          peers.push_back(c);
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        // POLLHUP and POLLERR are included so that closed peers are read too; their recv returns 0
        // or -1 and adds nothing. They stay in peers until stop.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n > 0) bytes_ += n;
      }
    }
    for (int p : peers) ::close(p);
  }

  int fd_ = -1;
  int port_ = 0;
  // These are atomic because run() updates them on its own thread while the test reads them.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<long> bytes_{0};
  std::thread thread_;
};

}  // namespace quivlet::testing
