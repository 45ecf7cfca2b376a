// Self-update against a loopback record and download server, in a scratch folder standing
// for the program's folder. The process operations are replaced; renames can be made to
// fail one at a time.
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "net/loopback_server.h"
#include "util/hash.h"
#include "support/files.h"

namespace quivlet::updater {
namespace {

namespace fs = std::filesystem;

TEST(CompareVersions, NumericPartsWithOptionalV) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"v2.1", "2.0.3", 1},       {"2.1.0", "2.0.3", 1},   {"2.0.3", "2.0.3", 0},
      {"v2.0.3", "2.0.3", 0},     {"2.0.10", "2.0.9", 1},  {"2.0.9", "2.0.10", -1},
      {"10.0.0", "9.9.9", 1},     {"2", "2.0.0", 0},       {"2.0", "2.0.1", -1},
      {"vv2.1", "2.0.3", -1},  // only one "v" is dropped; "v2" is not a number
      {"2.0.3-beta", "2.0.3", 0}, {"2.0.3.9", "2.0.3", 0}, {"2.0.4.1", "2.0.3", 1},
      {"", "0.0.0", 0},           {"x.y.z", "0.0.0", 0},   {"3.x.1", "3.0.0", 1},
  };
  for (const Case& c : cases) {
    int r = compareVersions(c.a, c.b);
    // Only the sign of the result is compared.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// The SHA-256 of the bytes in lowercase hex, the form the record's digest takes here.
std::string sha256_hex(const std::string& s) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), md);
  return util::hex_lower(md, sizeof md);
}

using testing_support::slurp;

// Each test gets its own folder holding a fake executable with kOld, plus a loopback server
// serving the update record and the new binary kNew. The fields below steer the server and the
// replaced process operations, and record what they saw.
class UpdateTest : public ::testing::Test {
 protected:
  const std::string kOld = "#!/bin/sh\necho old\n";
  const std::string kNew = "#!/bin/sh\necho new\n";

