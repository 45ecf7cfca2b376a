/*
 * Builds, sizes and places the desktop notification window. create makes an undecorated top-level
 * GTK window holding a WebKit view that shares the main view's web context, tracks mapping in the
 * atomic mapped_, tries to become a layer surface, sizes itself to the minimum height and loads
 * the address from notification_address. show, hide and layout only post work to the UI thread
 * through shell_.post; layout_now does the sizing and, unless the window is a layer surface, moves
 * it with notification_place.
 */
#include "shell/gtk/notification_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/layer_surface.h"
#include "shell/gtk/window_shape.h"
#include "util/log.h"

namespace quivlet::shell {

NotificationPlace notification_place(int ax, int ay, int aw, int ah, int height) {
  // Example: a work area at x 0 that is 1920 wide gives x = 1920 − 400 − 18 = 1502; std::max keeps
  // the window at the area's left or top edge when the area is narrower or shorter than the window
  // plus its margin.
  return {std::max(ax + aw - kNotificationWidth - kNotificationMargin, ax),
          std::max(ay + ah - height - kNotificationMargin, ay)};
}

std::string notification_address(const std::string& start_url, bool opaque) {
  size_t q = start_url.find('?');
  std::string base = start_url.substr(0, q);
  // With no '?' the whole string is the base and the query is empty; any '#' fragment is cut off
  // the query.
  std::string query = q == std::string::npos ? "" : start_url.substr(q + 1);
  if (size_t h = query.find('#'); h != std::string::npos) query.resize(h);
  size_t path = base.find('/', base.find("//") == std::string::npos ? 0 : base.find("//") + 2);
  if (path != std::string::npos) base.resize(path);
  std::string address = base + "/notification.html";
  // A '?' is added when there is a query or when "opaque=1" must follow, so an empty query with
  // opaque gives "?opaque=1".
  if (!query.empty() || opaque) address += "?" + query;
  if (opaque) address += std::string(query.empty() ? "" : "&") + "opaque=1";
  return address;
}

std::unique_ptr<NotificationWindow> NotificationWindow::create(GtkShell& shell) {
  // Built with new because the constructor is private.
  std::unique_ptr<NotificationWindow> n(new NotificationWindow(shell));
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  n->window_ = w;
  GtkWindow* win = GTK_WINDOW(w);
  gtk_widget_set_name(w, "ovnq-desktop-notification");
  gtk_window_set_title(win, "OVNQ 通知");
  gtk_window_set_role(win, "ovnq-desktop-notification");
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_keep_above(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_accept_focus(win, FALSE);
  gtk_window_set_focus_on_map(win, FALSE);
  // Resizable so that it can also shrink to fit fewer cards.
  gtk_window_set_resizable(win, TRUE);
  // Equal minimum and maximum widths fix the width at kNotificationWidth; only the height can vary
  // between the host's limits.
  GdkGeometry hints{};
  hints.min_width = kNotificationWidth;
  hints.min_height = DesktopNotificationHost::kMinHeight;
  hints.max_width = kNotificationWidth;
  hints.max_height = DesktopNotificationHost::kMaxHeight;
  gtk_window_set_geometry_hints(win, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_default_size(win, kNotificationWidth, DesktopNotificationHost::kMinHeight);

  // The RGBA visual and the clear page background are used only with a compositor; otherwise the
  // view is white and the address asks for opaque cards.
  bool composited = screen_is_composited(w);
  if (composited)
    if (GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w))) gtk_widget_set_visual(w, v);
  gtk_widget_set_app_paintable(w, TRUE);

  WebKitWebView* main = shell.main_view();
  n->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                          webkit_web_view_get_context(main), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(n->view_);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("QUIVLET_DEVTOOLS") != nullptr);
  GdkRGBA clear{0, 0, 0, 0}, white{1, 1, 1, 1};
  webkit_web_view_set_background_color(n->view_, composited ? &clear : &white);
  // Returning TRUE suppresses the web view's default context menu.
  g_signal_connect(n->view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(n->view_));
  gtk_widget_show(GTK_WIDGET(n->view_));
  // mapped_ is written here on the UI thread and read through its atomic load by is_visible.
  g_signal_connect(w, "map", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     static_cast<NotificationWindow*>(p)->mapped_ = true;
                   }), n.get());
  g_signal_connect(w, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     static_cast<NotificationWindow*>(p)->mapped_ = false;
                   }), n.get());
  // The window lives until the program ends; the window manager cannot close it.
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     // Returning TRUE stops the default handler, so the window is only hidden,
                     // never destroyed.
                     gtk_widget_hide(w);
                     return TRUE;
                   }), nullptr);
  {
    // Native Wayland: a layer surface in the corner of the primary monitor's work area.
    GdkDisplay* display = gtk_widget_get_display(w);
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // Falls back to the first monitor when none is primary; m may stay null.
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    // When layered_ is true, layout_now only resizes and leaves the position to the compositor.
    n->layered_ = layer_place_bottom_right(win, m, kNotificationMargin);
  }
  gtk_widget_realize(w);
  n->layout_now(DesktopNotificationHost::kMinHeight);
  std::string address = notification_address(shell.config().start_url, !composited);
  webkit_web_view_load_uri(n->view_, address.c_str());
  return n;
}

NotificationWindow::~NotificationWindow() {
  if (window_) gtk_widget_destroy(window_);
}

void NotificationWindow::show() {
  // The posted tasks capture this, so the window object must still exist when they run on the UI
  // thread.
  shell_.post([this] {
    gtk_widget_show(window_);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  });
}

void NotificationWindow::hide() {
  shell_.post([this] { gtk_widget_hide(window_); });
}

void NotificationWindow::layout(int height) {
  shell_.post([this, height] { layout_now(height); });
}

void NotificationWindow::layout_now(int height) {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  // With no monitor at all nothing is resized or moved.
  if (!m) return;
  GdkRectangle wa;
  gdk_monitor_get_workarea(m, &wa);
  // The view's size request and the window resize are both set so the window follows the requested
  // height, shrinking as well as growing.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kNotificationWidth, height);
  gtk_window_resize(GTK_WINDOW(window_), kNotificationWidth, height);
  if (layered_) return;  // the compositor keeps it in its corner
  NotificationPlace at = notification_place(wa.x, wa.y, wa.width, wa.height, height);
  gtk_window_move(GTK_WINDOW(window_), at.x, at.y);
}

}  // namespace quivlet::shell
