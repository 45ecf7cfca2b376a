#include "steam/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "steam/process_list.h"
#include "steam/text.h"
#include "util/log.h"

namespace quivlet {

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

// Starts the program in a grandchild so that no zombie is left and nothing waits for it:
// the child forks the program's process and exits at once. Only async-signal-safe calls
// run between fork and exec; everything they need is prepared before the fork. The pipe
// is closed on exec, so reading end-of-file means the program is running.
Result<> spawnDetached(const LaunchRequest& req, bool shFallback, Kind kind) {
  std::vector<std::string> full;
  full.reserve(req.args.size() + 1);
  full.push_back(req.program);
  full.insert(full.end(), req.args.begin(), req.args.end());
  std::vector<char*> argv;
  for (std::string& s : full) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string sh = "/bin/sh";
  std::vector<char*> shArgv = {sh.data()};
  for (std::string& s : full) shArgv.push_back(s.data());
  shArgv.push_back(nullptr);
  const char* cwd = req.workingDir.empty() ? nullptr : req.workingDir.c_str();

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return fail(fmt::format("启动 {} 失败：{}", req.program, std::strerror(errno)));
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);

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
    ::setsid();
    // The program starts with no blocked signals and every signal at its default, whatever
    // this process set up for its own threads (ignored signals would survive exec).
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    // Descriptors this process opened without close-on-exec must not reach the game.
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    if (cwd && ::chdir(cwd) != 0) {
      ChildFailure f{1, errno};
      writeAll(pipeFds[1], &f, sizeof f);
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    int err = errno;
    if (err == ENOEXEC && shFallback) {
      ::execv(shArgv[0], shArgv.data());
      err = errno;
    }
    ChildFailure f{2, err};
    writeAll(pipeFds[1], &f, sizeof f);
    ::_exit(127);
  }

  ::close(pipeFds[1]);
  if (devNull >= 0) ::close(devNull);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ChildFailure f{};
  ssize_t n;
  do {
    n = ::read(pipeFds[0], &f, sizeof f);
  } while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  if (n != static_cast<ssize_t>(sizeof f)) return {};

  if (f.stage == 1)
    return fail(fmt::format("启动 {} 失败：{}: {}", req.program, req.workingDir, std::strerror(f.err)));
  if (f.stage == 2 && f.err == ENOEXEC && kind == Kind::Windows)
    return fail(fmt::format("启动 {} 失败：这是 Windows 程序，无法在本系统上直接运行，请通过 Steam 启动",
                            req.program));
  return fail(fmt::format("启动 {} 失败：{}", req.program, std::strerror(f.err)));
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

void SystemLauncher::openUrl(const std::string& target) {
  const char* path = std::getenv("PATH");
  std::string tool = findInPath("xdg-open", path);
  if (tool.empty()) tool = findInPath("steam", path);
  if (tool.empty()) {
    logf("[steam] cannot open {}: neither xdg-open nor steam is installed", target);
    return;
  }
  if (auto r = spawnDetached({tool, {target}, {}}, false, Kind::Native); !r)
    logf("[steam] opening {} failed: {}", target, r.error().message);
}

Result<> SystemLauncher::start(const LaunchRequest& request) {
  Kind kind = sniff(request.program);
  return spawnDetached(request, kind == Kind::Script, kind);
}

bool SystemLauncher::steamRunning() { return isSteamRunning(); }

}  // namespace quivlet
