// The installed font list over folders made in a scratch home.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "fonts/sfnt_builder.h"
#include "gamefiles/fonts/font_catalog.h"
#include "gamefiles/fonts/process.h"
#include "steam/launcher.h"
#include "steam/steam_tree.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::ScratchHome;
using testing_support::simpleFont;
using testing_support::writeText;

TEST(FontCatalog, FontFileNames) {
  // Only the extension decides, in any letter case: "x.y.ttf" passes while "a.ttf.bak" fails. A
  // bare "ttf", an empty name and the .pfb and .woff2 types are not font files.
  for (const char* yes : {"a.ttf", "A.TTF", "b.Otf", "c.ttc", "x.y.ttf"}) EXPECT_TRUE(fonts::isFontFileName(yes)) << yes;
  for (const char* no : {"a.pfb", "ttf", "a.ttf.bak", "a.woff2", ""}) EXPECT_FALSE(fonts::isFontFileName(no)) << no;
}

// Families are found recursively, once each, sorted by name. Files that fail to parse, files
// without a font extension and faces whose family name is only in a platform-1 (Macintosh) record
// are left out.
TEST(FontCatalog, ListsFoldersOnceSortedWithLocalizedNames) {
  ScratchHome home;
  fs::path sys = home.root() / "sys", user = home.root() / "user";
  writeText(sys / "truetype/zeta/Zeta.ttf", simpleFont("Zeta"));
  writeText(sys / "truetype/alpha/Alpha.TTF", simpleFont("Alpha"));  // sub-folders and case
  writeText(sys / "Broken.ttf", "not a font at all");
  writeText(sys / "Notes.txt", simpleFont("NotAFontFile"));
  writeText(sys / "Mac.otf", [] {
    testing_support::SfntSpec s;
    s.names = {{1, 0, 0, 1, "MacOnly"}};
    return testing_support::sfnt(s);
  }());
  writeText(user / "Hei.ttf", simpleFont("Hei"));  // first seen without a localized name
  writeText(user / "sub/Hei2.ttf", simpleFont("Hei", "黑体"));
  writeText(user / "Zeta-copy.ttf", simpleFont("Zeta"));  // the same family in both folders
  testing_support::SfntSpec a, b;
  a.names = {{3, 1, 0x409, 1, "InCollection"}};
  b.names = {{3, 1, 0x409, 1, "Damaged"}};
  // The {1} argument goes with the "Damaged" face, which the expected list leaves out, while the
  // collection's other face is kept.
  writeText(user / "Pair.ttc", testing_support::collection({a, b}, {1}));

  // The "missing" folder does not exist. The listing must skip it rather than fail.
  std::vector<fonts::FontFamily> got = fonts::listInstalledFontsIn({sys, user, home.root() / "missing"});
  // Zeta appears once although both folders hold it. Hei carries the localized name from its
  // second file, although its first file had none.
  std::vector<fonts::FontFamily> want = {{"Alpha", ""}, {"Hei", "黑体"}, {"InCollection", ""}, {"Zeta", ""}};
  EXPECT_EQ(got, want);
}

TEST(FontCatalog, FoldersFollowTheHome) {
  ScratchHome home;
  // Only entries 0, 2 and 3 are checked. The last two are built from the scratch home.
  std::vector<fs::path> dirs = fonts::fontFolders();
  ASSERT_EQ(dirs.size(), 4u);
  EXPECT_EQ(dirs[0], "/usr/share/fonts");
  EXPECT_EQ(dirs[2], home.root() / ".local/share/fonts");
  EXPECT_EQ(dirs[3], home.root() / ".fonts");
  // Once XDG_DATA_HOME is set, the user folder becomes $XDG_DATA_HOME/fonts instead of the home's
  // ".local/share/fonts".
  setenv("XDG_DATA_HOME", (home.root() / "data").c_str(), 1);
  EXPECT_EQ(fonts::userFontFolder(), home.root() / "data/fonts");
}

}  // namespace
}  // namespace quivlet
