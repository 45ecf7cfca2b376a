// One running copy per user, without any session bus: the lock and socket in the
// runtime folder. Separate processes (fork) stand for separate launches.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "shell/single_instance.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;

struct RuntimeDir {
  fs::path path;
  RuntimeDir() {
    char tmpl[] = "/tmp/quivlet-si-XXXXXX";
    path = ::mkdtemp(tmpl);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // nothing here may depend on a bus
  }
  ~RuntimeDir() { fs::remove_all(path); }
};

bool wait_until(const std::function<bool()>& cond, int ms = 10000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

TEST(SingleInstance, LaunchesAtTheSameMomentGiveExactlyOnePrimary) {
  RuntimeDir dir;
  constexpr int kLaunches = 8;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kLaunches; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 1) _exit(3);  // all start when the pipe closes
      shell::SingleInstance si(dir.path);
      bool first = si.acquire();
      // The primary holds the lock long enough for every other launch to try.
      if (first) ::usleep(1500 * 1000);
      _exit(first ? 0 : 1);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], std::string(kLaunches, 'g').data(), kLaunches), kLaunches);
  ::close(go[1]);
  int primaries = 0;
  for (pid_t k : kids) {
    int st = 0;
    ::waitpid(k, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    primaries += WEXITSTATUS(st) == 0;
  }
  EXPECT_EQ(primaries, 1);
}

TEST(SingleInstance, AKilledFirstCopyLeavesNothingThatBlocksTheNext) {
  RuntimeDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    shell::SingleInstance si(dir.path);
    if (!si.acquire()) _exit(1);
    si.listen([] {});
    ::write(ready[1], "r", 1);
    ::pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  {
    shell::SingleInstance second(dir.path);
    EXPECT_FALSE(second.acquire()) << "the first copy holds the lock";
  }
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  EXPECT_TRUE(fs::exists(dir.path / "tovanel-quivlet.sock")) << "a stale socket is left behind";

  shell::SingleInstance next(dir.path);
  ASSERT_TRUE(next.acquire()) << "the lock died with its process";
  std::atomic<int> woken{0};
  next.listen([&] { ++woken; });
  shell::SingleInstance later(dir.path);
  EXPECT_FALSE(later.acquire());
  EXPECT_TRUE(later.notify_first());
  EXPECT_TRUE(wait_until([&] { return woken == 1; }));
}

TEST(SingleInstance, OnlyTheSameUserCanWakeTheFirstCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  RuntimeDir dir;
  shell::SingleInstance first(dir.path);
  ASSERT_TRUE(first.acquire());
  std::atomic<int> woken{0};
  first.listen([&] { ++woken; });
  EXPECT_EQ(fs::status(dir.path).permissions() & fs::perms::all, fs::perms::owner_all);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    shell::SingleInstance stranger(dir.path);
    _exit(stranger.notify_first() ? 0 : 1);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1) << "another user's launch is not answered";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(woken, 0);
}

// A first copy that holds the lock but never answers (its main loop is stuck, or its
// socket is gone): a later launch gives up within its budget instead of waiting on.
TEST(SingleInstance, ALaterLaunchNeverWaitsLongForAnAnswer) {
  using namespace std::chrono;
  struct Case {
    const char* what;
    bool listening;  // a socket that accepts but never answers, or none at all
  };
  for (Case c : {Case{"silent first copy", true}, Case{"no socket", false}}) {
    RuntimeDir dir;
    shell::SingleInstance first(dir.path);
    ASSERT_TRUE(first.acquire());
    int silent = -1;
    if (c.listening) {
      silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::string path = (dir.path / "tovanel-quivlet.sock").string();
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      ASSERT_EQ(::listen(silent, 1), 0);
    }
    shell::SingleInstance later(dir.path);
    EXPECT_FALSE(later.acquire()) << c.what;
    auto start = steady_clock::now();
    EXPECT_FALSE(later.notify_first(milliseconds(1500))) << c.what;
    EXPECT_LT(steady_clock::now() - start, seconds(4)) << c.what;
    if (silent >= 0) ::close(silent);
  }
}

}  // namespace
}  // namespace quivlet
