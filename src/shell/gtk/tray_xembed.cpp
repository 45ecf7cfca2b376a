/*
 * Puts the program's icon into a classic X11 system tray through GtkStatusIcon, and tells whether
 * such a tray exists. xembed_tray_present asks X for the owner of the tray selection. XEmbedIcon
 * keeps its own pixbuf reference and builds the status icon only on its first show(). That call
 * wires the activate, popup-menu and notify::embedded signals to the callbacks, with this object
 * as the signal data. Later show() and hide() calls only toggle visibility, and the destructor
 * disconnects by that data before dropping the icon.
 */
#include "shell/gtk/tray_xembed.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <string>

#include "shell/gtk/tray_sni.h"
#include "util/log.h"

// GtkStatusIcon is deprecated in favour of StatusNotifierItem, which we use wherever a
// watcher exists; it remains the way GTK 3 speaks XEmbed to a classic system tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace quivlet::shell {

// True only on an X11 display where some client owns _NET_SYSTEM_TRAY_S<n> for the default screen
// n; for example, screen 0 is checked as _NET_SYSTEM_TRAY_S0. Builds without X11 and non-X11
// displays always give false.
bool xembed_tray_present() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !GDK_IS_X11_DISPLAY(d)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(d);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(x));
  Atom selection = XInternAtom(x, name.c_str(), False);
  return XGetSelectionOwner(x, selection) != None;
#else
  return false;
#endif
}

// Ignores the button and time GTK passes and reads the pointer from the default seat instead.
// Example: the pointer at logical (500, 300) on a monitor with scale 2 reaches context_menu as
// (1000, 600); no monitor, or a scale below 1, counts as 1.
void XEmbedIcon::on_popup_menu(GtkStatusIcon*, unsigned, unsigned, void* p) {
  auto* self = static_cast<XEmbedIcon*>(p);
  GdkDisplay* d = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The menu takes a host's device pixels; GDK gives logical ones.
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  int scale = m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
  if (self->cb_.context_menu) self->cb_.context_menu(x * scale, y * scale);
}

XEmbedIcon::XEmbedIcon(Callbacks cb, GdkPixbuf* icon) : cb_(std::move(cb)) {
  if (icon) icon_ = GDK_PIXBUF(g_object_ref(icon));
}

// Hiding and then disconnecting every handler whose data is this object keeps GTK from calling
// into it after it is freed.
XEmbedIcon::~XEmbedIcon() {
  if (status_) {
    gtk_status_icon_set_visible(status_, FALSE);
    g_signal_handlers_disconnect_by_data(status_, this);
    g_object_unref(status_);
  }
  if (icon_) g_object_unref(icon_);
}

// shown_ follows the request even while no tray embeds the icon. The status icon is created only
// here, so nothing appears before the first show.
void XEmbedIcon::show() {
  shown_ = true;
  if (status_) {
    gtk_status_icon_set_visible(status_, TRUE);
    return;
  }
  status_ = icon_ ? gtk_status_icon_new_from_pixbuf(icon_)
                  : gtk_status_icon_new_from_icon_name("tovanel-quivlet");
  gtk_status_icon_set_name(status_, "tovanel-quivlet");
  gtk_status_icon_set_title(status_, "Tovanel Quivlet 托盘图标");
  gtk_status_icon_set_tooltip_text(status_, kTrayTooltip);
  g_signal_connect(status_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer p) {
                     auto* self = static_cast<XEmbedIcon*>(p);
                     if (self->cb_.activate) self->cb_.activate();
                   }), this);
  g_signal_connect(status_, "popup-menu", G_CALLBACK(&on_popup_menu), this);
  // Fires whenever a tray manager takes or drops the icon, and passes the new state on.
  g_signal_connect(status_, "notify::embedded", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
                     auto* self = static_cast<XEmbedIcon*>(p);
                     bool on = self->embedded();
                     util::logf("[tray] system tray icon {}", on ? "embedded" : "no longer embedded");
                     if (self->cb_.embedded_changed) self->cb_.embedded_changed(on);
                   }), this);
}

void XEmbedIcon::hide() {
  shown_ = false;
  if (status_) gtk_status_icon_set_visible(status_, FALSE);
}

// False before the first show(), because no status icon exists yet.
bool XEmbedIcon::embedded() const { return status_ && gtk_status_icon_is_embedded(status_); }

}  // namespace quivlet::shell

G_GNUC_END_IGNORE_DEPRECATIONS
