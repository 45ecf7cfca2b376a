/*
 * Controls the main window's life beside the tray: hides it to a StatusNotifierItem or XEmbed
 * icon, restores it, intercepts the window manager's close, opens the own menu and dispatches menu
 * choices. generation_ is bumped on every hide, restore and close, so asynchronous media-pause
 * callbacks can tell whether they are stale. The post_* methods hop to the UI thread through the
 * shell; the other methods expect to run there already, and closed_ makes every entry point a
 * no-op once the controller is closed.
 */
#include "shell/gtk/tray_controller.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/layer_surface.h"
#include "shell/gtk/tray_menu.h"
#include "shell/tray_host.h"
#include "util/log.h"
#include "util/settings.h"

namespace quivlet::shell {

namespace {

void run_on_ui(GtkShell& shell, std::function<void()> fn) { shell.post(std::move(fn)); }

// Runs fn on the UI thread after the current handler has returned.
void defer(std::function<void()> fn) {
  // G_SOURCE_REMOVE makes the task run once; the destroy notify then deletes the heap-allocated
  // function.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      +[](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace

std::unique_ptr<GtkTrayController> GtkTrayController::create(GtkShell& shell, TrayHooks hooks) {
  if (!shell.main_window() || !gtk_widget_get_realized(shell.main_window())) {
    util::logf("[tray] disabled: main window unavailable");
    return nullptr;
  }
  return std::unique_ptr<GtkTrayController>(new GtkTrayController(shell, std::move(hooks)));
}

GtkTrayController::GtkTrayController(GtkShell& shell, TrayHooks hooks)
    : shell_(shell), hooks_(std::move(hooks)) {
  GtkWidget* window = shell_.main_window();
  // icon_ always ends up owning one reference: the themed icon is already a new reference, while
  // the window's own icon is referenced here; the destructor drops it.
  GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(window));
  bool own_icon = false;
  if (!icon) {
    icon = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), "tovanel-quivlet", 64,
                                    GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    own_icon = icon != nullptr;
  }
  if (!icon) util::logf("[tray] the program icon is unavailable; the tray icon will be blank");
  // Pixmaps are built even for a null icon, giving the blank icon the log mentions.
  std::vector<SniPixmap> pixmaps = sni_pixmaps(icon, {16, 22, 24, 32, 48, 64});
  if (icon) icon_ = own_icon ? icon : GDK_PIXBUF(g_object_ref(icon));

  SniItem::Callbacks cb;
  cb.activate = [this](int, int) { restore(); };
  cb.context_menu = [this](int x, int y) { show_menu(x, y); };
  cb.watcher_changed = [this](bool present) { on_host_changed(present); };
  sni_ = std::make_unique<SniItem>(std::move(cb), std::move(pixmaps));
  if (sni_->start()) {
    util::logf("[tray] ready: StatusNotifierItem on the session bus (host {})",
         sni_->watcher_present() ? "present" : "not running yet");
    // The D-Bus menu exists only when the item started on the session bus and the setting is not
    // Own; it gets the current state at once.
    if (util::tray_menu_mode() != util::TrayMenuMode::Own) {
      dbus_menu_ = std::make_unique<TrayDBusMenu>([this](const std::string& id) { choose(id); });
      if (hooks_.menu_state)
        if (auto state = hooks_.menu_state()) dbus_menu_->update(*state);
    }
  }
  if (xembed_tray_present()) util::logf("[tray] an X11 system tray (XEmbed) is available");

