// Which tray hosts get a D-Bus menu, under each setting, and the entries of that menu.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/tray_host.h"
#include "util/settings.h"

namespace quivlet {
namespace {

// Parsing ignores case and surrounding spaces. Any other text, the empty string included, gives
// Auto.
TEST(TrayMenuSetting, ParsesTheThreeModesAndFallsBackToAuto) {
  struct Case {
    const char* text;
    util::TrayMenuMode mode;
  };
  for (const Case& c : std::vector<Case>{{"auto", util::TrayMenuMode::Auto},
                                         {"own", util::TrayMenuMode::Own},
                                         {"dbus", util::TrayMenuMode::DBus},
                                         {"  DBus ", util::TrayMenuMode::DBus},
                                         {"OWN", util::TrayMenuMode::Own},
                                         {"", util::TrayMenuMode::Auto},
                                         {"d-bus", util::TrayMenuMode::Auto},
                                         {"owner", util::TrayMenuMode::Auto}}) {
    EXPECT_EQ(util::parse_tray_menu_mode(c.text), c.mode) << "'" << c.text << "'";
  }
  ::setenv("QUIVLET_TRAY_MENU", "dbus", 1);
  // tray_menu_mode reads QUIVLET_TRAY_MENU, and falls back to Auto when it is unset.
  EXPECT_EQ(util::tray_menu_mode(), util::TrayMenuMode::DBus);
  ::unsetenv("QUIVLET_TRAY_MENU");
  EXPECT_EQ(util::tray_menu_mode(), util::TrayMenuMode::Auto);
}

// In Auto, a placeable host gets a D-Bus menu only when its process name is exactly gnome-shell,
// indicator-appli or ayatana-indicat; "gnome" and "gnome-shell-x" do not match. A host where the
// popup cannot be placed gets one whatever its name. Own never exports a menu and DBus always
// does.
TEST(TrayHost, DBusMenuByHostProcessSettingAndPlacement) {
  struct Case {
    util::TrayMenuMode mode;
    const char* process;
    bool placeable;
    bool dbus;
  };
  using M = util::TrayMenuMode;
  for (const Case& c : std::vector<Case>{
           // Automatic: only hosts that never call ContextMenu get one...
           {M::Auto, "gnome-shell", true, true},
           {M::Auto, "indicator-appli", true, true},  // indicator-application-service, as /proc cuts it
           {M::Auto, "ayatana-indicat", true, true},
           {M::Auto, "plasmashell", true, false},
           {M::Auto, "waybar", true, false},
           {M::Auto, "xfce4-panel", true, false},
           {M::Auto, "", true, false},  // unknown owner: our menu through ContextMenu
           {M::Auto, "gnome-shell-x", true, false},
           {M::Auto, "gnome", true, false},
           // ...or every host where our popup cannot be placed (Wayland without layer shell).
           {M::Auto, "plasmashell", false, true},
           {M::Auto, "", false, true},
           // The setting overrides the recognition either way.
           {M::Own, "gnome-shell", true, false},
           {M::Own, "plasmashell", false, false},
           {M::DBus, "plasmashell", true, true},
           {M::DBus, "", true, true},
       }) {
    EXPECT_EQ(shell::trayExportsDBusMenu(c.mode, c.process, c.placeable), c.dbus)
        << static_cast<int>(c.mode) << " '" << c.process << "' placeable=" << c.placeable;
  }
}

// Renders entries as compact strings, with children nested in brackets, so a whole menu compares
// in one assertion.
std::vector<std::string> shape(const std::vector<shell::TrayMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    std::string s = e.separator ? "---" : e.id + ":" + e.label;
    if (!e.enabled) s += " (off)";
    if (e.active) s += " *";
    if (!e.children.empty()) {
      s += " [";
      for (const auto& c : shape(e.children)) s += c + ";";
      s += "]";
    }
    out.push_back(s);
  }
  return out;
}

TEST(TrayHost, MenuEntriesShowFirstQuitLastLikeOurOwnMenu) {
  shell::TrayMenuState empty;
  // A state that is not ready gives only show, a separator and quit.
  EXPECT_EQ(shape(shell::trayMenuEntries(empty)),
            (std::vector<std::string>{"show:显示主窗口", "---", "quit:退出"}));

  shell::TrayMenuState state;
  state.Ready = true;
  state.Items = {
      {"/maps", "地图", false, true, {}},
      {"/tools", "工具", false, true, {{"/tools/vpk", "VPK 工具", true, true, {}}}},
      {"/", "主页", false, false, {}},
  };
  // Items sit between separators after show and before quit, and "/" gets a group of its own. A
  // disabled entry is marked (off) and an active child is marked *.
  EXPECT_EQ(shape(shell::trayMenuEntries(state)),
            (std::vector<std::string>{"show:显示主窗口", "---", "/maps:地图",
                                      "/tools:工具 [/tools/vpk:VPK 工具 *;]", "---",
                                      "/:主页 (off)", "---", "quit:退出"}));
}

TEST(TrayHost, UnderscoresAreNotMnemonics) {
  // Each underscore is doubled so the menu host shows it as written instead of reading it as a
  // mnemonic. Labels without underscores, and the empty label, pass through unchanged.
  EXPECT_EQ(shell::dbusMenuLabel("my_maps_"), "my__maps__");
  EXPECT_EQ(shell::dbusMenuLabel("地图"), "地图");
  EXPECT_EQ(shell::dbusMenuLabel(""), "");
}

}  // namespace
}  // namespace quivlet
