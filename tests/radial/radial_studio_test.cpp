// The studio end to end on a fake game folder whose pak01_dir.vpk is written by our VPK
// writer: reading the state, applying in both modes, reading the package back, the load
// order of add-ons, removing, and the failures that must leave everything untouched.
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
using radialtest::spit;

// The package's files and their bytes.
std::map<std::string, std::string> packageFiles(const fs::path& pkg) {
  // Lists the package's entries with their sizes, then reads each entry by its path, so the map
  // holds every packed file keyed exactly as stored.
  std::map<std::string, std::string> out;
  auto list = vpk::listVPKFilesWithSize(pkg.string());
  EXPECT_TRUE(list) << list.error().message;
  // A failed listing is already recorded as a test failure; returning the empty map here keeps
  // *list from being read on an error, and callers then fail on their size checks.
  if (!list) return out;
  for (const auto& f : *list) {
    auto bytes = vpk::readOneVPKFile(pkg.string(), f.Path);
    EXPECT_TRUE(bytes);
    // An entry that cannot be read is still kept, with empty bytes, so it counts in size checks
    // while any comparison of its content fails.
    out[f.Path] = bytes ? *bytes : "";
  }
  return out;
}

// Follows the keys in order from root, one Child lookup per key, and returns nullptr as soon as a
// level is missing; with no keys it returns &root itself.
const keyvalues::kvNode* childPath(const keyvalues::kvNode& root, std::initializer_list<const char*> keys) {
  const keyvalues::kvNode* n = &root;
  for (const char* k : keys) {
    n = n->Child(k);
    if (!n) return nullptr;
  }
  return n;
}

// Builds a layout-only design that packs several edge cases into one apply: a duplicated North
// entry, a point outside the unit square, a shape with only two distinct points, a key whose case
// matches no direction, a list edit that must not be written, and theme colours with padding, a
// missing scheme key and an empty value.
radial::RadialMenuConfig layoutConfig() {
  radial::RadialMenuConfig cfg;
  cfg.Width = 333;
  cfg.Height = 100;
  // Layout mode keeps radialmenu.txt out of the package and leaves each panel's visibility alone,
  // as the apply test checks.
  cfg.LayoutOnly = true;
  cfg.Sectors = {
      {"North", false, {}},
      {"North", true, {{0.5, 0.5}, {1.5, -0.2}, {0.9, 0.9}, {0.5, 0.5}}},  // later one wins
      {"East", true, {{0.6, 0.4}, {1, 0.4}, {1, 0.6}}},
      {"South", true, {{0, 0}, {1, 0}, {0.5, 1}}},
      {"Center", true, {{0.1, 0.1}, {0.2, 0.2}, {0.1, 0.1}}},  // 2 distinct points: no polygon
      {"west", true, {{0, 0}, {1, 0}, {1, 1}}},                // not a direction (case)
  };
  // This edit is never written, since layout mode does not pack radialmenu.txt at all.
  cfg.Lists = {{"Orders,Survivor,Alive", {{"North", "never written", ""}}}};
  // The surrounding spaces are trimmed on write, and the scheme ends up with 10 20 30 255.
  cfg.Theme.DefaultFg = " 10 20 30 255 ";
  cfg.Theme.DisabledBg = "1 1 1 1";  // absent from the scheme: added to BaseSettings
  cfg.Theme.ArmedBg = "";            // empty: unchanged
  return cfg;
}

