// Discovery on synthetic Steam trees under a scratch home: the Steam folder, the active
// account, library folders, manifests, the game's executable, the game folder rule and
// the running-Steam check over a synthetic process list.
#include <gtest/gtest.h>

#include <filesystem>

#include "steam/discovery.h"
#include "steam/process_list.h"
#include "steam/steam_tree.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using testing_support::installGame;
using testing_support::libraryFolders;
using testing_support::loginUsers;
using testing_support::ScratchHome;
using testing_support::writeManifest;
using testing_support::writeText;

// steamRootDir tries candidate folders in order and returns the first holding one of the entries
// the cases create (steamapps, steam.sh, config/loginusers.vdf or config/libraryfolders.vdf).
// ~/.steam/steam is tried before ~/.local/share/Steam. A dangling link or an empty folder is
// passed over. The result keeps the link path rather than its target.
TEST(SteamRoot, FirstCandidateHoldingSteamsFilesWins) {
  struct Case {
    const char* name;
    std::vector<std::string> made;  // folders (ending in /) or files made under HOME
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, under HOME
    std::string expected;  // relative to HOME, "" for none
  } cases[] = {
      {"nothing installed", {}, {}, ""},
      {"native", {".local/share/Steam/steamapps/"}, {}, ".local/share/Steam"},
      {"~/.steam/steam link first",
       {".local/share/Steam/steam.sh"}, {{".steam/steam", ".local/share/Steam"}}, ".steam/steam"},
      {"dangling link skipped", {".local/share/Steam/config/loginusers.vdf"},
       {{".steam/steam", "gone"}}, ".local/share/Steam"},
      {"flatpak", {".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/"}, {},
       ".var/app/com.valvesoftware.Steam/.local/share/Steam"},
      {"empty leftover folder skipped",
       {".local/share/Steam/", ".var/app/com.valvesoftware.Steam/.local/share/Steam/config/libraryfolders.vdf"},
       {}, ".var/app/com.valvesoftware.Steam/.local/share/Steam"},
      {"~/.steam/root", {"elsewhere/Steam/steamapps/"}, {{".steam/root", "elsewhere/Steam"}}, ".steam/root"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh ScratchHome, so folders made for an earlier case cannot satisfy a
    // later one; the expected paths are relative to its root, which stands in as HOME.
    ScratchHome home;
    const fs::path h = home.root();
    for (const std::string& m : c.made) {
      // A trailing slash marks a folder to create; anything else becomes an empty file, since only
      // existence is checked.
      if (m.back() == '/') fs::create_directories(h / m);
      else writeText(h / m, "");
    }
    for (auto& [link, target] : c.links) {
      // Links point at absolute paths under the scratch home, and the target need not exist, which
      // is how the dangling case is made.
      fs::create_directories((h / link).parent_path());
      fs::create_symlink(h / target, h / link);
    }
    // An empty expected string stands for an empty path, meaning no Steam folder was found.
    EXPECT_EQ(steam::steamRootDir(), c.expected.empty() ? fs::path() : h / c.expected) << c.name;
  }
}

TEST(SteamRoot, XdgDataHomeIsACandidate) {
  ScratchHome home;
  fs::path data = home.root() / "xdg-data";
  // Both XDG_DATA_HOME/Steam and ~/.local/share/Steam hold steamapps, so XDG_DATA_HOME/Steam
  // winning shows it is tried first.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::create_directories(data / "Steam" / "steamapps");
  fs::create_directories(home.root() / ".local/share/Steam/steamapps");
  EXPECT_EQ(steam::steamRootDir(), data / "Steam");
}

// mostRecentAccountID returns the account of the user whose block holds MostRecent "1": the 64-bit
// ID minus the base 76561197960265728. For example, 76561198000000002 minus the base is 39734274,
// and 76561197960265729 gives 1. An ID at or below the base, a flag in other letter case, a flag
// outside any user block, or a missing file all give "".
TEST(SteamAccount, MostRecentAccountFromLoginUsers) {
  ScratchHome home;
  fs::path f = home.root() / "loginusers.vdf";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"second account flagged",
       loginUsers({{"76561198000000001", false}, {"76561198000000002", true}}), "39734274"},
      {"first account flagged",
       loginUsers({{"76561198000000001", true}, {"76561198000000002", false}}), "39734273"},
      {"no flag", loginUsers({{"76561198000000001", false}}), ""},
      {"id equal to the base is no account", loginUsers({{"76561197960265728", true}}), ""},
      {"id below the base is no account", loginUsers({{"16561197960265728", true}}), ""},
      {"flag in other case does not count",
       "\"users\"\n{\n\t\"76561198000000001\"\n\t{\n\t\t\"mostrecent\"\t\t\"1\"\n\t}\n}\n", ""},
      {"CRLF lines", "\"users\"\r\n{\r\n\t\"76561197960265729\"\r\n\t{\r\n\t\t\"MostRecent\"\t\t\"1\"\r\n\t}\r\n}\r\n", "1"},
      {"flag before any account", "\"MostRecent\" \"1\"\n\"76561198000000001\"\n{\n}\n", ""},
  };
  for (const Case& c : cases) {
    // The same file is rewritten for each case; only its text changes.
    writeText(f, c.text);
    EXPECT_EQ(steam::mostRecentAccountID(f), c.expected) << c.name;
  }
  EXPECT_EQ(steam::mostRecentAccountID(home.root() / "missing.vdf"), "");
}

