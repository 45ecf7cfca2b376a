// The tray controller of the GTK shell: hides the main window to a notification-area
// icon, restores it, refers the window manager's close to the interface, opens the
// program's own menu from the icon, and frees the web view's memory while hidden.
//
// The icon is a StatusNotifierItem wherever a watcher runs (with a D-Bus menu as well for
// hosts that never ask for the program's own, shell/tray_host.h), else on X11 an XEmbed
// icon in a classic system tray.
//
// States: visible (no icon) → hidden (icon registered; media paused; heap trimmed; after
// the grace period the web process ended) → visible again by the icon's left click, the
// menu, a second launch or a notification click; closed when the main window is gone.
// Where no tray exists at all, hiding minimises instead, so the window stays reachable.
// Everything here runs on the UI thread except the post_* calls and the atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/gtk/tray_dbusmenu.h"
#include "shell/gtk/tray_sni.h"
#include "shell/gtk/tray_xembed.h"
#include "shell/gtk/web_memory.h"
#include "shell/tray.h"

namespace quivlet::shell {

class GtkShell;
class TrayMenu;

// Seconds a hidden window waits for a vanished tray host to come back before it is shown
// again (an icon-less hidden window would be unreachable).
inline constexpr int kTrayHostReturnSeconds = 5;

class GtkTrayController final : public TrayControl {
 public:
  // Null when the main window is not there yet.
  static std::unique_ptr<GtkTrayController> create(GtkShell& shell, TrayHooks hooks);
  ~GtkTrayController() override;

  bool closed() const override { return closed_.load(); }
  void post_hide() override;
  void post_close_menu() override;  // also rebuilds an exported D-Bus menu
  void set_allow_close() override { allow_close_ = true; }
  void post_restore() override;

  // UI thread.
  bool hide_to_tray();  // false: no tray to hide to
  void restore();
  void close();
  void show_menu(int x, int y);
  void close_menu();
  void choose(const std::string& id);  // a menu row was activated
  bool hidden() const { return hidden_.load(); }

 private:
  GtkTrayController(GtkShell& shell, TrayHooks hooks);
  bool close_hook();  // true: cancel the window manager's close
  void on_paused(uint64_t generation, const std::string& error);
  void on_host_changed(bool present);
  bool show_icon();
  void hide_icon();
  bool host_present();

  enum class Host { None, Sni, XEmbed };

  GtkShell& shell_;
  TrayHooks hooks_;
  std::unique_ptr<SniItem> sni_;
  std::unique_ptr<WebMemory> memory_;
  std::unique_ptr<TrayMenu> menu_;
  std::unique_ptr<TrayDBusMenu> dbus_menu_;  // while a session bus exists and the setting allows
  std::unique_ptr<XEmbedIcon> xembed_;       // made on first use
  GdkPixbuf* icon_ = nullptr;
  Host host_ = Host::None;
  std::atomic<bool> hidden_{false}, closed_{false}, allow_close_{false};
  std::atomic<uint64_t> generation_{0};
  unsigned host_timer_ = 0;
  unsigned long destroy_handler_ = 0;
};

}  // namespace quivlet::shell