// Reads the untouched fake game, so the canvas, sectors, lists and theme all come from
// pak01_dir.vpk, while AddonPath still names where the package would go.
TEST(RadialStudio, StateFromTheGameArchive) {
  FakeGame g;
  auto st = radial::getRadialMenuState(g.gamePath);
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(st->GameDir, g.content.string());
  EXPECT_EQ(st->AddonPath, g.package().string());
  EXPECT_FALSE(st->Installed);
  EXPECT_EQ(st->Width, 300);
  EXPECT_EQ(st->Height, 200);

  ASSERT_EQ(st->Sectors.size(), 4u);
  EXPECT_EQ(st->Sectors[0].Key, "Center");
  EXPECT_EQ(st->Sectors[0].Name, "Center（中心）");
  EXPECT_EQ(st->Sectors[0].Shape.size(), 4u);  // VisibleHotspot first
  EXPECT_TRUE(st->Sectors[0].Enabled);
  EXPECT_EQ(st->Sectors[0].LabelText, "#L4D_rosetta_look");
  EXPECT_EQ(st->Sectors[1].Key, "North");
  EXPECT_EQ(st->Sectors[1].Shape, (std::vector<keyvalues::RadialPoint>{{0.3, 0}, {0.7, 0}, {0.5, 0.4}}));
  EXPECT_TRUE(st->Sectors[1].Enabled);
  EXPECT_EQ(st->Sectors[2].Key, "East");
  EXPECT_FALSE(st->Sectors[2].Enabled);
  EXPECT_EQ(st->Sectors[3].Key, "South");
  // South has no usable polygon in the sample, so its shape reads back empty rather than failing
  // the read.
  EXPECT_TRUE(st->Sectors[3].Shape.empty());

  ASSERT_EQ(st->Lists.size(), 2u);
  EXPECT_EQ(st->Lists[0].Label, "指令盘 · 生还者 · 存活");
  EXPECT_EQ(st->Lists[0].Sectors[1].Text, "#L4D_rosetta_letsgo");  // from "label"
  // The sample entry at index 2 has neither text nor label, so it reads back as an empty string.
  EXPECT_EQ(st->Lists[0].Sectors[2].Text, "");
  EXPECT_EQ(st->Lists[1].Label, "应答盘 · 特感");
  EXPECT_EQ(st->Theme.DefaultFg, "White");
  EXPECT_EQ(st->Theme.DefaultBg, "0 0 0 128");
  EXPECT_EQ(st->Theme.ArmedBg, "200 80 0 192");
  // A colour that the scheme does not define reads back as empty.
  EXPECT_EQ(st->Theme.DisabledBg, "");
}