TEST(SteamAccount, ActiveAccountFallsBackToTheNewestLocalConfig) {
  ScratchHome home;
  fs::path steam = home.root() / ".local/share/Steam";
  fs::create_directories(steam / "steamapps");
  // With a Steam folder but no userdata at all, there is no account to report.
  EXPECT_EQ(steam::steamActiveAccountID(steam), "");  // no userdata at all
  // steamLocalConfigFile takes no folder and finds the Steam folder under the scratch HOME itself,
  // which is why the root was made at .local/share/Steam with steamapps.
  EXPECT_EQ(steam::steamLocalConfigFile(), fs::path());

  auto cfg = [&](const std::string& id) { return steam / "userdata" / id / "config" / "localconfig.vdf"; };
  writeText(cfg("111"), "\"UserLocalConfigStore\"{}");
  writeText(cfg("222"), "\"UserLocalConfigStore\"{}");
  fs::create_directories(steam / "userdata" / "333");  // no config: never picked
  // Explicit mtimes make the choice independent of write order: 111 is set 100 seconds newer than
  // 222.
  testing_support::setMtime(cfg("111"), 1700000100);
  testing_support::setMtime(cfg("222"), 1700000000);
  EXPECT_EQ(steam::steamActiveAccountID(steam), "111");
  // A tie keeps the first in name order.
  testing_support::setMtime(cfg("222"), 1700000100);
  EXPECT_EQ(steam::steamActiveAccountID(steam), "111");

  // The flagged account wins when its localconfig.vdf exists, else the newest decides.
  writeText(steam / "config/loginusers.vdf", loginUsers({{"76561197960265950", true}}));  // 222
  EXPECT_EQ(steam::steamActiveAccountID(steam), "222");
  EXPECT_EQ(steam::steamLocalConfigFile(), cfg("222"));
  writeText(steam / "config/loginusers.vdf", loginUsers({{"76561197960266061", true}}));  // 333
  // 333 has a userdata folder but no localconfig.vdf, so its flag is ignored, and the newest file
  // decides; that is 111, which keeps the tie in name order.
  EXPECT_EQ(steam::steamActiveAccountID(steam), "111");
}

