// The Steam area's bound methods through the method table, on a synthetic Steam tree in a
// scratch home: detection, launch options, Steam links (recorded, never opened), the
// pickers with a scripted dialog, and a real start of a fake game program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/app_steam.h"
#include "steam/recording_launcher.h"
#include "steam/steam_tree.h"
#include "util/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingLauncher;
using testing_support::ScratchHome;
using testing_support::writeText;

// A dialog that answers with a scripted path and remembers what it was asked.
class ScriptedShell : public shell::Shell {
 public:
  // Records the title and filters it was given and returns answer. Tests set answer before a call
  // and inspect title and filters afterwards.
  Result<std::string> open_file(const std::string& t, const std::vector<shell::FileFilter>& f) override {
    title = t;
    filters = f;
    return answer;
  }
  // The multi-file picker always answers with an empty list.
  Result<std::vector<std::string>> open_files(const std::string&, const std::vector<shell::FileFilter>&) override {
    return std::vector<std::string>{};
  }
  // The folder picker always answers with an empty string.
  Result<std::string> open_directory(const std::string&) override { return std::string(); }
  void show_window() override {}
  void hide_window() override {}
  void minimise_window() override {}
  void present_window() override {}
  void quit() override {}
  // Runs the function on the calling thread at once, so picker calls complete synchronously in
  // tests.
  void invoke_sync(const std::function<void()>& fn) override { fn(); }

  std::string answer;
  std::string title;
  std::vector<shell::FileFilter> filters;
};

Result<json> call(app::App& app, const char* method, json args = json::array()) {
  // Dispatches through the method table by method id, the same way the interface calls it. The
  // default argument list is an empty array.
  return app.methods.call(bridge::method_id(method), args);
}

class SteamMethods : public ::testing::Test {
 protected:
  SteamMethods() {
    // The recording launcher replaces the system one, so links and programs are only recorded,
    // never opened or started. The Steam root lies inside the scratch home.
    app.launcher = recorder;
    steam = home.root() / ".local/share/Steam";
  }
  // Steam with one account whose localconfig.vdf holds `config`.
  fs::path makeSteam(const std::string& config) {
    fs::create_directories(steam / "steamapps");
    writeText(steam / "config/loginusers.vdf",
              testing_support::loginUsers({{"76561197960265851", true}}));  // account 123
    // The user folder name matches the account id that the login file's entry resolves to.
    fs::path cfg = steam / "userdata/123/config/localconfig.vdf";
    writeText(cfg, config);
    return cfg;
  }

  ScratchHome home;
  app::App app;
  std::shared_ptr<RecordingLauncher> recorder = std::make_shared<RecordingLauncher>();
  fs::path steam;
};

// A minimal localconfig.vdf in which app "550" has the LaunchOptions value "-console".
const std::string kConfig =
    "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n"
    "\t\t\t\t\"apps\"\n\t\t\t\t{\n\t\t\t\t\t\"550\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-console\"\n"
    "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";

TEST_F(SteamMethods, DetectGameExe) {
  // With no Steam tree, detection fails with the install-not-found message.
  auto none = call(app, "DetectGameExe");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "未找到 Steam 客户端安装目录");

  fs::create_directories(steam / "steamapps");
  fs::path lib = home.root() / "SteamLibrary";
  // Two libraries are listed, and the game is installed only in the second, so detection must read
  // libraryfolders.vdf rather than look only under the Steam root.
  writeText(steam / "config/libraryfolders.vdf", testing_support::libraryFolders({steam.string(), lib.string()}));
  fs::path dir = testing_support::installGame(lib, "4", {"hl2.sh", "hl2_linux"});
  auto found = call(app, "DetectGameExe");
  ASSERT_TRUE(found) << found.error().message;
  // With both hl2.sh and hl2_linux present, hl2.sh is chosen.
  EXPECT_EQ(*found, (dir / "hl2.sh").string());
}