TEST(RadialStudio, ApplyLayoutModeWritesTheResAndSchemeOnly) {
  FakeGame g;
  // The two existing entries show that the new package is inserted first while the others keep
  // their order and their spelling, backslash included.
  g.writeAddonList({{"local.vpk", true}, {"workshop\\5.vpk", true}});
  auto msg = radial::applyRadialMenu(g.gamePath, layoutConfig());
  ASSERT_TRUE(msg) << msg.error().message;
  // North, East, South, Center enabled; "west" counts too: it is a configuration, not a direction
  EXPECT_EQ(*msg, "已生成 ovnq-radialmenu.vpk（画布 332×240，5 个方位，布局模式），重启游戏后生效");

  auto files = packageFiles(g.package());
  // There are three files: addoninfo.txt, the res and the scheme. Layout mode never packs
  // radialmenu.txt.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files["addoninfo.txt"],
            "\"AddonInfo\"\r\n{\r\n\t\"addonSteamAppID\"\t\t\"550\"\r\n"
            "\t\"addonTitle\"\t\t\"OVNQ 快捷语音面板\"\r\n"
            "\t\"addonDescription\"\t\"由 Tovanel Quivlet 生成：自定义快捷语音面板的布局与配色。\"\r\n"
            "\t\"addonVersion\"\t\t\"1\"\r\n\t\"addonAuthor\"\t\t\"Tovanel Quivlet\"\r\n}\r\n");
  EXPECT_FALSE(files.count(radial::kRadialTxtPath));

  const std::string& res = files[radial::kRadialResPath];
  // Every newline in the written res must follow a carriage return, so the res keeps CRLF endings
  // on both edited and untouched lines.
  for (size_t i = res.find('\n'); i != std::string::npos; i = res.find('\n', i + 1))
    ASSERT_EQ(res[i - 1], '\r') << "a line ending lost its carriage return at " << i;
  auto root = keyvalues::parseKV(res);
  ASSERT_TRUE(root) << root.error().text();
  // The first top-level child holds the panels, and no panel whose key starts with ovnq in any
  // case may be added to it.
  const keyvalues::kvNode& panels = root->Children[0];
  for (const keyvalues::kvNode& c : panels.Children) EXPECT_FALSE(keyvalues::kvToLower(c.Key).starts_with("ovnq")) << c.Key;
  // Center's requested shape has only two distinct points, so its hotspot must stay as it was in
  // the game file, while its size still changes.
  const keyvalues::kvNode* center = panels.Child("Center");
  // The requested 333×100 became a 332×240 canvas. Half of each side gives the c-166 and c-120
  // offsets.
  EXPECT_EQ(center->ValueOf("xpos"), "c-166");
  EXPECT_EQ(center->ValueOf("ypos"), "c-120");
  EXPECT_EQ(center->ValueOf("wide"), "332");
  EXPECT_EQ(center->ValueOf("tall"), "240");
  EXPECT_EQ(keyvalues::parsePolygon(center->Child("VisibleHotspot")).size(), 4u);  // left as it was
  const keyvalues::kvNode* north = panels.Child("North");
  // The later North entry wins. Its closing point equal to the first is dropped and (1.5, -0.2) is
  // clamped to (1, 0), leaving three points written to both Hotspot and VisibleHotspot.
  std::vector<keyvalues::RadialPoint> northPts = {{0.5, 0.5}, {1, 0}, {0.9, 0.9}};
  EXPECT_EQ(keyvalues::parsePolygon(north->Child("Hotspot")), northPts);
  EXPECT_EQ(keyvalues::parsePolygon(north->Child("VisibleHotspot")), northPts);
  EXPECT_NE(res.find("\t\t\t\"1\"\t\t\"1\t0\"\r\n"), std::string::npos);  // (1.5, -0.2) clamped
  const keyvalues::kvNode* east = panels.Child("East");
  EXPECT_EQ(east->Child("xpos"), nullptr);  // missing keys are not added
  EXPECT_EQ(east->ValueOf("wide"), "332");
  EXPECT_EQ(east->ValueOf("visible"), "0");  // layout mode leaves visibility alone
  EXPECT_NE(res.find("\"visible\"\t\t\"0\"\t\t[$X360]"), std::string::npos);
  // East gains one block and ends with seven children, so the new Hotspot is placed directly
  // before the existing VisibleHotspot rather than at the end.
  ASSERT_EQ(east->Children.size(), 7u);
  EXPECT_EQ(east->Children[5].Key, "Hotspot");  // inserted above VisibleHotspot
  EXPECT_EQ(east->Children[6].Key, "VisibleHotspot");
  const keyvalues::kvNode* south = panels.Child("South");
  // South's VisibleHotspot is a plain string; it is kept, and the new polygon is appended as the
  // block's last child.
  EXPECT_EQ(south->ValueOf("VisibleHotspot"), "legacy");
  EXPECT_EQ(keyvalues::parsePolygon(&south->Children.back()).size(), 3u);

  const std::string& scheme = files[radial::kRadialSchemePath];
  auto s = keyvalues::parseKV(scheme);
  ASSERT_TRUE(s) << s.error().text();
  // BaseSettings holds the foreground colour trimmed, the armed background unchanged because the
  // design left it empty, and the disabled background added because the scheme lacked it.
  const keyvalues::kvNode* base = childPath(*s, {"Scheme", "BaseSettings"});
  EXPECT_EQ(base->ValueOf("Rosetta.DefaultFgColor"), "10 20 30 255");
  EXPECT_EQ(base->ValueOf("Rosetta.ArmedBgColor"), "200 80 0 192");
  EXPECT_EQ(base->ValueOf("Rosetta.DisabledBgColor"), "1 1 1 1");
  EXPECT_EQ(base->ValueOf("Rosetta.DefaultFont"), "DefaultDropShadowBold");
  // Layout mode adds no font entry under Fonts.
  EXPECT_EQ(childPath(*s, {"Scheme", "Fonts", "OVNQ_RadialDefault"}), nullptr);
  // The scheme keeps its LF endings and the [$WIN32] condition on an untouched line. The added
  // disabled colour goes last in BaseSettings, just before the closing brace.
  EXPECT_NE(scheme.find("\t\t\"Rosetta.DefaultBgColor\"\t\"0 0 0 128\"\t[$WIN32]\n"), std::string::npos);
  EXPECT_NE(scheme.find("\t\t\"Rosetta.DisabledBgColor\"\t\t\"1 1 1 1\"\n\t}"), std::string::npos);

  // The add-on list gains the package first, enabled, ahead of the earlier entries.
  EXPECT_EQ(slurp(g.addonList()),
            "\"AddonList\"\n{\n\t\"ovnq-radialmenu.vpk\"\t\t\"1\"\n\t\"local.vpk\"\t\t\"1\"\n"
            "\t\"workshop\\5.vpk\"\t\t\"1\"\n}\n");
  // The game's archive is never written.
  EXPECT_EQ(vpk::readOneVPKFile((g.content / "pak01_dir.vpk").string(), radial::kRadialResPath).value(),
            sampleFiles()[radial::kRadialResPath]);

  // The package is now in effect; applying again from it gives the same bytes. (South's
  // plain "VisibleHotspot" value would get one more block beside it each time, so South is
  // left out of the second design.)
  auto st = radial::getRadialMenuState(g.gamePath);
  ASSERT_TRUE(st);
  // With the package installed, the state is read from it, so the width is the written 332 rather
  // than the game's 300.
  EXPECT_TRUE(st->Installed);
  EXPECT_EQ(st->Width, 332);
  radial::RadialMenuConfig second = layoutConfig();
  std::erase_if(second.Sectors, [](const radial::RadialSectorConfig& s) { return s.Key == "South"; });
  ASSERT_TRUE(radial::applyRadialMenu(g.gamePath, second));
  auto again = packageFiles(g.package());
  EXPECT_EQ(again[radial::kRadialResPath], res);
  EXPECT_EQ(again[radial::kRadialSchemePath], scheme);
}

