// The program's folders follow HOME and the XDG variables; the old web view profile
// moves once.
#include <gtest/gtest.h>

#include <fstream>

#include "util/paths.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;

// ScratchHome unsets every XDG variable and TMPDIR, so each folder first derives from HOME, and
// temp_dir falls back to "/tmp".
TEST(UserFolders, FollowHomeAndXdgVariables) {
  ScratchHome home;
  const fs::path h = home.root();
  EXPECT_EQ(util::config_dir(), h / ".config/tovanel-quivlet");
  EXPECT_EQ(util::webview_data_dir(), h / ".local/share/TovanelQuivlet");
  EXPECT_EQ(util::home_data_dir(), h / ".quivlet");
  EXPECT_EQ(util::default_download_dir(), h / "Downloads/Quivlet");
  EXPECT_EQ(util::temp_dir(), fs::path("/tmp"));

  // These stay set until ScratchHome's destructor puts back the saved values.
  setenv("XDG_CONFIG_HOME", (h / "cfg").c_str(), 1);
  setenv("XDG_DATA_HOME", (h / "data").c_str(), 1);
  setenv("TMPDIR", (h / "t").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (h / "run").c_str(), 1);
  EXPECT_EQ(util::config_dir(), h / "cfg/tovanel-quivlet");
  EXPECT_EQ(util::webview_data_dir(), h / "data/TovanelQuivlet");
  EXPECT_EQ(util::temp_dir(), h / "t");
  EXPECT_EQ(util::runtime_dir(), h / "run");
  // Relative XDG values are invalid and ignored.
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(util::config_dir(), h / ".config/tovanel-quivlet");
}

TEST(UserFolders, DownloadFolderFromUserDirs) {
  ScratchHome home;
  const fs::path h = home.root();
  struct Case {
    const char* line;
    fs::path expected;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/下载\"", h / "下载/Quivlet"},
      {"XDG_DOWNLOAD_DIR=\"/data/dl\"", fs::path("/data/dl/Quivlet")},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", h / "Quivlet"},
      {"# nothing set", h / "Downloads/Quivlet"},
  };
  // user-dirs.dirs is read from HOME/.config and rewritten for each case. "$HOME" expands to the
  // scratch root, "$HOME/" yields the root itself, an absolute path is kept, and "Quivlet" is
  // always appended. With no XDG_DOWNLOAD_DIR line the default is Downloads.
  fs::create_directories(h / ".config");
  for (const auto& c : cases) {
    std::ofstream(h / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" << c.line << "\n";
    EXPECT_EQ(util::default_download_dir(), c.expected) << c.line;
  }
}

// The old folder "tovanel-quivlet" becomes "TovanelQuivlet" only when the new one is absent. When
// both exist, both stay and the new one keeps its own marker.
TEST(MigrateUserData, MovesTheOldProfileOnceAndNeverOverwrites) {
  struct Case {
    const char* what;
    bool old_exists, new_exists;
    bool expect_old_after;
    const char* expect_marker_in_new;  // nullptr: new folder absent
  } cases[] = {
      {"fresh installation", false, false, false, nullptr},
      {"old profile only", true, false, false, "old"},
      {"both exist", true, true, true, "new"},
      {"new only", false, true, false, "new"},
  };
  for (const auto& c : cases) {
    ScratchHome home;
    fs::path base = home.root() / "data";
    fs::create_directories(base);
    // Only passed to migrate_user_data; the test never creates it.
    fs::path exe = "/opt/q/tovanel-quivlet";
    if (c.old_exists) {
      fs::create_directories(base / "tovanel-quivlet");
      std::ofstream(base / "tovanel-quivlet/marker") << "old";
    }
    if (c.new_exists) {
      fs::create_directories(base / "TovanelQuivlet");
      std::ofstream(base / "TovanelQuivlet/marker") << "new";
    }
    util::migrate_user_data(base, exe);
    EXPECT_EQ(fs::exists(base / "tovanel-quivlet"), c.expect_old_after) << c.what;
    if (!c.expect_marker_in_new) {
      EXPECT_FALSE(fs::exists(base / "TovanelQuivlet")) << c.what;
    } else {
      std::ifstream in(base / "TovanelQuivlet/marker");
      std::string marker;
      in >> marker;
      EXPECT_EQ(marker, c.expect_marker_in_new) << c.what;
    }
    // A second start changes nothing.
    util::migrate_user_data(base, exe);
    EXPECT_EQ(fs::exists(base / "tovanel-quivlet"), c.expect_old_after) << c.what;
  }
}

}  // namespace
}  // namespace quivlet
