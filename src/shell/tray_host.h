// What a tray host gets from the icon, decided without a display.
//
// Hosts differ in how they open an item's menu: KDE Plasma and waybar call ContextMenu(x, y)
// on an item that exports no menu, and the program then draws its own; GNOME Shell's
// AppIndicator extension and the indicator-application services of Unity, MATE and Xfce
// never call it and show only a menu exported over D-Bus (com.canonical.dbusmenu). The host
// is recognised by the process name of the StatusNotifierWatcher's owner (as /proc/<pid>/comm
// gives it: at most 15 bytes). The D-Bus menu has the same entries as the program's own:
// "显示主窗口" first, the synced items (a separator before "/"), "退出" last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/tray_menu_state.h"
#include "util/settings.h"

namespace quivlet::shell {

// The watcher's owner is a host that never calls ContextMenu.
bool trayHostNeedsDBusMenu(std::string_view watcherProcess);

// Whether the icon also exports a D-Bus menu. `ownMenuPlaceable` is false where the
// program's popup cannot be placed (native Wayland without the layer-shell protocol): the
// host's D-Bus menu is then the only menu that works.
bool trayExportsDBusMenu(util::TrayMenuMode mode, std::string_view watcherProcess, bool ownMenuPlaceable);

// One entry of the exported menu.
struct TrayMenuEntry {
  std::string id;  // "show", "quit", an item's id; empty for a separator
  std::string label;
  bool enabled = true, active = false, separator = false;
  std::vector<TrayMenuEntry> children;
};

// The entries of the menu for a (sanitised) state, in the order the program's own menu
// shows them.
std::vector<TrayMenuEntry> trayMenuEntries(const TrayMenuState& state);

// A label as D-Bus menus take it: an underscore marks a mnemonic there, so a literal one
// is doubled.
std::string dbusMenuLabel(std::string_view label);

}  // namespace quivlet::shell