  void SetUp() override {
    // The process id and the test name keep concurrent runs apart; anything left from an earlier
    // run is removed first.
    dir_ = fs::temp_directory_path() /
           ("quivlet-updater-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    exe_ = dir_ / "tovanel-quivlet";
    std::ofstream(exe_, std::ios::binary) << kOld;
    server_.server().Get("/Tovanel_Quivlet/version.json",
                         [this](const httplib::Request&, httplib::Response& r) {
                           r.status = record_status_;
                           r.set_content(record_, "application/json");
                         });
    // Counts downloads, so tests can tell whether the binary was fetched at all.
    server_.server().Get("/bin/new", [this](const httplib::Request&, httplib::Response& r) {
      ++downloads_;
      r.status = binary_status_;
      r.set_content(kNew, "application/octet-stream");
    });
    base_ = server_.start();
    // By default the record offers v2.1, which is newer than the 2.0.3 that env() reports, with
    // the right digest for kNew.
    setRecord("v2.1", sha256_hex(kNew));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void setRecord(const std::string& version, const std::string& sha) {
    record_ = nlohmann::json{{"version", version},
                             {"url", base_ + "/bin/new"},
                             {"sha256", sha},
                             {"notes", "修复若干问题"}}
                  .dump();
  }

  // Starts from the real environment and replaces the record URL, the current version, the
  // executable path and the process operations. Renames stay real but are logged as from>to file
  // names, and the one whose 1-based count equals failing_rename_ fails instead.
  UpdateEnv env() {
    UpdateEnv e = systemEnv();
    e.recordURL = base_ + "/Tovanel_Quivlet/version.json";
    e.currentVersion = "2.0.3";
    e.executablePath = [this]() -> Result<std::string> { return exe_.string(); };
    auto real_rename = e.rename;
    e.rename = [this, real_rename](const std::string& from, const std::string& to) -> Result<void> {
      renames_.push_back(fs::path(from).filename().string() + ">" +
                         fs::path(to).filename().string());
      if (renames_.size() == failing_rename_) return fail("rename refused");
      return real_rename(from, to);
    };
    // Records the executable that would have replaced this process; the test process itself is
    // never replaced.
    e.replaceProcess = [this](const std::string& exe) -> Result<void> {
      started_ = exe;
      if (launch_fails_) return fail("exec refused");
      return {};
    };
    e.exitProcess = [this] { exited_ = true; };
    return e;
  }

  bool exists(const std::string& suffix) { return fs::exists(exe_.string() + suffix); }

  quivlet::testing::LoopbackServer server_;
  std::string base_;
  fs::path dir_, exe_;
  std::string record_;
  int record_status_ = 200;
  int binary_status_ = 200;
  std::atomic<int> downloads_{0};
  std::vector<std::string> renames_;
  size_t failing_rename_ = 0;  // 1-based; 0: none fails
  bool launch_fails_ = false;
  std::string started_;
  bool exited_ = false;
};

TEST_F(UpdateTest, CheckUpdateReportsTheRecord) {
  auto info = CheckUpdate(env());
  ASSERT_TRUE(info.has_value()) << info.error().message;
  EXPECT_TRUE(info->HasUpdate);
  EXPECT_EQ(info->CurrentVersion, "2.0.3");
  EXPECT_EQ(info->RemoteVersion, "v2.1");
  EXPECT_EQ(info->Notes, "修复若干问题");
  // Serialised with camelCase keys; packageManaged is absent here, where the scratch folder is not
  // a package-managed install.
  EXPECT_EQ(
      nlohmann::json(*info).dump(),
      R"({"currentVersion":"2.0.3","hasUpdate":true,"notes":"修复若干问题","remoteVersion":"v2.1"})");

  // An equal version means no update, whatever the digest.
  setRecord("2.0.3", "");
  EXPECT_FALSE(CheckUpdate(env())->HasUpdate);

  // A 404 status gives the same message as a failed connection.
  record_status_ = 404;
  EXPECT_EQ(CheckUpdate(env()).error().message, "检查更新失败: 连接错误");
  record_status_ = 200;
  // Unparsable JSON puts the parse error after the prefix.
  record_ = "{not json";
  auto bad = CheckUpdate(env());
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().message.starts_with("检查更新失败: ")) << bad.error().message;
  EXPECT_GT(bad.error().message.size(), std::string("检查更新失败: ").size());
  // A version that is not a string fails the check.
  record_ = R"({"version": 3})";
  EXPECT_FALSE(CheckUpdate(env()).has_value());

  UpdateEnv unreachable = env();
  unreachable.recordURL = "http://127.0.0.1:1/Tovanel_Quivlet/version.json";
  EXPECT_EQ(CheckUpdate(unreachable).error().message, "检查更新失败: 连接错误");
}

TEST_F(UpdateTest, SuccessfulUpdateSwapsAndStartsTheNewExecutable) {
  // The record's digest in uppercase hex is still accepted.
  setRecord("v2.1", [&] {
    std::string up = sha256_hex(kNew);
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up;
  }());
  // After success the new bytes sit at the executable path and the old ones at .old, and no .new
  // remains. The new file is executable by its owner, and the process was started from the same
  // path and then exited.
  auto r = DoUpdate(env());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(slurp(exe_), kNew);
  EXPECT_EQ(slurp(exe_.string() + ".old"), kOld);
  EXPECT_FALSE(exists(".new"));
  EXPECT_EQ(started_, exe_.string());
  EXPECT_TRUE(exited_);
  EXPECT_TRUE((fs::status(exe_).permissions() & fs::perms::owner_exec) != fs::perms::none);

  // CleanOldBinary then removes the .old copy and leaves the executable.
  CleanOldBinary(env());
  EXPECT_FALSE(exists(".old"));
  EXPECT_TRUE(fs::exists(exe_));
}

// Paths under /usr/bin and /usr/games count as package-managed even when writable, and
// /usr/local/bin and /opt count when not writable. A writable home folder does not count, and
// /usrx shows that the prefix must end at a folder boundary.
TEST(PackageManagedInstall, Table) {
  struct Case {
    const char* exe;
    bool writable;
    bool managed;
  } cases[] = {
      {"/usr/bin/tovanel-quivlet", true, true},  // root can write /usr/bin, still the system's
      {"/usr/bin/tovanel-quivlet", false, true},
      {"/usr/games/tovanel-quivlet", true, true},
      {"/usr/local/bin/tovanel-quivlet", true, false},
      {"/usr/local/bin/tovanel-quivlet", false, true},
      {"/opt/quivlet/tovanel-quivlet", false, true},
      {"/home/u/Apps/tovanel-quivlet", true, false},
      {"/usrx/tovanel-quivlet", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isPackageManagedInstall(c.exe, c.writable), c.managed) << c.exe << " " << c.writable;
}

// A package-managed executable is offered the update with a note and never replaced; the
// real check looks at the resolved path the update would replace.
TEST_F(UpdateTest, PackageManagedInstallIsLeftToThePackageManager) {
  UpdateEnv e = env();
  std::string asked;
  // Stands in for the package check, always answering yes and keeping the path it was asked about.
  e.packageManaged = [&asked](const std::string& exe) {
    asked = exe;
    return true;
  };
  auto info = CheckUpdate(e);
  ASSERT_TRUE(info.has_value()) << info.error().message;
  EXPECT_TRUE(info->HasUpdate);
  // The info reports an update and also carries packageManaged set to true.
  EXPECT_EQ(nlohmann::json(*info).value("packageManaged", false), true);
  EXPECT_EQ(asked, exe_.string());

  // The update is refused before any download or rename, and the message names the remote version.
  auto r = DoUpdate(e);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "本程序由系统的软件包管理器安装，不能自行更新；请通过系统的软件包管理器更新到 v2.1");
  EXPECT_EQ(downloads_, 0);
  EXPECT_TRUE(renames_.empty());
  EXPECT_EQ(slurp(exe_), kOld);
  EXPECT_FALSE(exists(".new"));
  EXPECT_FALSE(exists(".old"));

  // Nothing newer: the usual answer comes first.
  setRecord("2.0.3", sha256_hex(kNew));
  EXPECT_EQ(DoUpdate(e).error().message, "当前已是最新版本");
  // The real check: a scratch folder the user can write is not a system installation.
  EXPECT_FALSE(CheckUpdate(env())->PackageManaged);
}

TEST_F(UpdateTest, FailuresLeaveTheRunningExecutableInPlace) {
  struct Case {
    const char* name;
    std::string version;
    std::string sha;
    int binary_status;
    size_t failing_rename;
    bool launch_fails;
    std::string message;
    bool downloads;
    bool new_left;  // the downloaded file is still there afterwards
  } cases[] = {
      {"up to date", "2.0.3", sha256_hex(kNew), 200, 0, false, "当前已是最新版本", false, false},
      {"older", "v1.9.9", sha256_hex(kNew), 200, 0, false, "当前已是最新版本", false, false},
      {"download 404", "2.1.0", sha256_hex(kNew), 404, 0, false, "下载失败: 连接错误", true, false},
      {"digest mismatch", "2.1.0", std::string(64, 'a'), 200, 0, false,
       "文件校验不通过，期望 " + std::string(64, 'a') + " 实际 " + sha256_hex(kNew), true, false},
      {"no digest", "2.1.0", "", 200, 0, false, "文件校验不通过，期望  实际 " + sha256_hex(kNew),
       true, false},
      {"moving aside fails", "2.1.0", sha256_hex(kNew), 200, 1, false,
       "替换旧版本失败: rename refused", true, false},
      {"putting in place fails", "2.1.0", sha256_hex(kNew), 200, 2, false,
       "安装新版本失败: rename refused", true, true},
      {"start fails", "2.1.0", sha256_hex(kNew), 200, 0, true, "启动新版本失败: exec refused", true,
       true},
  };
  // An empty digest is rejected like any other mismatch, and the message quotes both digests;
  // failing_rename_ picks which rename fails, counted from 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one folder and one server, so files and knobs are reset before each case.
    fs::remove(exe_.string() + ".new");
    fs::remove(exe_.string() + ".old");
    std::ofstream(exe_, std::ios::binary | std::ios::trunc) << kOld;
    setRecord(c.version, c.sha);
    binary_status_ = c.binary_status;
    failing_rename_ = c.failing_rename;
    launch_fails_ = c.launch_fails;
    renames_.clear();
    downloads_ = 0;
    exited_ = false;

    auto r = DoUpdate(env());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.message);
    // Only cases that get past the version check download anything.
    EXPECT_EQ(downloads_.load() > 0, c.downloads);
    EXPECT_EQ(slurp(exe_), kOld);  // the running executable's file is back at its path
    EXPECT_FALSE(exists(".old"));
    // Even after a rename or the start fails, the old bytes are back at the executable path with
    // no .old left, so any step already taken is undone; .new is kept in the last two cases.
    EXPECT_EQ(exists(".new"), c.new_left);
    if (c.new_left) {
      EXPECT_EQ(slurp(exe_.string() + ".new"), kNew);
    }
    // exitProcess is never called when the update fails.
    EXPECT_FALSE(exited_);
  }
}

