/*
 * Runs an external program with stdin from /dev/null, captures its stdout and stderr, and stops it
 * on cancellation or timeout. runProcess spawns the child in its own process group with the
 * caller's environment plus extra variables, then polls both pipes until each reaches end of file,
 * killing the whole group once the cancel flag is set or the deadline passes. describeEnd turns
 * the outcome into a short text and decodes the signal encoding that runProcess stores in
 * exitCode.
 */
#include "gamefiles/fonts/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <fmt/format.h>

extern char** environ;

namespace quivlet::fonts {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Keeps the first-seen order of keys; an extra entry replaces the same key in place. With PATH=/a
// and LANG=C inherited and extras LANG=zh and FOO=1, the result is PATH=/a, LANG=zh, FOO=1.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  auto put = [&](const std::string& entry) {
    // An entry without '=' uses the whole entry as its key.
    std::string key = entry.substr(0, entry.find('='));
    if (!vars.contains(key)) order.push_back(key);
    vars[key] = entry;
  };
  for (char** e = environ; e && *e; ++e) put(*e);
  for (const std::string& e : extra) put(e);
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const std::string& k : order) out.push_back(vars[k]);
  return out;
}

}  // namespace

Result<ProcessOutcome> runProcess(const ProcessRequest& req) {
  if (req.argv.empty()) return fail("no program given");
  int outPipe[2], errPipe[2];
  // The pipes are close-on-exec; dup2 in the child gives clear copies on fds 1 and 2, so only
  // those reach the program.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  Fd outR{outPipe[0]}, outW{outPipe[1]};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  Fd errR{errPipe[0]}, errW{errPipe[1]};

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, outW.fd, 1);
  posix_spawn_file_actions_adddup2(&fa, errW.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  // Group 0 makes the child lead a new group, so kill(-pid) below also reaches its descendants.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  // The mask is emptied so the child does not inherit signals blocked in this thread.
  posix_spawnattr_setsigmask(&attr, &none);

  std::vector<char*> argv;
  for (const std::string& a : req.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = mergedEnvironment(req.extraEnv);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(fmt::format("{}: {}", req.argv[0], std::strerror(rc)));
  // The parent's write ends must close, or the reads would never see end of file.
  outW.reset();
  errW.reset();

  ProcessOutcome o;
  const auto deadline = std::chrono::steady_clock::now() + req.timeout;
  bool killed = false;
  char buf[65536];
  while (outR.fd >= 0 || errR.fd >= 0) {
    if (!killed) {
      if (req.cancel && req.cancel->load()) o.cancelled = true;
      else if (std::chrono::steady_clock::now() >= deadline) o.timedOut = true;
      if (o.cancelled || o.timedOut) {
        ::kill(-pid, SIGKILL);  // the program's own process group
        killed = true;
      }
    }
    pollfd fds[2];
    int n = 0;
    if (outR.fd >= 0) fds[n++] = {outR.fd, POLLIN, 0};
    if (errR.fd >= 0) fds[n++] = {errR.fd, POLLIN, 0};
    // The 100 ms timeout bounds how late a cancellation or deadline is noticed.
    int ready = ::poll(fds, n, 100);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < n && ready > 0; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      Fd& which = fds[i].fd == outR.fd ? outR : errR;
      std::string& sink = fds[i].fd == outR.fd ? o.out : o.err;
      // A read returning zero or an error closes that pipe; the loop ends only when both are
      // closed, even after a kill.
      if (got <= 0) which.reset();
      else sink.append(buf, static_cast<size_t>(got));
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!killed && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  else if (!killed && WIFSIGNALED(status)) o.exitCode = -WTERMSIG(status) - 1000;
  return o;
}

std::string describeEnd(const ProcessOutcome& o, std::chrono::milliseconds timeout) {
  if (o.cancelled) return "killed: cancelled";
  // Integer division, so a 1500 ms timeout prints as 1 s.
  if (o.timedOut) return fmt::format("killed: timed out after {} s", timeout.count() / 1000);
  // Reverses the encoding above: -(-1009 + 1000) gives signal 9.
  if (o.exitCode <= -1000) return fmt::format("signal {}", -(o.exitCode + 1000));
  return fmt::format("exit status {}", o.exitCode);
}

}  // namespace quivlet::fonts