  memory_ = std::make_unique<WebMemory>(shell_.main_view(), shell_.config().start_url);
  shell_.set_close_hook([this] { return close_hook(); });
  // The show guard reports whether the window is currently hidden to the tray.
  shell_.set_show_guard([this] { return hidden_.load(); });
  // When the main window is destroyed the controller closes itself; close disconnects this handler
  // again.
  destroy_handler_ = g_signal_connect(window, "destroy",
                                      G_CALLBACK(+[](GtkWidget*, gpointer p) {
                                        static_cast<GtkTrayController*>(p)->close();
                                      }),
                                      this);
}

GtkTrayController::~GtkTrayController() {
  // close runs at most once, so calling it here is harmless after the destroy signal; the shell
  // hooks are cleared afterwards so they no longer reach this object.
  close();
  shell_.set_close_hook(nullptr);
  shell_.set_show_guard(nullptr);
  xembed_.reset();
  dbus_menu_.reset();
  if (icon_) g_object_unref(icon_);
}

void GtkTrayController::post_hide() {
  run_on_ui(shell_, [this] {
    // Checked inside the task because the controller may have closed between posting and running.
    if (closed_) return;
    if (hide_to_tray()) return;
    // No tray host of any kind: a hidden window could never be reached again.
    util::logf("[tray] no notification area: minimising instead of hiding");
    gtk_window_iconify(GTK_WINDOW(shell_.main_window()));
  });
}

void GtkTrayController::post_close_menu() {
  run_on_ui(shell_, [this] {
    close_menu();
    if (dbus_menu_ && !closed_ && hooks_.menu_state)
      if (auto state = hooks_.menu_state()) dbus_menu_->update(*state);
  });
}

void GtkTrayController::post_restore() {
  run_on_ui(shell_, [this] {
    // After close the window can still be brought back directly through the shell.
    if (closed_) {
      shell_.present_window();
      return;
    }
    restore();
  });
}

bool GtkTrayController::hide_to_tray() {
  if (closed_) return false;
  if (hidden_) return true;
  if (!show_icon()) return false;
  // The generation captured here lets on_paused ignore a pause that finishes after a later restore
  // or hide.
  uint64_t g = ++generation_;
  hidden_ = true;
  close_menu();
  gtk_widget_hide(shell_.main_window());
  memory_->pause_media([this, g](const std::string& error) { on_paused(g, error); });
  return true;
}

void GtkTrayController::on_paused(uint64_t g, const std::string& error) {
  if (closed_) return;
  // Still hidden since this pause: schedule the release. Restored meanwhile: undo the pause.
  // Hidden again by a newer hide: do nothing, that hide's own callback takes over.
  if (hidden_ && generation_ == g) {
    if (!error.empty()) util::logf("[tray] pause media: {}", error);
    int seconds = hidden_release_seconds();
    // A negative delay logs nothing.
    if (seconds >= 0)
      util::logf("[tray] web view released in {} s unless restored; scripts remain active until then",
           seconds);
    // The predicate is evaluated when the release is due, so a restore or close in between cancels
    // it.
    memory_->release_later([this, g] { return !closed_ && hidden_ && generation_ == g; });
  } else if (!hidden_) {
    memory_->resume_media();
  }
}

void GtkTrayController::restore() {
  if (closed_) return;
  close_menu();
  // Bumping the generation makes a pending pause callback resume media instead of releasing the
  // view.
  ++generation_;
  hidden_ = false;
  if (host_timer_) g_source_remove(host_timer_);
  host_timer_ = 0;
  hide_icon();
  memory_->restore();
  GtkWindow* win = GTK_WINDOW(shell_.main_window());
  gtk_widget_show(GTK_WIDGET(win));
  // Deiconify also covers a window minimised by post_hide's fallback.
  gtk_window_deiconify(win);
  gtk_window_present_with_time(win, GDK_CURRENT_TIME);
}

void GtkTrayController::close() {
  // exchange lets only the first call proceed, whether from the destructor or the destroy signal.
  if (closed_.exchange(true)) return;
  close_menu();
  hidden_ = false;
  ++generation_;
  if (host_timer_) g_source_remove(host_timer_);
  host_timer_ = 0;
  hide_icon();
  if (memory_) memory_->cancel();
  if (destroy_handler_ && G_IS_OBJECT(shell_.main_window()))
    g_signal_handler_disconnect(shell_.main_window(), destroy_handler_);
  destroy_handler_ = 0;
}

bool GtkTrayController::close_hook() {
  // Returning false lets the close proceed: after close, after set_allow_close, or while hidden,
  // where allow_close_ is also latched so later requests pass too.
  if (closed_ || allow_close_) return false;
  if (hidden_) {
    allow_close_ = true;
    return false;
  }
  GtkWindow* win = GTK_WINDOW(shell_.main_window());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
  if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)) {
    gtk_window_deiconify(win);
    gtk_window_present_with_time(win, GDK_CURRENT_TIME);
  }
  // Otherwise the minimised window is brought forward and the interface decides; returning true
  // cancels the close.
  if (hooks_.on_request_close) hooks_.on_request_close();
  return true;
}

