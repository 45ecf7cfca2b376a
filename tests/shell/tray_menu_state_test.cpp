// What the interface sends with SyncTrayMenu: sanitising, colours, the font choice and
// the JSON keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/tray_menu_state.h"

namespace quivlet {
namespace {

// Builds a test item whose label is derived from its id ("/maps" gives "label /maps") and whose
// two flags are fixed as false then true, so each test varies only ids and children.
shell::TrayMenuItem item(std::string id, std::vector<shell::TrayMenuItem> children = {}) {
  return shell::TrayMenuItem{id, "label " + id, false, true, std::move(children)};
}

// Reduces one level to its ids in order, so a whole level can be compared with a single EXPECT_EQ.
std::vector<std::string> ids(const std::vector<shell::TrayMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.ID);
  return out;
}

TEST(TrayMenuItems, NotReadyShowsNothing) {
  // With the ready flag false, cloneTrayMenuItems returns nothing, even for ids that would be
  // allowed at the top level.
  EXPECT_TRUE(shell::cloneTrayMenuItems({item("/maps"), item("/settings")}, false).empty());
}

TEST(TrayMenuItems, KeepsAllowedIdsOncePerLevelInOrder) {
  // Seven inputs leave three. "/evil" and the script-scheme id are not allowed. The second "/maps"
  // repeats an id already kept at the same level. "/tools/fonts" is a tool page at level 0. The
  // survivors keep their input order.
  auto kept = shell::cloneTrayMenuItems(
      {item("/maps"), item("/evil"), item("/maps"), item("launch"), item("/tools/fonts"),
       item("javascript:alert(1)"), item("/")},
      true);
  // A tool page is allowed only below the top level.
  EXPECT_EQ(ids(kept), (std::vector<std::string>{"/maps", "launch", "/"}));
}

TEST(TrayMenuItems, ToolPagesBelowTopLevelAndTheirNames) {
  struct Case {
    std::string id;
    bool allowed;
  };
  // Each refused id differs from "/tools/fonts" in one feature: an empty name, a further slash, a
  // query, a fragment, a space, a backslash, a tab, a newline, or no slash after "/tools".
  for (const Case& c : std::vector<Case>{{"/tools/fonts", true},
                                         {"/tools/", false},
                                         {"/tools/a/b", false},
                                         {"/tools/a?x=1", false},
                                         {"/tools/a#x", false},
                                         {"/tools/a b", false},
                                         {"/tools/a\\b", false},
                                         {"/tools/a\tb", false},
                                         {"/tools/a\nb", false},
                                         {"/toolsx", false}}) {
    // The second argument is the nesting level. At level 1 only a single plain name after
    // "/tools/" passes, while every case is refused at level 0.
    EXPECT_EQ(shell::trayMenuIDAllowed(c.id, 1), c.allowed) << c.id;
    EXPECT_FALSE(shell::trayMenuIDAllowed(c.id, 0)) << c.id;
  }
  // Duplicate removal also applies inside children, so the two identical "/tools/fonts" children
  // collapse to one.
  auto kept = shell::cloneTrayMenuItems({item("/tools", {item("/tools/fonts"), item("/tools/fonts")})}, true);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ids(kept[0].Children), std::vector<std::string>{"/tools/fonts"});
  // A tool page takes the glyph of its "/tools" parent entry. The "/maps" glyph is checked against
  // a fixed code point.
  EXPECT_EQ(shell::trayMenuGlyph("/tools/fonts"), shell::trayMenuGlyph("/tools"));
  EXPECT_EQ(shell::trayMenuGlyph("/maps"), U'\uE707');
}

TEST(TrayMenuItems, SixtyFourPerLevelAndFourLevelsDeep) {
  std::vector<shell::TrayMenuItem> tools;
  // 70 children, six more than the per-level limit.
  for (int i = 0; i < 70; ++i) tools.push_back(item("/tools/t" + std::to_string(i)));
  auto kept = shell::cloneTrayMenuItems({item("/tools", tools)}, true);
  // Excess items are cut from the end, so t0 through t63 remain in input order.
  ASSERT_EQ(kept[0].Children.size(), 64u);
  EXPECT_EQ(kept[0].Children.back().ID, "/tools/t63");

  // "/maps" nested five levels: the fifth level is cut.
  shell::TrayMenuItem deep = item("/maps");
  // Each pass wraps the previous item as the only child of a new "/maps". Four passes give five
  // levels. Repeating the id is allowed because duplicates are only removed within one level.
  for (int i = 0; i < 4; ++i) deep = item("/maps", {deep});
  auto d = shell::cloneTrayMenuItems({deep}, true);
  int levels = 0;
  // Counts levels by following the first child down until a list is empty. The cut leaves the
  // fourth level's children empty, so the count stops at 4.
  for (const std::vector<shell::TrayMenuItem>* l = &d; !l->empty(); l = &(*l)[0].Children) ++levels;
  EXPECT_EQ(levels, 4);
}