TEST(RadialStudio, ApplyFullModeEditsTextsAndVisibility) {
  FakeGame g;
  radial::RadialMenuConfig cfg;
  cfg.Width = 640;
  cfg.Height = 480;
  // Only East is enabled, so the message counts one direction. North, disabled, gets both visible
  // and enabled set to 0.
  cfg.Sectors = {{"East", true, {{0.6, 0.4}, {1, 0.4}, {1, 0.6}}}, {"North", false, {}}};
  cfg.Lists = {
      {"orders,survivor,alive",  // list keys match in any case
       {{"North", "  走吧 ", ""}, {"East", "快点", "vocalize PlayerHurryUp2"}, {"Center", "", "x"},
        {"Nowhere", "ignored", "ignored"}}},
      {"No,Such,List", {{"North", "ignored", ""}}},
      {"Orders,Survivor,Alive", {{"Center", "看", ""}}},
  };
  // The list rows test trimming of "  走吧 ", a list key in another case, an unknown sector and an
  // unknown list (both ignored), and two edits of Center.
  auto msg = radial::applyRadialMenu(g.gamePath, cfg);
  ASSERT_TRUE(msg) << msg.error().message;
  EXPECT_EQ(*msg, "已生成 ovnq-radialmenu.vpk（画布 640×480，1 个方位），重启游戏后生效");
  auto files = packageFiles(g.package());
  ASSERT_EQ(files.size(), 4u);  // every file changed

  auto txt = keyvalues::parseKV(files[radial::kRadialTxtPath]);
  ASSERT_TRUE(txt);
  const keyvalues::kvNode* orders = childPath(*txt, {"RadialMenu", "Orders,Survivor,Alive"});
  EXPECT_EQ(orders->Child("North")->ValueOf("label"), "走吧");  // the alternative key is set
  EXPECT_EQ(orders->Child("North")->Child("text"), nullptr);
  EXPECT_EQ(orders->Child("East")->ValueOf("text"), "快点");
  EXPECT_EQ(orders->Child("East")->ValueOf("command"), "vocalize PlayerHurryUp2");
  EXPECT_EQ(orders->Child("Center")->ValueOf("text"), "看");  // the later edit of an entry wins
  // The later Center edit has an empty command, yet x stays, so an empty field does not overwrite
  // an earlier value.
  EXPECT_EQ(orders->Child("Center")->ValueOf("command"), "x");
  // The edited text is appended as the last key of East's block, with LF endings and tab
  // indentation.
  EXPECT_NE(files[radial::kRadialTxtPath].find("\t\t\t\"text\"\t\t\"快点\"\n\t\t}"), std::string::npos);

  auto res = keyvalues::parseKV(files[radial::kRadialResPath]);
  ASSERT_TRUE(res);
  EXPECT_EQ(childPath(*res, {"Resource/UI/RadialMenu.res", "East"})->ValueOf("visible"), "1");
  EXPECT_EQ(childPath(*res, {"Resource/UI/RadialMenu.res", "North"})->ValueOf("visible"), "0");
  EXPECT_EQ(childPath(*res, {"Resource/UI/RadialMenu.res", "North"})->ValueOf("enabled"), "0");

  // A second full apply starts from the package and carries every file over.
  radial::RadialMenuConfig plain;
  ASSERT_TRUE(radial::applyRadialMenu(g.gamePath, plain));
  auto second = packageFiles(g.package());
  ASSERT_EQ(second.size(), 4u);
  // Matching radialmenu.txt byte for byte shows that the empty design wrote no list edits over the
  // installed text.
  EXPECT_EQ(second[radial::kRadialTxtPath], files[radial::kRadialTxtPath]);
}

