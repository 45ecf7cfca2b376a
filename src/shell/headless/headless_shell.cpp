#include "shell/headless/headless_shell.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace quivlet::shell {

namespace {
constexpr char kNoDialogs[] = "dialogs are unavailable without a running application";

int g_signal_pipe[2] = {-1, -1};

void on_quit_signal(int sig) {
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = ::write(g_signal_pipe[1], &b, 1);  // async-signal-safe; a full pipe already says quit
  (void)n;
}
}  // namespace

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
  // SIGINT and SIGTERM become quit(). Main blocks them before it starts any thread, but a
  // library may start threads of its own while the program loads (WebKit's allocator does),
  // and the kernel may hand the signal to any thread that does not block it. So a handler,
  // in whichever thread it runs, writes the signal into a pipe, and one waiting thread (the
  // only one of ours that accepts the signals) reads it and quits.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  bool piped = g_signal_pipe[0] >= 0 || ::pipe2(g_signal_pipe, O_CLOEXEC) == 0;
  if (piped) {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  }
  std::thread waiter([this, set, piped] {
    if (piped) {
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      unsigned char b = 0;
      while (::read(g_signal_pipe[0], &b, 1) < 0 && errno == EINTR) {
      }
    } else {
      int sig = 0;
      sigwait(&set, &sig);
    }
    quit();
  });
  waiter.detach();
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return quit_; });
}

}  // namespace quivlet::shell
