#include "steam/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "steam/process_list.h"
#include "steam/text.h"
#include "util/log.h"

namespace quivlet::steam {

namespace {

// What the started child reports through the pipe when it could not run the program.
struct ChildFailure {
  int stage;  // 0: fork, 1: working folder, 2: exec
  int err;
};

enum class Kind { Script, Native, Windows, Unknown };

// The first bytes of the file decide whether /bin/sh may run it when the kernel cannot:
// only text may, never an ELF binary of another machine or a Windows program.
Kind sniff(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Kind::Unknown;
  char head[4] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return Kind::Unknown;
  std::string_view h(head, static_cast<size_t>(n));
  if (h.starts_with("\x7f" "ELF")) return Kind::Native;
  if (h.starts_with("MZ")) return Kind::Windows;
  return Kind::Script;
}

void writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// The argument vectors of a request, prepared before forking: the program itself, and
// /bin/sh running it for a script without an interpreter line.
struct Argv {
  explicit Argv(const LaunchRequest& req) {
    full.reserve(req.args.size() + 1);
    full.push_back(req.program);
    full.insert(full.end(), req.args.begin(), req.args.end());
    for (std::string& s : full) argv.push_back(s.data());
    argv.push_back(nullptr);
    shArgv.push_back(sh.data());
    for (std::string& s : full) shArgv.push_back(s.data());
    shArgv.push_back(nullptr);
  }
  std::vector<std::string> full;
  std::string sh = "/bin/sh";
  std::vector<char*> argv;
  std::vector<char*> shArgv;
};

// The forked process that becomes the program. Only async-signal-safe calls: everything
// is prepared before the fork. A failure is written to `report` (closed on exec).
[[noreturn]] void execProgram(Argv& a, const char* cwd, bool shFallback, int report, int devNull) {
  ::setsid();
  // The program starts with no blocked signals and every signal at its default, whatever
  // this process set up for its own threads (ignored signals would survive exec).
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
  // Descriptors this process opened without close-on-exec must not reach the program.
  ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  if (cwd && ::chdir(cwd) != 0) {
    ChildFailure f{1, errno};
    writeAll(report, &f, sizeof f);
    ::_exit(127);
  }
  ::execv(a.argv[0], a.argv.data());
  int err = errno;
  if (err == ENOEXEC && shFallback) {
    ::execv(a.shArgv[0], a.shArgv.data());
    err = errno;
  }
  ChildFailure f{2, err};
  writeAll(report, &f, sizeof f);
  ::_exit(127);
}

// Reads the child's failure report; false at end-of-file (the program is running).
bool readFailure(int fd, ChildFailure& f) {
  ssize_t n;
  do {
    n = ::read(fd, &f, sizeof f);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof f);
}

std::string failureText(const LaunchRequest& req, const ChildFailure& f, Kind kind) {
  if (f.stage == 1)
    return fmt::format("启动 {} 失败：{}: {}", req.program, req.workingDir, std::strerror(f.err));
  if (f.stage == 2 && f.err == ENOEXEC && kind == Kind::Windows)
    return fmt::format("启动 {} 失败：这是 Windows 程序，无法在本系统上直接运行，请通过 Steam 启动",
                       req.program);
  return fmt::format("启动 {} 失败：{}", req.program, std::strerror(f.err));
}

void waitChild(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Starts the program in a grandchild so that no zombie is left and nothing waits for it:
// the child forks the program's process and exits at once. The pipe is closed on exec, so
// reading end-of-file means the program is running.
Result<> spawnDetached(const LaunchRequest& req, bool shFallback, Kind kind) {
  Argv a(req);
  const char* cwd = req.workingDir.empty() ? nullptr : req.workingDir.c_str();

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return fail(fmt::format("启动 {} 失败：{}", req.program, std::strerror(errno)));
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (devNull >= 0) ::close(devNull);
    return fail(fmt::format("启动 {} 失败：{}", req.program, std::strerror(err)));
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        ChildFailure f{0, errno};
        writeAll(pipeFds[1], &f, sizeof f);
      }
      ::_exit(0);
    }
    execProgram(a, cwd, shFallback, pipeFds[1], devNull);
  }

