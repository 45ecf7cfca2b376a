// One running copy per user: the first launch holds an flock on
// <runtime dir>/tovanel-quivlet.lock and listens on the Unix socket
// <runtime dir>/tovanel-quivlet.sock. A later launch finds the lock taken, writes
// "show\n" to the socket so the first copy restores its window, and exits 0; when the first
// copy does not answer within a few seconds it says so and exits 1 (it never waits longer).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace quivlet::shell {

class SingleInstance {
 public:
  explicit SingleInstance(std::filesystem::path runtime_dir);
  ~SingleInstance();

  // True when this process is the first copy (it then owns the lock).
  bool acquire();
  // In the first copy: calls on_second_launch (from a background thread) for each later launch.
  void listen(std::function<void()> on_second_launch);
  // In a later copy: asks the first copy to show itself. False when it could not be reached,
  // or did not answer, within the budget (connecting and answering together).
  bool notify_first(std::chrono::milliseconds budget = std::chrono::seconds(5));

 private:
  std::filesystem::path dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quivlet::shell
