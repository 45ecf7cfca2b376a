// What the core asks of the desktop shell (the GTK window in a desktop session; absent
// in headless mode). Implementations live in shell/gtk; the core never includes GTK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/notification_host.h"
#include "shell/tray.h"
#include "util/error.h"

namespace quivlet::shell {

// A dialog filter: display name and a semicolon-separated pattern list ("*.ttf;*.otf").
struct FileFilter {
  std::string name;
  std::string patterns;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Dialogs owned by the main window. Cancel gives an empty result, not an error.
  virtual Result<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::vector<std::string>> open_files(const std::string& title,
                                                      const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::string> open_directory(const std::string& title) = 0;

  virtual void show_window() = 0;
  virtual void hide_window() = 0;
  virtual void minimise_window() = 0;
  // Restores from minimised or hidden state and brings the window to the front.
  virtual void present_window() = 0;
  // Ends the main loop; the shutdown hook runs after it.
  virtual void quit() = 0;
  // Runs fn on the UI thread and waits for it.
  virtual void invoke_sync(const std::function<void()>& fn) = 0;

  // The tray controller, made once the interface is ready; null where the shell has no
  // window (headless) or the tray could not be set up. The shell owns it.
  virtual TrayControl* init_tray(TrayHooks) { return nullptr; }
  // Re-applies the main window's rounded corners (after the page resized).
  virtual void refresh_window_shape() {}
  // The desktop notification window, made hidden on first use; null without a window.
  // The shell owns it.
  virtual NotificationSurface* create_notification_surface() { return nullptr; }
};

}  // namespace quivlet::shell
