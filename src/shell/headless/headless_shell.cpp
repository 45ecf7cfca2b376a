#include "shell/headless/headless_shell.h"

#include <csignal>
#include <thread>

namespace quivlet {

namespace {
constexpr char kNoDialogs[] = "dialogs are unavailable without a running application";
}

Result<std::string> HeadlessShell::open_file(const std::string&, const std::vector<FileFilter>&) {
  return fail(kNoDialogs);
}
Result<std::vector<std::string>> HeadlessShell::open_files(const std::string&,
                                                           const std::vector<FileFilter>&) {
  return fail(kNoDialogs);
}
Result<std::string> HeadlessShell::open_directory(const std::string&) { return fail(kNoDialogs); }

void HeadlessShell::quit() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
}

void HeadlessShell::run() {
  // Signals are blocked in every thread (main blocks them before starting any); one
  // thread waits for them and turns them into quit().
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  std::thread waiter([this, set] {
    int sig = 0;
    sigwait(&set, &sig);
    quit();
  });
  waiter.detach();
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return quit_; });
}

}  // namespace quivlet