TEST(RadialStudio, FullModeWithoutChangesPacksOnlyWhatDiffers) {
  std::unordered_map<std::string, std::string> game = sampleFiles();
  // A res file already at the target canvas and a scheme without earlier fonts.
  game[radial::kRadialResPath] =
      "\"R\"\n{\n\t\"radialmenu\" { }\n\t\"Center\"\n\t{\n\t\t\"wide\" \"640\"\n\t}\n}\n";
  game[radial::kRadialSchemePath] = "Scheme { BaseSettings { } }";
  FakeGame g(game);
  radial::RadialMenuConfig cfg;
  // A default design asks for no changes here, so the res, scheme and txt all match the game's
  // copies and none of them is packed.
  ASSERT_TRUE(radial::applyRadialMenu(g.gamePath, cfg));
  auto files = packageFiles(g.package());
  EXPECT_EQ(files.size(), 1u);  // addoninfo.txt only
  EXPECT_TRUE(files.count("addoninfo.txt"));
}

// Each invalid design is rejected before anything is written: no package appears and the add-on
// list stays byte for byte as it was.
TEST(RadialStudio, ValidationFailuresWriteNothing) {
  FakeGame g;
  g.writeAddonList({{"a.vpk", true}});
  const std::string listBefore = slurp(g.addonList());
  struct {
    radial::RadialMenuConfig cfg;
    std::string want;
  } cases[3];
  // A line break in a text is refused, and the message names the sector and the field.
  cases[0].cfg.Lists = {{"Orders,Survivor,Alive", {{"North", "第一行\n第二行", ""}}}};
  cases[0].want = "North（北） 文案：不能包含换行、引号或大括号";
  // 201 characters is one past the 200 limit named in the message.
  cases[1].cfg.Lists = {{"Orders,Survivor,Alive", {{"East", "", std::string(201, 'c')}}}};
  cases[1].want = "East（东） 命令：内容过长（最多 200 个字符）";
  cases[2].cfg.LayoutOnly = true;
  // Theme colours are checked in layout mode as well, and braces are refused as they are in texts.
  cases[2].cfg.Theme.LineColor = "{1 2 3}";
  cases[2].want = "配色 Rosetta.LineColor：不能包含换行、引号或大括号";
  for (auto& c : cases) {
    auto r = radial::applyRadialMenu(g.gamePath, c.cfg);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
    EXPECT_FALSE(fs::exists(g.package()));
    EXPECT_EQ(slurp(g.addonList()), listBefore);
  }
}

TEST(RadialStudio, EnabledAddonsOverrideInLoadOrder) {
  FakeGame g;
  auto resWide = [](int w) {
    return "\"R\" { \"radialmenu\" { } \"Center\" { \"wide\" \"" + std::to_string(w) + "\" } }";
  };
  // off.vpk is disabled in the list, so its width of 999 must never win.
  g.addAddon("off.vpk", {{radial::kRadialResPath, resWide(999)}});
  // first.vpk's empty radialmenu.txt counts as absent, so the lists fall back to the game's two.
  g.addAddon("workshop/first.vpk", {{radial::kRadialResPath, resWide(700)}, {radial::kRadialTxtPath, ""}});
  g.addAddon("second.vpk", {{radial::kRadialResPath, resWide(800)},
                            {radial::kRadialSchemePath, "S { B { Rosetta.DefaultFgColor \"9 9 9 9\" } }"}});
  // missing.vpk is enabled but has no file and is skipped without error. The backslash entry names
  // the add-on written under workshop/.
  g.writeAddonList({{"off.vpk", false},
                    {"missing.vpk", true},
                    {"workshop\\first.vpk", true},
                    {"second.vpk", true}});
  auto st = radial::getRadialMenuState(g.gamePath);
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(st->Width, 700);              // the first enabled package that has the file
  EXPECT_EQ(st->Theme.DefaultFg, "9 9 9 9");  // the scheme only the second one has
  EXPECT_EQ(st->Lists.size(), 2u);        // an empty file counts as absent: the game's

  // The default layout takes no add-on into account and reports the game archive's 300 and White.
  auto defaults = radial::getRadialMenuDefaultLayout(g.gamePath);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->Width, 300);
  EXPECT_EQ(defaults->Theme.DefaultFg, "White");

  // Layout mode builds on the files in effect.
  radial::RadialMenuConfig cfg;
  cfg.LayoutOnly = true;
  // A default layout-mode design rewrites the width of the res in effect, first.vpk's 700, to 640
  // and keeps that file's single-line formatting.
  ASSERT_TRUE(radial::applyRadialMenu(g.gamePath, cfg));
  auto res = vpk::readOneVPKFile(g.package().string(), radial::kRadialResPath);
  ASSERT_TRUE(res);
  EXPECT_EQ(*res, "\"R\" { \"radialmenu\" { } \"Center\" { \"wide\" \"640\" } }");
  // The new package goes first, ahead even of the disabled entry.
  EXPECT_TRUE(slurp(g.addonList()).starts_with("\"AddonList\"\n{\n\t\"ovnq-radialmenu.vpk\"\t\t\"1\"\n\t\"off.vpk\""));
}

