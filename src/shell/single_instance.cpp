/*
 * Keeps one running copy per runtime directory. acquire() takes an exclusive flock on a lock file.
 * The holder then calls listen(), whose thread answers "ok" to a "show" from the same user and
 * runs the callback. A copy that fails acquire() calls notify_first() to ask the first copy to
 * show itself. listen() relies on acquire() having succeeded, since it deletes any existing socket
 * file. The destructor stops the thread through stopping_ and shutdown before closing the
 * descriptors.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/log.h"

namespace quivlet::shell {

namespace {

sockaddr_un socket_address(const std::filesystem::path& p, bool& ok) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string s = p.string();
  // ok is false when the path plus its terminating NUL does not fit in sun_path.
  ok = s.size() < sizeof(addr.sun_path);
  if (ok) std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path runtime_dir) : dir_(std::move(runtime_dir)) {}

SingleInstance::~SingleInstance() {
  stopping_ = true;
  // shutdown wakes the blocked poll. Joining before close keeps the thread from polling a
  // descriptor that has already been closed.
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::acquire() {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  ::chmod(dir_.c_str(), 0700);
  std::filesystem::path lock = dir_ / "tovanel-quivlet.lock";
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    // Without a lock file we cannot tell; run rather than refuse to start.
    util::logf("[app] single-instance lock {} unavailable: {}", lock.string(), std::strerror(errno));
    return true;
  }
  // A non-blocking exclusive lock fails at once while another process holds it. The lock lasts as
  // long as lock_fd_ stays open, until the destructor or the process exits.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  return true;
}

void SingleInstance::listen(std::function<void()> on_second_launch) {
  std::filesystem::path sock = dir_ / "tovanel-quivlet.sock";
  bool ok = false;
  sockaddr_un addr = socket_address(sock, ok);
  if (!ok) return;
  ::unlink(sock.c_str());  // we hold the lock, so any socket file is stale
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    util::logf("[app] single-instance socket {} unavailable: {}", sock.string(), std::strerror(errno));
    return;
  }
  ::chmod(sock.c_str(), 0600);
  thread_ = std::thread([this, cb = std::move(on_second_launch)] {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 500 ms timeout lets the loop notice stopping_ even without a connection.
      if (::poll(&p, 1, 500) <= 0) continue;
      int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Only the same user can reach the socket (0700 folder, 0600 socket); check anyway.
      ucred cred{};
      socklen_t len = sizeof cred;
      bool same_user = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      char buf[16] = {};
      pollfd rp{c, POLLIN, 0};
      // Waits up to 1 s for the client. At most 15 bytes are read, so buf stays NUL-terminated;
      // "show\n" matches on its first four bytes.
      ssize_t n = ::poll(&rp, 1, 1000) > 0 ? ::read(c, buf, sizeof buf - 1) : 0;
      if (same_user && n > 0 && std::strncmp(buf, "show", 4) == 0) {
        ::write(c, "ok\n", 3);
        cb();
      }
      ::close(c);
    }
  });
}

bool SingleInstance::notify_first(std::chrono::milliseconds budget) {
  bool ok = false;
  sockaddr_un addr = socket_address(dir_ / "tovanel-quivlet.sock", ok);
  if (!ok) return false;
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + budget;
  // Remaining budget in ms, clamped to 0 once the deadline has passed.
  auto left_ms = [&] {
    return static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count()));
  };
  // The first copy may still be starting: keep trying to reach it until the budget is spent.
  while (true) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool answered = ::write(fd, "show\n", 5) == 5;
      char buf[4];
      pollfd p{fd, POLLIN, 0};
      // Waits at least 1 ms even with no budget left; any byte read counts as an answer.
      answered = answered && ::poll(&p, 1, std::max(left_ms(), 1)) > 0 && ::read(fd, buf, sizeof buf) > 0;
      ::close(fd);
      return answered;
    }
    ::close(fd);
    // Retries every 100 ms, so a 1000 ms budget gives about ten attempts before giving up.
    if (left_ms() < 100) return false;
    ::usleep(100 * 1000);
  }
}

}  // namespace quivlet::shell
