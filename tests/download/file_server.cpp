/*
 * Serves in-memory files over HTTP/1.1 on a loopback port for the download tests. The constructor
 * binds a kernel-chosen port and starts an accept thread. Each connection then gets its own
 * thread, which reads one request head, logs it, answers and closes. Tests set per-path behaviour
 * under mu_ with put and update, covering redirects, statuses, range handling, throttling, dropped
 * or stalled bodies and holds released by release(). They read the request log through requests
 * and count. Every wait polls in 20 ms steps and checks stopping_, which the destructor sets
 * before joining all threads.
 */
#include "download/file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace quivlet::download::testing {

namespace {

// Repeats partial sends. MSG_NOSIGNAL makes a closed peer return an error instead of raising
// SIGPIPE, and an error or a zero-byte send returns false.
bool sendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// True once the peer has closed its side (or the socket failed).
bool peerGone(int fd, int wait_ms) {
  // POLLRDHUP reports the peer's shutdown. Otherwise a peek that returns 0 means an orderly close.
  // A poll timeout gives false.
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, wait_ms) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Matching is case-insensitive and anchored after a CRLF, so the request line never matches.
// Leading spaces are trimmed, and a missing header gives an empty string.
std::string header(const std::string& head, const char* name) {
  size_t pos = 0;
  std::string key = std::string("\r\n") + name + ":";
  while ((pos = head.find("\r\n", pos)) != std::string::npos) {
    if (strncasecmp(head.c_str() + pos, key.c_str(), key.size()) == 0) {
      size_t start = pos + key.size();
      size_t end = head.find("\r\n", start);
      std::string v = head.substr(start, end - start);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
    pos += 2;
  }
  return {};
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

FileServer::FileServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The zeroed port lets the kernel pick a free one, which getsockname then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("file server: cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The acceptor is joined before the listening socket is closed, so it never polls a closed
// descriptor. Connection threads leave their 20 ms loops once stopping_ is set.
FileServer::~FileServer() {
  stopping_ = true;
  cv_.notify_all();
  acceptor_.join();
  ::close(listen_fd_);
  std::lock_guard lk(conn_mu_);
  for (auto& t : connections_) t.join();
}

std::string FileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FileServer::put(const std::string& path, ServedFile file) {
  std::lock_guard lk(mu_);
  files_[path] = std::move(file);
}

void FileServer::update(const std::string& path, const std::function<void(ServedFile&)>& change) {
  std::lock_guard lk(mu_);
  // operator[] creates a default entry when the path is absent.
  change(files_[path]);
}

std::vector<SeenRequest> FileServer::requests() const {
  std::lock_guard lk(mu_);
  return seen_;
}

size_t FileServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard lk(mu_);
  return std::count_if(seen_.begin(), seen_.end(),
                       [&](const SeenRequest& r) { return r.method == method && r.path == path; });
}

void FileServer::release() {
  {
    std::lock_guard lk(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

int FileServer::held() const {
  std::lock_guard lk(mu_);
  return held_;
}

// The 20 ms poll lets the loop notice stopping_. connections_ is guarded by conn_mu_ because the
// destructor walks it.
void FileServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lk(conn_mu_);
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void FileServer::serve(int fd) {
  std::string head;
  char buf[4096];
  // Reads until the blank line. Any request body or extra bytes after the head are discarded.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (stopping_) return;
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  std::string method = head.substr(0, head.find(' '));
  size_t p1 = head.find(' ') + 1;
  // The path is taken as it appears in the request line, query string included.
  std::string path = head.substr(p1, head.find(' ', p1) - p1);
  std::string range = header(head, "Range");

  ServedFile f;
  bool known;
  bool drop = false, stall = false;
  {
    std::lock_guard lk(mu_);
    // Logged before the lookup, so unknown paths and HEAD requests are recorded too.
    seen_.push_back({method, path, range, header(head, "Referer")});
    auto it = files_.find(path);
    known = it != files_.end();
    if (known) {
      // The response uses a copy, so later update calls do not change it. Each GET consumes at
      // most one counter, and drops are consumed before stalls.
      f = it->second;
      if (method == "GET" && it->second.drops > 0) {
        --it->second.drops;
        drop = true;
      } else if (method == "GET" && it->second.stalls > 0) {
        --it->second.stalls;
        stall = true;
      }
    }
  }
  auto answer = [&](int status, const std::string& extra, const std::string& body, bool withBody) {
    std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" + extra +
                    "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(fd, h.data(), h.size());
    if (withBody) sendAll(fd, body.data(), body.size());
  };
  // For HEAD the 404 body is left out, but Content-Length still gives its length.
  if (!known) return answer(404, "", "no such file\n", method != "HEAD");
  if (!f.redirectTo.empty()) return answer(302, "Location: " + f.redirectTo + "\r\n", "", false);
  std::string common;
  if (f.acceptRanges) common += "Accept-Ranges: bytes\r\n";
  if (!f.disposition.empty()) common += "Content-Disposition: " + f.disposition + "\r\n";
  if (method == "HEAD") {
    if (f.headStatus != 200) return answer(f.headStatus, "", "", false);
    std::string h = "HTTP/1.1 200 OK\r\n" + common +
                    (f.sendLength ? "Content-Length: " + std::to_string(f.body.size()) + "\r\n" : "") +
                    "Connection: close\r\n\r\n";
    sendAll(fd, h.data(), h.size());
    return;
  }
  if (f.status != 200) return answer(f.status, "", "error page\n", true);

  int64_t from = 0;
  int status = 200;
  // Only the start of a "bytes=" range is read, the end is ignored, and rangeShift is added before
  // clamping to the size. Example: a 10-byte body with "bytes=4-" gives "Content-Range: bytes
  // 4-9/10" and a 6-byte body.
  if (!range.empty() && f.honourRanges && range.starts_with("bytes=")) {
    from = std::stoll(range.substr(6)) + f.rangeShift;
    from = std::min<int64_t>(from, static_cast<int64_t>(f.body.size()));
    status = 206;
  }
  const int64_t size = static_cast<int64_t>(f.body.size());
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" + common;
  if (status == 206)
    h += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
         std::to_string(size) + "\r\n";
  if (f.sendLength) h += "Content-Length: " + std::to_string(size - from) + "\r\n";
  h += "Connection: close\r\n\r\n";
  if (!sendAll(fd, h.data(), h.size())) return;

  int64_t sent = 0;
  const int64_t length = size - from;
  while (sent < length) {
    if (stopping_) return;
    int64_t limit = length;
    // Drop, stall and hold offsets count bytes sent in this response, starting from from.
    if (drop && f.dropAfter >= 0) limit = std::min(limit, f.dropAfter);
    if (stall && f.stallAfter >= 0) limit = std::min(limit, f.stallAfter);
    if (f.holdAt >= 0 && sent <= f.holdAt) limit = std::min(limit, f.holdAt);
    // At the limit, a drop closes mid-body, a stall waits until the client closes, and a hold
    // waits as below.
    if (sent == limit) {
      if (drop) return;  // close mid-body
      if (stall) {
        while (!stopping_ && !peerGone(fd, 20)) {
        }
        return;
      }
      // Held: wait for release, the server's end or the client's.
      {
        std::unique_lock lk(mu_);
        // held_ counts connections waiting at a hold, which tests read through held().
        ++held_;
      }
      while (true) {
        std::unique_lock lk(mu_);
        // released_ is never reset here, so after release() every later hold passes at once.
        if (released_ || stopping_) break;
        lk.unlock();
        if (peerGone(fd, 20)) {
          std::lock_guard g(mu_);
          --held_;
          return;
        }
      }
      {
        std::lock_guard lk(mu_);
        --held_;
      }
      // Clears the hold on the local copy so this response continues to the end.
      f.holdAt = -1;
      continue;
    }
    int64_t chunk = std::min<int64_t>(limit - sent, 65536);
    if (f.bytesPerSecond > 0) {
      // At most bytesPerSecond/50 bytes per 20 ms, after the 65536 cap. For example, at 8 MiB/s
      // the cap is smaller, so each 20 ms step sends 64 KiB.
      chunk = std::min<int64_t>(chunk, std::max<int64_t>(f.bytesPerSecond / 50, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!sendAll(fd, f.body.data() + from + sent, static_cast<size_t>(chunk))) return;
    sent += chunk;
  }
}

}  // namespace quivlet::download::testing
