// The tray menu exported over D-Bus (com.canonical.dbusmenu, through libdbusmenu-glib) for
// hosts that never call ContextMenu (shell/tray_host.h). It has the entries of the
// program's own menu and is rebuilt from the newest synced state; the host receives a
// LayoutUpdated signal each time. A click ("clicked" event) on an entry calls on_choose
// with its id ("show", "quit" or an item's id), as a choice in the program's own menu does.
//
// The server lives on the process's shared session-bus connection, the same one that owns
// the icon's bus name, so hosts find the menu at the item's name and `path()`.
#pragma once

#include <functional>
#include <string>

#include "shell/tray_menu_state.h"

typedef struct _DbusmenuServer DbusmenuServer;

namespace quivlet::shell {

inline constexpr char kTrayDBusMenuPath[] = "/org/tovanel/quivlet/TrayMenu";

class TrayDBusMenu {
 public:
  using Choose = std::function<void(const std::string& id)>;

  explicit TrayDBusMenu(Choose on_choose);
  ~TrayDBusMenu();
  TrayDBusMenu(const TrayDBusMenu&) = delete;
  TrayDBusMenu& operator=(const TrayDBusMenu&) = delete;

  const char* path() const { return kTrayDBusMenuPath; }
  // Replaces the whole menu (UI thread).
  void update(const TrayMenuState& state);

 private:
  DbusmenuServer* server_ = nullptr;
  Choose on_choose_;
};

}  // namespace quivlet::shell
