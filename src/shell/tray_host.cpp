/*
 * Turns the synced tray state into the entry tree a D-Bus menu exports, and decides whether to
 * export one. trayMenuEntries frames the synced items between a fixed "show" entry and a fixed
 * "quit" entry, and entry_of copies each item's subtree recursively.
 */
#include "shell/tray_host.h"

namespace quivlet::shell {

namespace {

TrayMenuEntry entry_of(const TrayMenuItem& item) {
  // The entry takes enabled before active, the reverse of the item's field order.
  TrayMenuEntry e{item.ID, item.Label, item.Enabled, item.Active, false, {}};
  for (const auto& child : item.Children) e.children.push_back(entry_of(child));
  return e;
}

TrayMenuEntry separator() { return TrayMenuEntry{"", "", true, false, true, {}}; }

}  // namespace

bool trayHostNeedsDBusMenu(std::string_view process) {
  // Names as the kernel keeps them (cut to 15 bytes): GNOME Shell's AppIndicator extension
  // runs inside the shell; "indicator-appli…" and "ayatana-indicat…" are the
  // indicator-application services.
  return process == "gnome-shell" || process == "indicator-appli" ||
         process.starts_with("indicator-application") || process == "ayatana-indicat" ||
         process.starts_with("ayatana-indicator-application");
}

bool trayExportsDBusMenu(util::TrayMenuMode mode, std::string_view process, bool ownMenuPlaceable) {
  switch (mode) {
    case util::TrayMenuMode::Own: return false;
    case util::TrayMenuMode::DBus: return true;
    case util::TrayMenuMode::Auto: break;
  }
  // Auto exports the D-Bus menu when the program's own popup cannot be placed or the host never
  // calls ContextMenu.
  return !ownMenuPlaceable || trayHostNeedsDBusMenu(process);
}

std::vector<TrayMenuEntry> trayMenuEntries(const TrayMenuState& state) {
  std::vector<TrayMenuEntry> out;
  out.push_back(TrayMenuEntry{"show", "显示主窗口", true, false, false, {}});
  // With no synced items the menu holds only "show", one separator and "quit".
  if (!state.Items.empty()) {
    out.push_back(separator());
    for (const auto& item : state.Items) {
      if (item.ID == "/") out.push_back(separator());
      out.push_back(entry_of(item));
    }
  }
  out.push_back(separator());
  out.push_back(TrayMenuEntry{"quit", "退出", true, false, false, {}});
  return out;
}

std::string dbusMenuLabel(std::string_view label) {
  std::string out;
  for (char c : label) {
    // Each underscore is written twice, so "a_b" becomes "a__b" and shows a literal underscore
    // rather than a mnemonic.
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

}  // namespace quivlet::shell