// steamLibraryRoots starts with the Steam folder itself, then adds entries from
// config/libraryfolders.vdf and steamapps/libraryfolders.vdf. An entry is dropped when it matches
// one already listed after trimming, cleaning the path, dropping a trailing slash, resolving links
// and ignoring letter case. Blank and relative entries are dropped too. Folders that do not exist,
// such as lib2 and lib3, are kept.
TEST(SteamLibraries, BothLayoutsEachFolderOnce) {
  ScratchHome home;
  const fs::path h = home.root();
  fs::path steam = h / ".local/share/Steam";
  fs::create_directories(steam / "steamapps");
  fs::create_directories(h / "games/lib1");
  fs::create_symlink(steam, h / "steamlink");
  writeText(steam / "config/libraryfolders.vdf",
            libraryFolders({steam.string(),                              // itself again
                            h.string() + "/.LOCAL/share/steam/",         // other case, slash
                            h.string() + "/games/lib1/",                 // trailing slash
                            "  " + h.string() + "/games//./lib1  ",      // same, uncleaned
                            (h / "steamlink").string(),                  // link to the root
                            "   ",                                       // blank
                            "relative/lib",                              // not a path
                            h.string() + "/games/lib2"}));
  // The older layout: numbered values beside other keys.
  writeText(steam / "steamapps/libraryfolders.vdf",
            "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-123\"\n"
            "\t\"1\"\t\t\"" + h.string() + "/games/lib3\"\n\t\"2\"\t\t\"" + h.string() + "/games/lib2\"\n}\n");
  // Order is first appearance: the Steam folder, then the newer file's entries, then the older
  // file's; lib2 appears in both files but stays at its first place.
  std::vector<fs::path> expected = {steam, h / "games/lib1", h / "games/lib2", h / "games/lib3"};
  EXPECT_EQ(steam::steamLibraryRoots(steam), expected);
  // An empty Steam folder path gives no libraries, not even itself.
  EXPECT_TRUE(steam::steamLibraryRoots(fs::path()).empty());
}

// Only absolute paths count, after trimming spaces. The bare root "/" does not count, "~" is not
// expanded, and numbers such as the older layout's stats values are rejected.
TEST(SteamLibraries, PathLikeValues) {
  for (auto [v, like] : std::vector<std::pair<std::string, bool>>{
           {"/mnt/games", true}, {"  /a  ", true}, {"/", false}, {"", false}, {"games", false},
           {"12345", false}, {"~/games", false}}) {
    EXPECT_EQ(steam::isPathLike(v), like) << v;
  }
}

// StateFlags counts as installed when its bit of value 4 is set: 6 is 4+2 and 1030 is 1024+4+2,
// while 2 is not. Surrounding spaces and a leading sign are accepted. Empty or non-numeric text
// counts as not installed rather than as an error.
TEST(SteamManifests, InstallDirFlagsAndErrors) {
  ScratchHome home;
  fs::path lib = home.root() / "lib";
  struct Case {
    const char* flags;
    bool installed;
  } flagCases[] = {{"4", true}, {"6", true}, {"1030", true}, {" 4 ", true}, {"2", false},
                   {"", false}, {"four", false}, {"-4", true}, {"+4", true}};
  for (const Case& c : flagCases) {
    writeManifest(lib, "550", "Left 4 Dead 2", c.flags);
    auto app = steam::readAppInstallDir(lib, "550");
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->installed, c.installed) << c.flags;
    EXPECT_EQ(app->dir, lib / "steamapps/common/Left 4 Dead 2");
  }
  fs::path manifest = lib / "steamapps/appmanifest_550.acf";
  // An installdir of only spaces is treated as missing and gives the same error as a manifest with
  // no installdir key.
  writeManifest(lib, "550", "  ", "4");
  auto blank = steam::readAppInstallDir(lib, "550");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, manifest.string() + " 里没有 installdir");
  writeText(manifest, "\"AppState\" { \"appid\" \"550\" }");
  EXPECT_EQ(steam::readAppInstallDir(lib, "550").error().message, manifest.string() + " 里没有 installdir");
  auto missing = steam::readAppInstallDir(lib, "440");
  ASSERT_FALSE(missing);
  // A missing manifest reports its full path followed by the system error text.
  EXPECT_EQ(missing.error().message,
            "读取 " + (lib / "steamapps/appmanifest_440.acf").string() + " 失败：No such file or directory");
  // An installdir written as an absolute path or with backslashes stays under "common".
  writeManifest(lib, "550", "/etc\\sub", "4");
  // The result is compared after lexically_normal, so only the folder it names matters, not how
  // its separators were joined.
  EXPECT_EQ(steam::readAppInstallDir(lib, "550")->dir.lexically_normal(), lib / "steamapps/common/etc/sub");
}

