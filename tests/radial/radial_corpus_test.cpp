// A real radial menu file from another project (read in place from the shared corpus):
// its lists are read, and applying a text and a colour changes those two values and not
// one other byte.
#include <gtest/gtest.h>

#include "addon/vpk/vpk.h"
#include "gamefiles/radial/radial.h"
#include "radial/radial_fixture.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using radialtest::FakeGame;
using radialtest::sampleFiles;
using radialtest::slurp;

const fs::path kMenu =
    fs::path(QUIVLET_CORPUS_DIR) / "l4d2_text" / "left4bots_radialmenu" / "radialmenu.txt";

// The text with the value of node replaced by a quoted value, built by hand from the
// parser's offsets: what an edit of that one value must produce.
std::string spliceQuoted(const std::string& text, const keyvalues::kvNode& node, const std::string& value) {
  return text.substr(0, static_cast<size_t>(node.ValStart - 1)) + "\"" + value + "\"" +
         text.substr(static_cast<size_t>(node.ValEnd + 1));
}

TEST(RadialCorpus, Left4BotsMenuEditsTouchOnlyTheirValues) {
  if (!fs::exists(kMenu)) GTEST_SKIP() << "corpus file missing: " << kMenu;
  const std::string menu = slurp(kMenu);
  auto files = sampleFiles();
  files[radial::kRadialTxtPath] = menu;
  FakeGame g(files);

  auto st = radial::getRadialMenuState(g.gamePath);
  ASSERT_TRUE(st) << st.error().message;
  ASSERT_EQ(st->Lists.size(), 7u);
  EXPECT_EQ(st->Lists[0].Key, "Orders,Survivor,Alive");
  EXPECT_EQ(st->Lists[0].Label, "指令盘 · 生还者 · 存活");
  EXPECT_EQ(st->Lists[4].Label, "警报盘 · 特感 · 存活");
  EXPECT_EQ(st->Lists[5].Label, "Left4Bots · 生还者 · 存活");
  EXPECT_EQ(st->Lists[6].Key, "Left4Bots2,Survivor,Alive");
  ASSERT_EQ(st->Lists[0].Sectors.size(), 9u);
  EXPECT_EQ(st->Lists[0].Sectors[0].Key, "Center");
  EXPECT_EQ(st->Lists[0].Sectors[0].Command, "vocalize smartlook");
  EXPECT_EQ(st->Lists[0].Sectors[0].Text, "#L4D_rosetta_look");
  EXPECT_EQ(st->Lists[0].Sectors[8].Text, "#L4D_rosetta_withyou");

  radial::RadialMenuConfig cfg;
  cfg.Lists = {{"Orders,Survivor,Alive", {{"North", "前进！", ""}}}};
  cfg.Theme.ArmedBg = "12 34 56 255";
  ASSERT_TRUE(radial::applyRadialMenu(g.gamePath, cfg));

  auto edited = vpk::readOneVPKFile(g.package().string(), radial::kRadialTxtPath);
  ASSERT_TRUE(edited) << edited.error().message;
  auto tree = keyvalues::parseKV(menu);
  ASSERT_TRUE(tree);
  const keyvalues::kvNode* north = tree->Child("RadialMenu")->Child("Orders,Survivor,Alive")->Child("North");
  EXPECT_EQ(*edited, spliceQuoted(menu, *north->Child("text"), "前进！"));

  const std::string scheme = files[radial::kRadialSchemePath];
  auto editedScheme = vpk::readOneVPKFile(g.package().string(), radial::kRadialSchemePath);
  ASSERT_TRUE(editedScheme);
  auto stree = keyvalues::parseKV(scheme);
  ASSERT_TRUE(stree);
  const keyvalues::kvNode* armed = radial::radialFindNode(*stree, "Rosetta.ArmedBgColor");
  // The colour, and the earlier studio font this scheme still points at, are the only changes.
  std::string want = spliceQuoted(scheme, *armed, "12 34 56 255");
  size_t fontVal = want.find("\"OVNQ_RadialDefault\"\n");
  want.replace(fontVal, 20, "\"DefaultDropShadowBold\"");
  size_t fontBlock = want.find("\t\t\"OVNQ_RadialDefault\"\n\t\t{");
  size_t blockEnd = want.find("\t\t}\n", fontBlock) + 4;
  want.erase(fontBlock, blockEnd - fontBlock);
  EXPECT_EQ(*editedScheme, want);
}

TEST(RadialCorpus, AddonInfoWithUnquotedKeysAndComments) {
  fs::path info = kMenu.parent_path() / "addoninfo.txt";
  if (!fs::exists(info)) GTEST_SKIP() << "corpus file missing: " << info;
  auto tree = keyvalues::parseKV(slurp(info));
  ASSERT_TRUE(tree) << tree.error().text();
  const keyvalues::kvNode* ai = tree->Child("AddonInfo");
  ASSERT_TRUE(ai);
  EXPECT_EQ(ai->ValueOf("addontitle"), "Left 4 Bots Radial Menu");
  EXPECT_EQ(ai->ValueOf("addonversion"), "1.0");
  EXPECT_EQ(ai->ValueOf("addonContent_Script"), "1");
}

}  // namespace
}  // namespace quivlet