TEST(RadialStudio, RemoveDeletesThePackageAndItsLine) {
  FakeGame g;
  g.writeAddonList({{"a.vpk", true}});
  // Before any apply there is nothing to remove, and removal still succeeds with a notice.
  EXPECT_EQ(radial::removeRadialMenu(g.gamePath).value(), "未发现由本工具生成的快捷语音面板 addon");
  ASSERT_TRUE(radial::applyRadialMenu(g.gamePath, layoutConfig()));
  ASSERT_TRUE(fs::exists(g.package()));
  EXPECT_EQ(radial::removeRadialMenu(g.gamePath).value(), "已移除快捷语音面板 addon，重启游戏后不再覆盖轮盘资源");
  EXPECT_FALSE(fs::exists(g.package()));
  // Removal takes only the package's line out of the list and leaves the other entries as they
  // were.
  EXPECT_EQ(slurp(g.addonList()), "\"AddonList\"\n{\n\t\"a.vpk\"\t\t\"1\"\n}\n");
  // A second removal is again a successful no-op.
  EXPECT_EQ(radial::removeRadialMenu(g.gamePath).value(), "未发现由本工具生成的快捷语音面板 addon");
}

TEST(RadialStudio, Failures) {
  {
    FakeGame g;
    // Without pak01_dir.vpk, reading, applying and removing all fail with the same message, which
    // names the missing path.
    fs::remove(g.content / "pak01_dir.vpk");
    std::string want = "未找到游戏数据文件：" + (g.content / "pak01_dir.vpk").string();
    EXPECT_EQ(radial::getRadialMenuState(g.gamePath).error().message, want);
    EXPECT_EQ(radial::applyRadialMenu(g.gamePath, {}).error().message, want);
    EXPECT_EQ(radial::removeRadialMenu(g.gamePath).error().message, want);
  }
  // An empty game path is refused before any file is looked at.
  EXPECT_EQ(radial::getRadialMenuState("").error().message, "未配置游戏路径");

  // An empty stateErr means reading still succeeds and only apply fails. An empty applyErr means
  // apply fails with the same message as reading.
  struct {
    const char* name;
    std::string res;
    std::string stateErr;
    std::string applyErr;
  } cases[] = {
      {"unparsable", "\"R\" {\n \"a\" \"b",
       "解析 radialmenu.res 失败：解析失败（偏移 12）：引号未闭合", ""},
      {"no_panel_root", "\"A\" { } \"B\" { }", "radialmenu.res 结构异常：找不到面板根节点", ""},
      {"no_radialmenu_panel", "\"R\" { \"Center\" { \"wide\" \"10\" } }", "",
       "radialmenu.res 结构异常：找不到 radialmenu 根面板"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = sampleFiles();
    files[radial::kRadialResPath] = c.res;
    FakeGame g(files);
    auto st = radial::getRadialMenuState(g.gamePath);
    if (c.stateErr.empty()) {
      EXPECT_TRUE(st);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.stateErr);
    }
    auto ap = radial::applyRadialMenu(g.gamePath, {});
    ASSERT_FALSE(ap);
    EXPECT_EQ(ap.error().message, c.applyErr.empty() ? c.stateErr : c.applyErr);
    // No failing case may leave a package behind.
    EXPECT_FALSE(fs::exists(g.package()));
  }

  auto files = sampleFiles();
  // Without radialmenu.txt, reading reports a resource read failure while apply names the txt
  // file. Only the message prefixes are checked.
  files.erase(radial::kRadialTxtPath);
  FakeGame g(files);
  auto st = radial::getRadialMenuState(g.gamePath);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("读取轮盘资源失败：")) << st.error().message;
  auto ap = radial::applyRadialMenu(g.gamePath, {});
  ASSERT_FALSE(ap);
  EXPECT_TRUE(ap.error().message.starts_with("读取 radialmenu.txt 失败：")) << ap.error().message;
}

}  // namespace
}  // namespace quivlet
