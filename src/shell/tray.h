// The tray controller as the core sees it: the notification-area icon that exists only
// while the main window is hidden, hide and restore, and the close hook. The GTK shell
// makes the real one (shell/gtk/tray_controller.h); headless mode has none, and then
// CloseToTray quits and second launches show the window through the shell.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/tray_menu_state.h"

namespace quivlet::shell {

// What the controller calls back into the core with. Called on the UI thread.
struct TrayHooks {
  std::function<void()> on_request_close;  // emits "window:request-close"
  std::function<void(const std::string& id)> on_action;  // emits "window:tray-action"
  std::function<void()> on_quit;                          // QuitApp
  // The latest synced menu (never null; an empty state before the first sync).
  std::function<std::shared_ptr<const TrayMenuState>()> menu_state;
};

class TrayControl {
 public:
  virtual ~TrayControl() = default;

  // The controller was torn down (the main window is gone).
  virtual bool closed() const = 0;
  // Hides the window to the tray on the UI thread and returns at once. Where no tray
  // exists at all the window is minimised instead, so it is never unreachable.
  virtual void post_hide() = 0;
  // The synced menu changed: closes the tray menu if one is open (its next opening uses
  // the newest state) and rebuilds the menu exported over D-Bus, if any.
  virtual void post_close_menu() = 0;
  // The next close of the main window is a real close.
  virtual void set_allow_close() = 0;
  // Brings the window back from the tray, from minimised or from behind other windows
  // and gives it the focus (second launch, notification click).
  virtual void post_restore() = 0;
};

}  // namespace quivlet::shell