// detectGameExeIn searches every library of the given Steam folder for the game's manifest and
// returns an executable from its install folder. A library whose manifest is flagged installed
// beats an earlier unflagged one. With none flagged, the first library holding an executable is
// used. A blank installdir, or an install folder without any listed executable, skips that
// library. Within a folder, the Windows program beats hl2.sh, which beats hl2_linux.
TEST(SteamDetect, FindsTheGameAmongLibraries) {
  const std::string notFound = "自动检测失败：未找到求生之路 2 的安装目录，请确认游戏已安装，或手动选择游戏路径";
  struct Lib {
    const char* flags;                          // nullptr: no manifest
    std::vector<std::string> exes;
    // After installGame, the manifest is rewritten with an empty installdir while the executable
    // stays on disk, so only the manifest decides the skip.
    bool blankInstallDir = false;
  };
  struct Case {
    const char* name;
    std::vector<Lib> libs;  // libs[0] is the Steam folder
    int expectedLib;        // -1: not found
    std::string exe;
  } cases[] = {
      {"installed in the second library only", {{nullptr, {}}, {"4", {"left4dead2.exe"}}}, 1, "left4dead2.exe"},
      {"both present, only the second marked installed",
       {{"2", {"left4dead2.exe"}}, {"4", {"left4dead2.exe"}}}, 1, "left4dead2.exe"},
      {"none marked: first unflagged", {{"2", {"left4dead2.exe"}}, {"0", {"left4dead2.exe"}}}, 0,
       "left4dead2.exe"},
      {"blank installdir skipped", {{"4", {"left4dead2.exe"}, true}, {"4", {"left4dead2.exe"}}}, 1,
       "left4dead2.exe"},
      {"manifest without the executable skipped", {{"4", {}}, {"2", {"left4dead2.exe"}}}, 1, "left4dead2.exe"},
      {"native install gives the launcher script", {{"4", {"hl2.sh", "hl2_linux"}}}, 0, "hl2.sh"},
      {"native binary alone", {{"4", {"hl2_linux"}}}, 0, "hl2_linux"},
      {"Windows program preferred", {{"4", {"hl2.sh", "left4dead2.exe"}}}, 0, "left4dead2.exe"},
      {"not installed anywhere", {{nullptr, {}}, {nullptr, {}}}, -1, ""},
  };
  for (const Case& c : cases) {
    ScratchHome home;
    fs::path steam = home.root() / ".local/share/Steam";
    fs::create_directories(steam / "steamapps");
    std::vector<fs::path> libs = {steam};
    std::vector<std::string> paths;
    for (size_t i = 1; i < c.libs.size(); ++i) {
      libs.push_back(home.root() / ("lib" + std::to_string(i)));
      paths.push_back(libs.back().string());
    }
    // The newer layout uses numbered blocks, each with a path key. libs[0] is left out because the
    // Steam folder is searched as its own library anyway.
    std::string folders = "\"libraryfolders\" {";
    for (size_t i = 0; i < paths.size(); ++i)
      folders += " \"" + std::to_string(i + 1) + "\" { \"path\" \"" + paths[i] + "\" }";
    writeText(steam / "config/libraryfolders.vdf", folders + " }");
    for (size_t i = 0; i < c.libs.size(); ++i) {
      if (!c.libs[i].flags) continue;
      installGame(libs[i], c.libs[i].flags, c.libs[i].exes);
      if (c.libs[i].blankInstallDir) writeManifest(libs[i], "550", "", c.libs[i].flags);
    }
    // The folder is located through steamRootDir under the scratch HOME, so the search for it runs
    // here too.
    auto got = steam::detectGameExeIn(steam::steamRootDir(), steam::kGameAppID, steam::kGameExeNames);
    if (c.expectedLib < 0) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message, notFound);
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    EXPECT_EQ(*got, (libs[c.expectedLib] / "steamapps/common/Left 4 Dead 2" / c.exe).string()) << c.name;
  }
  // With no Steam folder, the error names the missing client folder instead of the game.
  auto none = steam::detectGameExeIn(fs::path(), steam::kGameAppID, steam::kGameExeNames);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "未找到 Steam 客户端安装目录");
}