void GtkTrayController::on_host_changed(bool present) {
  if (present) {
    if (host_timer_) g_source_remove(host_timer_);
    host_timer_ = 0;
    // A different host took over (another desktop's panel): it may want the other menu.
    if (hidden_ && host_ == Host::Sni) {
      bool dbus = dbus_menu_ && trayExportsDBusMenu(util::tray_menu_mode(), sni_->watcher_process(),
                                                    own_popups_placeable());
      // An empty menu path means no D-Bus menu is offered. Example: the new host should get the
      // D-Bus menu but the path is empty, so the icon is registered again; if it cannot be, the
      // window is restored.
      if (dbus == sni_->menu_path().empty()) {
        hide_icon();
        if (!show_icon()) restore();
      }
    }
    return;
  }
  // The timer starts only while hidden and only when none is pending.
  if (!hidden_ || host_timer_) return;
  // The host went away (a panel restart): give it a moment to come back before the
  // window is shown again.
  util::logf("[tray] the notification area went away; waiting {} s for it", kTrayHostReturnSeconds);
  host_timer_ = g_timeout_add_seconds(
      kTrayHostReturnSeconds,
      +[](gpointer p) -> gboolean {
        auto* self = static_cast<GtkTrayController*>(p);
        // Zeroed first because returning G_SOURCE_REMOVE ends the source, so restore must not
        // remove it again.
        self->host_timer_ = 0;
        if (self->hidden_ && !self->host_present()) {
          util::logf("[tray] no notification area came back; showing the window");
          self->restore();
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

bool GtkTrayController::show_icon() {
  // A StatusNotifierItem is preferred; the XEmbed icon is the fallback.
  if (sni_->watcher_present()) {
    std::string process = sni_->watcher_process();
    bool dbus = dbus_menu_ && trayExportsDBusMenu(util::tray_menu_mode(), process, own_popups_placeable());
    sni_->set_menu_path(dbus ? dbus_menu_->path() : "");
    if (sni_->show()) {
      if (dbus) util::logf("[tray] the host ({}) gets the menu over D-Bus as well", process.empty() ? "unknown" : process);
      host_ = Host::Sni;
      return true;
    }
  }
  if (xembed_tray_present()) {
    // The XEmbed icon is made on first use and reused afterwards.
    if (!xembed_) {
      XEmbedIcon::Callbacks cb;
      cb.activate = [this] { restore(); };
      cb.context_menu = [this](int x, int y) { show_menu(x, y); };
      cb.embedded_changed = [this](bool embedded) {
        // Embedding changes count only while XEmbed is the active host.
        if (host_ == Host::XEmbed) on_host_changed(embedded);
      };
      xembed_ = std::make_unique<XEmbedIcon>(std::move(cb), icon_);
    }
    xembed_->show();
    host_ = Host::XEmbed;
    util::logf("[tray] hidden to the X11 system tray (XEmbed)");
    return true;
  }
  return false;
}

void GtkTrayController::hide_icon() {
  if (sni_) sni_->hide();
  if (xembed_) xembed_->hide();
  host_ = Host::None;
}

bool GtkTrayController::host_present() {
  switch (host_) {
    case Host::Sni: return sni_->watcher_present();
    case Host::XEmbed: return xembed_tray_present() && xembed_ && xembed_->embedded();
    case Host::None: break;
  }
  return false;
}

void GtkTrayController::show_menu(int x, int y) {
  if (closed_) return;
  // A second right click toggles the menu off.
  if (menu_ && menu_->is_open()) {  // a second right click toggles the menu off
    close_menu();
    return;
  }
  std::shared_ptr<const TrayMenuState> state =
      hooks_.menu_state ? hooks_.menu_state() : std::make_shared<TrayMenuState>();
  menu_ = TrayMenu::open(shell_.main_window(), state ? *state : TrayMenuState{}, x, y,
                         [this](const std::string& id) { choose(id); });
}

void GtkTrayController::close_menu() {
  if (menu_) menu_->close();
  menu_.reset();
}

void GtkTrayController::choose(const std::string& id) {
  // The menu is closed already; it may not be destroyed from inside its own handler.
  std::string chosen = id;
  defer([this, chosen] {
    menu_.reset();
    if (chosen == "quit") {
      if (hooks_.on_quit) hooks_.on_quit();
    } else if (chosen == "show") {
      restore();
    } else {
      // "quit" only calls on_quit, "show" only restores; every other id restores the window unless
      // it is "launch", then goes to on_action.
      if (chosen != "launch") restore();
      if (hooks_.on_action) hooks_.on_action(chosen);
    }
  });
}

}  // namespace quivlet::shell