TEST(TrayMenuColours, ParsesHexAndRgbElseDefault) {
  struct Case {
    const char* text;
    shell::TrayColor want;
  };
  // Hex must be '#' followed by exactly six hex digits in either case, with surrounding spaces
  // trimmed. rgb() in any case needs three components, each 0 to 255. Every other text, including
  // a colour name or an empty string, yields the supplied default 0x123456.
  for (const Case& c : std::vector<Case>{{"#1a2B3c", 0x1A2B3C},
                                         {"  #FFFFFF ", 0xFFFFFF},
                                         {"rgb(1, 2, 3)", 0x010203},
                                         {"RGB(255, 0, 128)", 0xFF0080},
                                         {"rgb(256, 0, 0)", 0x123456},
                                         {"rgb(1,2)", 0x123456},
                                         {"#12345", 0x123456},
                                         {"#12345g", 0x123456},
                                         {"red", 0x123456},
                                         {"", 0x123456}})
    EXPECT_EQ(shell::trayMenuColor(c.text, 0x123456), c.want) << c.text;
  shell::TrayMenuTheme theme;
  // Only Accent is set. The other palette entries fall back to built-in defaults, as the surface
  // and danger checks show.
  theme.Accent = "#ff0000";
  shell::TrayMenuPalette p = shell::trayMenuPalette(theme);
  EXPECT_EQ(p.accent, 0xFF0000u);
  EXPECT_EQ(p.surface, 0xFFFFFFu);
  EXPECT_EQ(p.danger, 0xDC3545u);
}

TEST(TrayMenuFont, FirstKnownFamilyAsWrittenElseYaHeiUI) {
  // The list is scanned in order and quotes are stripped. Families the function does not
  // recognise, such as "Inter" or "system-ui", are skipped. The first recognised family is
  // returned in its original capitalisation, as the upper-case name in the next line shows.
  EXPECT_EQ(shell::trayMenuFontFamily("\"Inter\", 'Segoe UI', Arial, sans-serif"), "Segoe UI");
  EXPECT_EQ(shell::trayMenuFontFamily("system-ui, MICROSOFT YAHEI"), "MICROSOFT YAHEI");
  // With no recognised family, or an empty list, the fixed fallback family is returned.
  EXPECT_EQ(shell::trayMenuFontFamily("Inter, sans-serif"), "Microsoft YaHei UI");
  EXPECT_EQ(shell::trayMenuFontFamily(""), "Microsoft YaHei UI");
}

TEST(TrayMenuJson, KeysAndEmptyChildrenLeftOut) {
  // The JSON keys are ready, theme (with accentText and fontFamily) and items, each item carrying
  // id, label, active, enabled and children.
  auto state = nlohmann::json::parse(R"({"ready": true, "theme": {"accentText": "#fff",
    "fontFamily": "Arial"}, "items": [{"id": "/tools", "label": "工具", "active": true,
    "enabled": true, "children": [{"id": "/tools/fonts", "label": "字体"}]}]})")
                   .get<shell::TrayMenuState>();
  EXPECT_TRUE(state.Ready);
  EXPECT_EQ(state.Theme.AccentText, "#fff");
  ASSERT_EQ(state.Items.size(), 1u);
  EXPECT_TRUE(state.Items[0].Active);
  // The child JSON has no "enabled" key, so the flag reads as false: a missing flag defaults to
  // false, not true.
  EXPECT_FALSE(state.Items[0].Children[0].Enabled);
  // Serialising an item with no children omits the "children" key rather than writing an empty
  // array. Non-ASCII labels come back unchanged.
  nlohmann::json back = state.Items[0].Children[0];
  EXPECT_FALSE(back.contains("children"));
  EXPECT_EQ(back["label"], "字体");
}

}  // namespace
}  // namespace quivlet