// gameExeDir turns backslashes into slashes and returns the folder part of the executable path, so
// a file directly under the root gives "/". An empty path and a bare file name with no separator
// are refused, each with its own message.
TEST(GameFolder, FromTheExecutablePath) {
  struct Case {
    std::string path;
    std::string folder;  // or the error text
    bool ok;
  } cases[] = {
      {"/games/Left 4 Dead 2/left4dead2.exe", "/games/Left 4 Dead 2", true},
      {"/games/Left 4 Dead 2/hl2.sh", "/games/Left 4 Dead 2", true},
      {"C:\\Steam\\common\\Left 4 Dead 2\\left4dead2.exe", "C:/Steam/common/Left 4 Dead 2", true},
      {"/mixed\\sep/left4dead2.exe", "/mixed/sep", true},
      {"/left4dead2.exe", "/", true},
      {"", "未配置游戏路径", false},
      {"left4dead2.exe", "游戏路径格式无效: left4dead2.exe", false},
  };
  for (const Case& c : cases) {
    auto got = steam::gameExeDir(c.path);
    ASSERT_EQ(got.has_value(), c.ok) << c.path;
    EXPECT_EQ(c.ok ? *got : got.error().message, c.folder);
  }
}

// isSteamRunningIn reads a proc-like folder of <pid>/stat lines of the form "pid (name) state
// ...". A process counts when the name equals steam in any letter case and the state is not Z. The
// name runs from the first "(" to the last ")", so "(x) steam)" reads as "x) steam". When no entry
// can be read, or none exists, the answer is true.
TEST(SteamRunning, FromTheProcessList) {
  ScratchHome home;
  auto proc = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> procs) {
    fs::path dir = home.root() / name;
    // Each fake list gets a self folder and an uptime file so it resembles a real proc mount
    // beside its numbered entries.
    fs::create_directories(dir / "self");
    writeText(dir / "uptime", "1.0 1.0\n");
    for (auto& [pid, stat] : procs) writeText(dir / pid / "stat", stat);
    return dir;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> procs;
    bool running;
  } cases[] = {
      {"no steam", {{"1", "1 (systemd) S 0 1"}, {"42", "42 (steamwebhelper) S 1 42"}}, false},
      {"steam", {{"1", "1 (systemd) S 0 1"}, {"4242", "4242 (steam) S 1 4242"}}, true},
      {"other case", {{"7", "7 (Steam) R 1 7"}}, true},
      {"zombie steam", {{"1", "1 (init) S 0 1"}, {"9", "9 (steam) Z 1 9"}}, false},
      {"name with parentheses", {{"3", "3 (x) steam) S 1 3"}, {"4", "4 (a (steam) S 1 4"}}, false},
      {"only unreadable entries", {{"5", ""}}, true},
      {"no process at all", {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(steam::isSteamRunningIn(proc(c.name, c.procs)), c.running) << c.name;
  // A list folder that does not exist also gives true.
  EXPECT_TRUE(steam::isSteamRunningIn(home.root() / "no-such-proc"));
  // The real list is readable here and this test process is not Steam.
  EXPECT_NO_FATAL_FAILURE(steam::isSteamRunning());
}

}  // namespace
}  // namespace quivlet