TEST_F(SteamMethods, LaunchOptionsRoundTripTrimmedAndRefusedWhileSteamRuns) {
  const std::string noConfig = "未找到 Steam 客户端或当前账号的配置文件";
  // Before any Steam tree or account config exists, reading and writing fail with the same
  // message.
  EXPECT_EQ(call(app, "GetSteamLaunchOptions").error().message, noConfig);
  EXPECT_EQ(call(app, "SetSteamLaunchOptions", {"-x"}).error().message, noConfig);

  fs::path cfg = makeSteam(kConfig);
  EXPECT_EQ(*call(app, "GetSteamLaunchOptions"), "-console");

  // While Steam is reported running, saving is refused. The file stays byte for byte as it was,
  // and no ".ovnq.bak" backup is made.
  recorder->running = true;
  auto refused = call(app, "SetSteamLaunchOptions", {"-novid"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "检测到 Steam 正在运行：请先完全退出 Steam 客户端，再保存启动项");
  EXPECT_EQ(*util::read_file(cfg), kConfig);
  EXPECT_FALSE(fs::exists(cfg.string() + ".ovnq.bak"));

  recorder->running = false;
  // Leading and trailing whitespace, including tabs, the newline and the full-width space U+3000,
  // is trimmed. Inner spaces, quotes and backslashes are kept.
  const std::string options = " \t -novid +map \"c2m1_highway\" C:\\x\t\n　";  // ends in U+3000
  auto saved = call(app, "SetSteamLaunchOptions", {options});
  ASSERT_TRUE(saved) << saved.error().message;
  // A successful save returns JSON null.
  EXPECT_TRUE(saved->is_null());
  EXPECT_EQ(*call(app, "GetSteamLaunchOptions"), "-novid +map \"c2m1_highway\" C:\\x");
  // In the file, quotes and backslashes inside the value are escaped with a backslash, so the
  // stored text reads \" and \\.
  EXPECT_NE(util::read_file(cfg)->find("\"-novid +map \\\"c2m1_highway\\\" C:\\\\x\""), std::string::npos);

  // An all-whitespace value saves as an empty string, written as an empty quoted value.
  ASSERT_TRUE(call(app, "SetSteamLaunchOptions", {"   "}));
  EXPECT_EQ(*call(app, "GetSteamLaunchOptions"), "");
  EXPECT_NE(util::read_file(cfg)->find("\"LaunchOptions\"\t\t\"\""), std::string::npos);
}

TEST_F(SteamMethods, SteamLinksGoToTheUrlHandler) {
  makeSteam(kConfig);
  ASSERT_TRUE(call(app, "LaunchGame"));
  ASSERT_TRUE(call(app, "ConnectServer", {"203.0.113.5:27015"}));
  ASSERT_TRUE(call(app, "ConnectServer", {"l4d2.example.net:27016/pass word"}));
  // LaunchGame becomes a rungameid link for app 550. ConnectServer becomes a connect link with the
  // address passed verbatim, including the space and the part after the slash.
  std::vector<std::string> expected = {"steam://rungameid/550", "steam://connect/203.0.113.5:27015",
                                       "steam://connect/l4d2.example.net:27016/pass word"};
  EXPECT_EQ(recorder->urls, expected);
  // Only links are handed over. No program is started.
  EXPECT_TRUE(recorder->started.empty());
}

TEST_F(SteamMethods, SteamLinksFailWithoutSteamOrWhenTheHandlerFails) {
  // No Steam install: launching the game says so. Joining a server still hands
  // the link over (a Steam the discovery does not know may take it).
  auto launched = call(app, "LaunchGame");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message,
            "未找到 Steam 客户端安装目录：请先安装 Steam，或在启动页→菜单→本地路径中配置游戏程序后直接启动");
  EXPECT_TRUE(recorder->urls.empty());
  ASSERT_TRUE(call(app, "ConnectServer", {"203.0.113.5:27015"}));
  EXPECT_EQ(recorder->urls.size(), 1u);
  recorder->urls.clear();

  // The handler's failure reaches the caller unchanged.
  makeSteam(kConfig);
  // The recorder now fails every open. Both calls fail, yet each link was still handed over, which
  // gives the count of two.
  recorder->openResult = fail("无法打开 steam://rungameid/550：系统中没有可打开链接的程序");
  auto r = call(app, "LaunchGame");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "无法打开 steam://rungameid/550：系统中没有可打开链接的程序");
  EXPECT_FALSE(call(app, "ConnectServer", {"203.0.113.5:27015"}));
  EXPECT_EQ(recorder->urls.size(), 2u);
}

