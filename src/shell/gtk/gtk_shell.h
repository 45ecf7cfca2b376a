// The desktop shell: a GTK3 window with a WebKitGTK view of the loopback origin.
//
// The page reaches the window through the script message handler "quivlet"
// (window.webkit.messageHandlers.quivlet.postMessage(text)), with these texts:
//   "show" "hide" "minimise" "quit" "drag"   window operations ("drag" moves the window
//                                           with the mouse button that is down)
//   "open-url:<address>"                     opens the address in the system browser
// Runtime ready (each finished page load) and dropped files are reported through the
// callbacks below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

// GTK's own types, named here without including GTK (the core includes this header).
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quivlet::shell {

struct GtkShellConfig {
  std::string start_url;
  std::string title = "Tovanel Quivlet";
  int width = 1200, height = 800, min_width = 900, min_height = 600;
  std::string data_dir;   // WebKit's website data (local storage, cookies of the origin)
  std::string cache_dir;  // WebKit's caches
  std::string icon_svg;   // the program icon (SVG bytes) for the window and task switcher
  std::function<void()> on_ready;                                     // runtime ready
  std::function<void(const std::vector<std::string>&)> on_file_drop;  // never empty
  std::function<void()> on_quit_requested;  // SIGINT/SIGTERM or the window manager's close
};

class GtkShell : public Shell {
 public:
  // False when GTK cannot open a display.
  static bool available(int* argc, char*** argv);

  explicit GtkShell(GtkShellConfig config);
  ~GtkShell() override;

  // Creates the hidden window and runs the main loop until quit().
  int run();

  Result<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
  Result<std::vector<std::string>> open_files(const std::string& title,
                                              const std::vector<FileFilter>& filters) override;
  Result<std::string> open_directory(const std::string& title) override;
  void show_window() override;
  void hide_window() override;
  void minimise_window() override;
  void present_window() override;
  void quit() override;
  void invoke_sync(const std::function<void()>& fn) override;
  TrayControl* init_tray(TrayHooks hooks) override;
  void refresh_window_shape() override;
  NotificationSurface* create_notification_surface() override;

  // For the shell's own parts (tray, menu, notification window), on the UI thread.
  GtkWidget* main_window() const;
  WebKitWebView* main_view() const;
  const GtkShellConfig& config() const;
  // Runs fn on the UI thread later (at once when already there).
  void post(std::function<void()> fn);
  // Asked on the window manager's close: true cancels the close.
  void set_close_hook(std::function<bool()> cancel_close);
  // While it answers true, nothing shows the main window (it is hidden to the tray).
  void set_show_guard(std::function<bool()> blocked);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<TrayControl> tray_;
  std::unique_ptr<NotificationSurface> notification_;
};

}  // namespace quivlet::shell