  ::close(pipeFds[1]);
  if (devNull >= 0) ::close(devNull);
  int status = 0;
  waitChild(child, status);
  ChildFailure f{};
  bool failed = readFailure(pipeFds[0], f);
  ::close(pipeFds[0]);
  if (!failed) return {};
  return fail(failureText(req, f, kind));
}

// The address as logs and messages show it: a server password after the address is hidden.
std::string shownAddress(const std::string& target) {
  constexpr std::string_view kConnect = "steam://connect/";
  if (!target.starts_with(kConnect)) return target;
  size_t slash = target.find('/', kConnect.size());
  if (slash == std::string::npos) return target;
  return target.substr(0, slash) + "/***";
}

// How a handler that has ended answered: empty when it succeeded.
std::string exitProblem(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fmt::format("退出码 {}", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return fmt::format("被信号 {} 终止", WTERMSIG(status));
  return "异常结束";
}

// Starts the URL handler as a child of this process and waits at most `wait` for its exit
// code. A handler still running by then counts as started; a thread collects its end.
Result<> spawnHandler(const LaunchRequest& req, const std::string& target, std::chrono::milliseconds wait) {
  Argv a(req);
  const std::string shown = shownAddress(target);
  auto cannotOpen = [&](const std::string& why) {
    return fail(fmt::format("无法打开 {}：{}", shown, why));
  };

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return cannotOpen(fmt::format("启动 {} 失败：{}", req.program, std::strerror(errno)));
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (devNull >= 0) ::close(devNull);
    return cannotOpen(fmt::format("启动 {} 失败：{}", req.program, std::strerror(err)));
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    execProgram(a, nullptr, false, pipeFds[1], devNull);
  }

  ::close(pipeFds[1]);
  if (devNull >= 0) ::close(devNull);
  ChildFailure f{};
  bool failed = readFailure(pipeFds[0], f);
  ::close(pipeFds[0]);
  int status = 0;
  if (failed) {
    waitChild(child, status);
    return cannotOpen(failureText(req, f, Kind::Native));
  }

  auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(5);
  while (true) {
    pid_t done;
    do {
      done = ::waitpid(child, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == child) {
      std::string problem = exitProblem(status);
      if (problem.empty()) return {};
      return cannotOpen(fmt::format("{} {}，请确认已安装 Steam 客户端并能打开 steam:// 链接", req.program, problem));
    }
    if (done < 0) return {};  // already collected elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
  std::thread([child, shown, program = req.program] {
    int st = 0;
    waitChild(child, st);
    if (std::string problem = exitProblem(st); !problem.empty())
      util::logf("[steam] opening {} failed late: {} {}", shown, program, problem);
  }).detach();
  return {};
}

}  // namespace

std::vector<std::string> splitLaunchArgs(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < text.size();) {
    if (size_t n = spaceLength(text, i)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      i += n;
      continue;
    }
    cur.push_back(text[i++]);
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string findInPath(std::string_view name, const char* pathVar) {
  auto usable = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    std::string p(name);
    return usable(p) ? p : std::string();
  }
  std::string_view dirs = pathVar && *pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty element would mean the current folder; a URL handler is never taken from there.
    if (!dir.empty()) {
      std::string p = std::string(dir) + "/" + std::string(name);
      if (usable(p)) return p;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return {};
}

Result<> SystemLauncher::openUrl(const std::string& target) {
  const char* path = searchPath_ ? searchPath_->c_str() : std::getenv("PATH");
  std::string tool = findInPath("xdg-open", path);
  if (tool.empty()) tool = findInPath("steam", path);
  if (tool.empty()) {
    util::logf("[steam] cannot open {}: neither xdg-open nor steam is installed", shownAddress(target));
    return fail(fmt::format("无法打开 {}：系统中没有可打开链接的程序（xdg-open 或 steam），请先安装 Steam 客户端",
                            shownAddress(target)));
  }
  auto r = spawnHandler({tool, {target}, {}}, target, handlerWait_);
  if (!r) util::logf("[steam] {}", r.error().message);
  return r;
}

Result<> SystemLauncher::start(const LaunchRequest& request) {
  Kind kind = sniff(request.program);
  return spawnDetached(request, kind == Kind::Script, kind);
}

bool SystemLauncher::steamRunning() { return isSteamRunning(); }

}  // namespace quivlet::steam