TEST_F(SteamMethods, LaunchGameLocalSplitsArgumentsAndRunsInTheProgramsFolder) {
  // An empty program path is refused before anything is started.
  EXPECT_EQ(call(app, "LaunchGameLocal", {"", "-novid"}).error().message, "游戏路径不能为空");
  // Arguments are split on runs of spaces, tabs and U+3000. Quotes are not interpreted, so "c1m1
  // hotel" becomes two arguments that keep their quote characters.
  ASSERT_TRUE(call(app, "LaunchGameLocal", {"/games/L4D2/hl2.sh", "  -game left4dead2 +map \"c1m1 hotel\"\t-w　1920 "}));
  ASSERT_EQ(recorder->started.size(), 1u);
  const steam::LaunchRequest& r = recorder->started[0];
  EXPECT_EQ(r.program, "/games/L4D2/hl2.sh");
  // The working folder is the program's parent folder.
  EXPECT_EQ(r.workingDir, "/games/L4D2");
  std::vector<std::string> args = {"-game", "left4dead2", "+map", "\"c1m1", "hotel\"", "-w", "1920"};
  EXPECT_EQ(r.args, args);

  // A start failure from the launcher reaches the caller unchanged.
  recorder->startResult = fail("启动 /x 失败：No such file or directory");
  EXPECT_EQ(call(app, "LaunchGameLocal", {"/x", ""}).error().message, "启动 /x 失败：No such file or directory");
}

TEST_F(SteamMethods, PickersCheckTheGameExecutableInAnyCase) {
  ScriptedShell shell;
  app.setApplication(&shell);
  struct Case {
    std::string answer;
    bool ok;
    std::string result;
  } cases[] = {
      {"", true, ""},
      {"/g/LEFT4DEAD2.EXE", true, "/g/LEFT4DEAD2.EXE"},
      {"/g/left4dead2.exe", true, "/g/left4dead2.exe"},
      {"/g/Hl2.sh", true, "/g/Hl2.sh"},
      {"/g/hl2_linux", true, "/g/hl2_linux"},
      {"/g/Left4Dead2Launcher.exe", false, "请选择 left4dead2.exe、hl2.sh 或 hl2_linux，当前选择的文件为 Left4Dead2Launcher.exe"},
      {"/g/left4dead2.exe.bak", false, "请选择 left4dead2.exe、hl2.sh 或 hl2_linux，当前选择的文件为 left4dead2.exe.bak"},
  };
  for (const Case& c : cases) {
    shell.answer = c.answer;
    auto r = call(app, "PickGameExe");
    ASSERT_EQ(r.has_value(), c.ok) << c.answer;
    EXPECT_EQ(c.ok ? r->get<std::string>() : r.error().message, c.result);
  }
  // The first filter offered by the picker lists the accepted names.
  ASSERT_FALSE(shell.filters.empty());
  EXPECT_NE(shell.filters[0].patterns.find("left4dead2.exe"), std::string::npos);
  EXPECT_NE(shell.filters[0].patterns.find("hl2.sh"), std::string::npos);

  shell.answer = "/opt/other/launcher.sh";
  // PickAnyFile accepts any path and uses its own dialog title. An empty answer is still a
  // success.
  EXPECT_EQ(*call(app, "PickAnyFile"), "/opt/other/launcher.sh");
  EXPECT_EQ(shell.title, "选择可执行文件");
  shell.answer = "";
  EXPECT_EQ(*call(app, "PickAnyFile"), "");
}