// Through a symbolic link the update replaces the file the link points to, keeps the link, and
// starts the canonical path.
TEST_F(UpdateTest, FollowsSymbolicLinksToTheRealExecutable) {
  fs::create_directories(dir_ / "bin");
  fs::path link = dir_ / "bin" / "quivlet";
  fs::create_symlink(exe_, link);
  UpdateEnv e = env();
  e.executablePath = [link]() -> Result<std::string> { return link.string(); };
  ASSERT_TRUE(DoUpdate(e).has_value());
  EXPECT_EQ(slurp(exe_), kNew);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(started_, fs::canonical(exe_).string());

  // A failing executablePath surfaces under its own prefix.
  e.executablePath = []() -> Result<std::string> { return fail("no /proc"); };
  EXPECT_EQ(DoUpdate(e).error().message, "获取当前程序路径失败: no /proc");
}

// The real process replacement: the new executable runs in its own folder, without
// arguments; a file that cannot be executed is reported and this process goes on.
TEST_F(UpdateTest, SystemReplacementRunsTheExecutableInItsFolder) {
  // The script writes its working folder and its argument count into a file named after itself.
  fs::path script = dir_ / "next";
  std::ofstream(script) << "#!/bin/sh\npwd > \"$0.out\"\necho \"$#\" >> \"$0.out\"\n";
  fs::permissions(script, fs::perms::owner_all);
  fs::path plain = dir_ / "not-executable";
  std::ofstream(plain) << "data";
  for (const fs::path& target : {script, plain}) {
    // A child process runs the real replaceProcess, because success replaces that process's image.
    // If the call returns, the child exits with 2 on success, 3 when the error begins with "exec
    // ", and 4 otherwise.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto r = systemEnv().replaceProcess(target.string());
      ::_exit(r ? 2 : (r.error().message.starts_with("exec ") ? 3 : 4));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (target == script) {
      // Exit status 0 can only come from the script, because the child's own exit codes are 2 to
      // 4.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      // The script ran in the canonical folder that holds it, with no arguments.
      EXPECT_EQ(slurp(script.string() + ".out"), fs::canonical(dir_).string() + "\n0\n");
    } else {
      // A file without execute permission makes exec fail, and the child goes on to report the
      // error.
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
  }
}

}  // namespace
}  // namespace quivlet::updater
