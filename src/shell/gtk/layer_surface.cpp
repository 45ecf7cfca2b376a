/*
 * Decides whether the program's own popups can be placed and, on a native Wayland display with
 * gtk-layer-shell built in (QUIVLET_HAVE_LAYER_SHELL), turns windows into layer surfaces
 * positioned by edge anchors and margins. layer_place_at and layer_place_bottom_right set a window
 * up before it is realized; layer_move afterwards only changes the margins of a window that
 * layer_place_at already converted.
 */
#include "shell/gtk/layer_surface.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef QUIVLET_HAVE_LAYER_SHELL
#include <gtk-layer-shell.h>
#endif

namespace quivlet::shell {

// GDK tries the listed backends in order, so X11 (XWayland included) is used whenever it is
// reachable.
void prefer_x11_backend() { gdk_set_allowed_backends("x11,wayland"); }

bool display_is_wayland() {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_WAYLAND_DISPLAY(d);
#else
  return false;
#endif
}

bool layer_shell_available() {
#ifdef QUIVLET_HAVE_LAYER_SHELL
  if (!display_is_wayland()) return false;
  static const bool supported = gtk_layer_is_supported();  // one round trip, once
  return supported;
#else
  return false;
#endif
}

bool own_popups_placeable() { return !display_is_wayland() || layer_shell_available(); }

#ifdef QUIVLET_HAVE_LAYER_SHELL
namespace {

// top_left anchors the top and left edges so the margins count from the monitor's top-left corner;
// otherwise bottom and right, for the corner placement.
void anchor(GtkWindow* w, GdkMonitor* monitor, bool top_left) {
  if (monitor) gtk_layer_set_monitor(w, monitor);
  gtk_layer_set_anchor(w, top_left ? GTK_LAYER_SHELL_EDGE_TOP : GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
  gtk_layer_set_anchor(w, top_left ? GTK_LAYER_SHELL_EDGE_LEFT : GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
  // The menu's coordinates count from the monitor's corner, panels or not; the
  // notification keeps clear of panels (exclusive zone 0: inside the work area).
  gtk_layer_set_exclusive_zone(w, top_left ? -1 : 0);
}

}  // namespace
#endif

bool layer_place_at(GtkWindow* w, GdkMonitor* monitor, int x, int y, bool keyboard) {
#ifdef QUIVLET_HAVE_LAYER_SHELL
  if (!layer_shell_available()) return false;
  gtk_layer_init_for_window(w);
  gtk_layer_set_namespace(w, "tovanel-quivlet-menu");
  gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_OVERLAY);
  anchor(w, monitor, true);
  gtk_layer_set_keyboard_mode(w, keyboard ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                          : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  return layer_move(w, monitor, x, y);
#else
  (void)w, (void)monitor, (void)x, (void)y, (void)keyboard;
  return false;
#endif
}

// Margins are taken relative to the monitor's geometry: a monitor at (1920, 0) with x=2000, y=300
// gives a left margin of 80 and a top margin of 300. Without a monitor the margins are x and y as
// given.
bool layer_move(GtkWindow* w, GdkMonitor* monitor, int x, int y) {
#ifdef QUIVLET_HAVE_LAYER_SHELL
  if (!layer_shell_available() || !gtk_layer_is_layer_window(w)) return false;
  GdkRectangle g{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &g);
  gtk_layer_set_margin(w, GTK_LAYER_SHELL_EDGE_LEFT, x - g.x);
  gtk_layer_set_margin(w, GTK_LAYER_SHELL_EDGE_TOP, y - g.y);
  return true;
#else
  (void)w, (void)monitor, (void)x, (void)y;
  return false;
#endif
}

bool layer_place_bottom_right(GtkWindow* w, GdkMonitor* monitor, int margin) {
#ifdef QUIVLET_HAVE_LAYER_SHELL
  if (!layer_shell_available()) return false;
  gtk_layer_init_for_window(w);
  gtk_layer_set_namespace(w, "tovanel-quivlet-notification");
  // Above windows; the overlay layer above it is left to the menu.
  gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_TOP);
  anchor(w, monitor, false);
  gtk_layer_set_keyboard_mode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  gtk_layer_set_margin(w, GTK_LAYER_SHELL_EDGE_RIGHT, margin);
  gtk_layer_set_margin(w, GTK_LAYER_SHELL_EDGE_BOTTOM, margin);
  return true;
#else
  (void)w, (void)monitor, (void)margin;
  return false;
#endif
}

}  // namespace quivlet::shell