TEST(SteamPickers, FailWithoutARunningApplication) {
  app::App app;
  // An App without an application has no dialogs, so both pickers fail at once.
  EXPECT_EQ(app::PickGameExe(app).error().message, "dialogs are unavailable without a running application");
  EXPECT_EQ(app::PickAnyFile(app).error().message, "dialogs are unavailable without a running application");
}

// ---- the real launcher: a fake game program records how it was started ----

std::string waitForFile(const fs::path& p) {
  // Polls up to 500 times at 20 ms, about 10 s, for a file containing "END". The scripts write a
  // ".part" file and rename it, so a half-written record is never read. A marker string is
  // returned on timeout, so the comparison fails visibly.
  for (int i = 0; i < 500; ++i) {
    if (auto text = util::read_file(p); text && text->find("END") != std::string::npos) return *text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "<never written>";
}

void writeExecutable(const fs::path& p, const std::string& text, mode_t mode = 0755) {
  // The mode is set after writing. 0644 gives a file that exists but cannot be executed.
  writeText(p, text);
  ::chmod(p.c_str(), mode);
}

TEST(SystemLauncherStart, RunsTheProgramWithItsArgumentsInItsFolder) {
  ScratchHome home;
  app::App app;  // no launcher set: the system's
  fs::path game = home.root() / "Left 4 Dead 2";
  fs::path out = home.root() / "record.txt";
  // Records its arguments one per line, its working folder, whether stdin is /dev/null and
  // its session (a new one: it is not tied to this process).
  writeExecutable(game / "hl2.sh",
                  "#!/bin/sh\nfor a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done > \"$OUT.part\"\n"
                  "printf 'cwd:%s\\n' \"$(pwd)\" >> \"$OUT.part\"\n"
                  "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && echo stdin:null >> \"$OUT.part\"\n"
                  "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo session:own >> \"$OUT.part\"\n"
                  "echo END >> \"$OUT.part\"; mv \"$OUT.part\" \"$OUT\"\n");
  // The launched program inherits OUT from this process's environment and writes its record there.
  setenv("OUT", out.c_str(), 1);
  // The argument text has a double space, quotes and a non-ASCII word, to show how it is split and
  // passed.
  auto r = call(app, "LaunchGameLocal", {(game / "hl2.sh").string(), "-game left4dead2  +map \"c1m1 hotel\" 中文"});
  ASSERT_TRUE(r) << r.error().message;
  // Nothing is left to wait for: the program is not a child of this process.
  int status = 0;
  // waitpid on any child fails with ECHILD only when this process has no children at all.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  std::string rec = waitForFile(out);
  EXPECT_EQ(rec, "arg:-game\narg:left4dead2\narg:+map\narg:\"c1m1\narg:hotel\"\narg:中文\ncwd:" +
                     game.string() + "\nstdin:null\nsession:own\nEND\n");
  unsetenv("OUT");
}

// A script with no "#!" line still runs, through the shell. "a b", "$HOME" and the backtick text
// reach it as literal arguments, unexpanded and unsplit.
TEST(SystemLauncherStart, ScriptsWithoutInterpreterLineRunThroughTheShell) {
  ScratchHome home;
  fs::path out = home.root() / "record.txt";
  fs::path prog = home.root() / "bin" / "run-game";
  writeExecutable(prog, "printf '%s|' \"$@\" > \"" + out.string() + ".part\"; echo END >> \"" +
                            out.string() + ".part\"; mv \"" + out.string() + ".part\" \"" + out.string() + "\"\n");
  steam::SystemLauncher launcher;
  // The request is the program, its arguments and its working folder.
  ASSERT_TRUE(launcher.start({prog.string(), {"a b", "$HOME", "`id`"}, prog.parent_path().string()}));
  EXPECT_EQ(waitForFile(out), "a b|$HOME|`id`|END\n");
}

TEST(SystemLauncherStart, StartFailuresAreReported) {
  ScratchHome home;
  steam::SystemLauncher launcher;
  fs::path missing = home.root() / "nope" / "hl2.sh";
  // The working folder exists here, so the message names the missing program with the system's
  // error text.
  auto r = launcher.start({missing.string(), {}, home.root().string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "启动 " + missing.string() + " 失败：No such file or directory");

  fs::path plain = home.root() / "notexec.sh";
  writeExecutable(plain, "#!/bin/sh\nexit 0\n", 0644);
  // An empty working folder is accepted, so the failure comes from the missing execute bit.
  r = launcher.start({plain.string(), {}, {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "启动 " + plain.string() + " 失败：Permission denied");

  fs::path windows = home.root() / "left4dead2.exe";
  writeExecutable(windows, std::string("MZ\x90\0\3\0\0\0", 8));
  r = launcher.start({windows.string(), {}, {}});
  // Where the system runs Windows programs itself (binfmt), starting it is fine too.
  if (!r) {
    EXPECT_EQ(r.error().message,
              "启动 " + windows.string() + " 失败：这是 Windows 程序，无法在本系统上直接运行，请通过 Steam 启动");
  }

  fs::path ok = home.root() / "ok.sh";
  writeExecutable(ok, "#!/bin/sh\nexit 0\n");
  // When the working folder is missing, the message names the folder rather than the program.
  r = launcher.start({ok.string(), {}, (home.root() / "no-such-folder").string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "启动 " + ok.string() + " 失败：" + (home.root() / "no-such-folder").string() + ": No such file or directory");
}

// The system's URL handler: a fake xdg-open (or steam) in a folder of its own as the only
// search path, recording the address it was given.
struct HandlerCase {
  // Shown by SCOPED_TRACE, so a failure names its case.
  const char* name;
  const char* tool;    // file name on the search path; nullptr: none
  const char* script;  // its body after "#!/bin/sh\n"
  bool ok;
  const char* error;   // expected message after "无法打开 <address>："; {tool} is the tool's path
  int waitMs = 20000;  // generous: a handler that ends is never taken for one still running
};

TEST(SystemLauncherOpenUrl, AnswersWithTheHandlersOutcome) {
  const HandlerCase cases[] = {
      {"no handler", nullptr, "", false,
       "系统中没有可打开链接的程序（xdg-open 或 steam），请先安装 Steam 客户端"},
      {"opener succeeds", "xdg-open", "printf '%s\\nEND\\n' \"$1\" > \"$REC.part\"; mv \"$REC.part\" \"$REC\"\nexit 0\n", true, ""},
      {"opener fails", "xdg-open", "printf '%s\\nEND\\n' \"$1\" > \"$REC.part\"; mv \"$REC.part\" \"$REC\"\nexit 4\n", false,
       "{tool} 退出码 4，请确认已安装 Steam 客户端并能打开 steam:// 链接"},
      {"opener killed", "xdg-open", "printf '%s\\nEND\\n' \"$1\" > \"$REC.part\"; mv \"$REC.part\" \"$REC\"\nkill -9 $$\n", false,
       "{tool} 被信号 9 终止，请确认已安装 Steam 客户端并能打开 steam:// 链接"},
      // A handler that keeps running (the client it started) is not waited for.
      {"handler keeps running", "steam", "printf '%s\\nEND\\n' \"$1\" > \"$REC.part\"; mv \"$REC.part\" \"$REC\"\nexec sleep 1\n", true, "", 300},
      {"handler cannot run", "xdg-open", nullptr, false, "启动 {tool} 失败：Exec format error"},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh home, search folder and record path, so one handler's files never
    // reach the next case.
    ScratchHome home;
    fs::path bin = home.root() / "bin";
    fs::create_directories(bin);
    fs::path rec = home.root() / "rec.txt";
    setenv("REC", rec.c_str(), 1);
    fs::path tool;
    if (c.tool) {
      tool = bin / c.tool;
      // nullptr script: an executable the kernel refuses (no "#!" line, not a binary).
      writeExecutable(tool, c.script ? std::string("#!/bin/sh\n") + c.script : std::string("\x01\x02junk"));
    }
    // The search path is only this folder. waitMs is how long openUrl waits for the handler to end
    // before taking it as still running.
    steam::SystemLauncher launcher(bin.string(), std::chrono::milliseconds(c.waitMs));
    // The part after the address stands for a server password and must be masked in error
    // messages.
    const std::string target = "steam://connect/203.0.113.5:27015/secret";
    auto r = launcher.openUrl(target);
    unsetenv("REC");
    if (c.ok) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(waitForFile(rec), target + "\nEND\n");
      // A handler that outlived the call is still collected once it ends: no child is left.
      siginfo_t info{};
      int left = 0;
      for (int i = 0; i < 1000; ++i) {
        // WNOWAIT only peeks without reaping. The loop polls for up to 20 s until no child is left
        // at all (-1 with ECHILD), showing that a handler which outlived the call is reaped once
        // it ends.
        left = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
        if (left != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(left, -1);
      EXPECT_EQ(errno, ECHILD);
      continue;
    }
    ASSERT_FALSE(r);
    std::string expected = c.error;
    // Puts the tool's actual path into the expected text in place of "{tool}".
    if (size_t at = expected.find("{tool}"); at != std::string::npos) expected.replace(at, 6, tool.string());
    // The server password never shows in the message.
    EXPECT_EQ(r.error().message, "无法打开 steam://connect/203.0.113.5:27015/***：" + expected);
  }
}

TEST(SystemLauncherStart, LaunchGameLocalReportsProgramsThatCannotStart) {
  ScratchHome home;
  app::App app;  // no launcher set: the system's
  fs::path missing = home.root() / "L4D2" / "hl2.sh";
  fs::path plain = home.root() / "game" / "hl2.sh";
  writeExecutable(plain, "#!/bin/sh\nexit 0\n", 0644);
  fs::path noInterpreter = home.root() / "game" / "hl2_linux";
  writeExecutable(noInterpreter, "#!/nonexistent/interpreter\n");
  // Through LaunchGameLocal with the system launcher, each failure reads differently. For a
  // missing program the message names its missing parent folder, which is also the working folder.
  // A non-executable file gives Permission denied. A missing interpreter gives No such file or
  // directory, naming the program.
  const std::pair<fs::path, std::string> cases[] = {
      {missing, "启动 " + missing.string() + " 失败：" + missing.parent_path().string() + ": No such file or directory"},
      {plain, "启动 " + plain.string() + " 失败：Permission denied"},
      {noInterpreter, "启动 " + noInterpreter.string() + " 失败：No such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    auto r = call(app, "LaunchGameLocal", {path.string(), "-novid"});
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(SystemLauncherPath, FindsExecutablesOnPath) {
  ScratchHome home;
  fs::path a = home.root() / "a", b = home.root() / "b";
  writeExecutable(a / "tool", "", 0644);  // not executable: skipped
  writeExecutable(b / "tool", "");
  // The empty entry between "::" is skipped, and the non-executable "tool" in a is passed over for
  // the one in b.
  std::string path = a.string() + "::" + b.string();
  EXPECT_EQ(steam::findInPath("tool", path.c_str()), (b / "tool").string());
  EXPECT_EQ(steam::findInPath("missing", path.c_str()), "");
  // With a null search path, a name containing a slash is returned unchanged, and a plain name
  // such as "sh" is still found.
  EXPECT_EQ(steam::findInPath((b / "tool").string(), nullptr), (b / "tool").string());
  EXPECT_TRUE(steam::findInPath("sh", nullptr).ends_with("/sh"));
}

}  // namespace
}  // namespace quivlet
