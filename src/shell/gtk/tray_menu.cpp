/*
 * Opens the program's own tray menu as one GTK window per open panel of a menu::Cascade and turns
 * the cascade's decisions into window changes. open() finds the monitor and work area for the
 * host's click, lays out the root panel, builds the windows and grabs the seat. The GTK signal
 * handlers translate pointer, wheel and key events into cascade calls whose menu::Outcome goes
 * through apply(), which closes the menu, starts the hover timer or re-syncs and redraws the
 * windows. close() is the single teardown path: it cancels the timers, releases the grab and
 * destroys the windows.
 */
#include "shell/gtk/tray_menu.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "shell/gtk/layer_surface.h"
#include "util/log.h"

namespace quivlet::shell {

namespace {

// The monitor holding the host's point (in device pixels) and the point in GDK's
// logical pixels (divided by that monitor's scale factor).
GdkMonitor* monitor_for(GdkDisplay* display, int x, int y, int& lx, int& ly) {
  // Monitor geometry is in logical pixels, so each edge is multiplied by the scale factor to test
  // the device-pixel point. For example, a monitor at logical x 1920 with scale 2 covers device x
  // from 3840, so x 4000 matches and gives lx 2000.
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    int sc = std::max(1, gdk_monitor_get_scale_factor(m));
    if (x >= g.x * sc && x < (g.x + g.width) * sc && y >= g.y * sc && y < (g.y + g.height) * sc) {
      lx = x / sc;
      ly = y / sc;
      return m;
    }
  }
  // The point lies on no monitor: fall back to the primary monitor, then to the first one. With no
  // monitors at all this returns null and the point is left unscaled.
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m && n > 0) m = gdk_display_get_monitor(display, 0);
  int sc = m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
  lx = x / sc;
  ly = y / sc;
  return m;
}

// Asks Pango's default font map whether a family with this name exists, ignoring ASCII case. The
// family array is freed here; the families in it are not.
bool font_installed(const char* family) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(map, &families, &n);
  bool found = false;
  for (int i = 0; i < n && !found; ++i)
    found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family) == 0;
  g_free(families);
  return found;
}

// The string may list several families separated by commas, giving fallbacks. The size is
// absolute, in device units and not points, and the weight is forced to normal whatever the string
// says.
PangoFontDescription* make_font(const std::string& family, int px) {
  PangoFontDescription* d = pango_font_description_from_string(family.c_str());
  pango_font_description_set_weight(d, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
  return d;
}

// Maps GDK key values, including the keypad variants, onto the cascade's keys. Both Alt and Meta
// keys count as Alt. Any other key gives nullopt and is ignored by on_key.
std::optional<menu::Key> key_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_BackSpace: return menu::Key::Backspace;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab: return menu::Key::Tab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return menu::Key::Enter;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return menu::Key::Space;
    case GDK_KEY_Escape: return menu::Key::Escape;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return menu::Key::Left;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return menu::Key::Up;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return menu::Key::Right;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return menu::Key::Down;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return menu::Key::Home;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return menu::Key::End;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: return menu::Key::Alt;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R: return menu::Key::Super;
    default: return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<TrayMenu> TrayMenu::open(GtkWidget* owner, const TrayMenuState& state, int x,
                                         int y, Choose on_choose) {
  // With no owner widget the default display is used; a missing display ends in the "no monitor"
  // path.
  GdkDisplay* display = owner ? gtk_widget_get_display(owner) : gdk_display_get_default();
  int lx = 0, ly = 0;
  GdkMonitor* monitor = display ? monitor_for(display, x, y, lx, ly) : nullptr;
  if (!monitor) {
    util::logf("[tray] create menu: no monitor");
    return nullptr;
  }
  GdkRectangle wa;
  gdk_monitor_get_workarea(monitor, &wa);
  // A resolution below 96, including the negative value GDK reports when none is set, falls back
  // to 96. For example, 120.4 rounds to 120.
  double res = gdk_screen_get_resolution(gdk_display_get_default_screen(display));
  int dpi = res >= 96 ? static_cast<int>(std::lround(res)) : 96;
  // The work area is passed as left, top, right and bottom edges, together with the point in
  // logical pixels.
  auto root = menu::layout_root(state, dpi, {wa.x, wa.y, wa.x + wa.width, wa.y + wa.height}, lx, ly);
  if (!root) {
    util::logf("[tray] create menu: the work area cannot hold the menu");
    return nullptr;
  }
  // The constructor is private, so make_unique cannot be used. sync_windows then creates the root
  // window, so windows_[0] exists before grab() runs.
  std::unique_ptr<TrayMenu> m(new TrayMenu(std::move(*root), state, std::move(on_choose)));
  m->sync_windows();
  if (m->windows_.empty()) {
    util::logf("[tray] create menu: no window");
    return nullptr;
  }
  m->grab();
  return m;
}

// Every font size is scaled by the root panel's dpi. The constructor only builds fonts and the
// palette; windows come later from sync_windows.
TrayMenu::TrayMenu(menu::Panel root, const TrayMenuState& state, Choose on_choose)
    : cascade_(std::move(root)), palette_(trayMenuPalette(state.Theme)),
      on_choose_(std::move(on_choose)) {
  int dpi = cascade_.panels()[0].dpi;
  std::string family = trayMenuFontFamily(state.Theme.FontFamily);
  // Faces named by Windows themes are rare here: fontconfig's CJK faces follow them.
  std::string list = family + ", Noto Sans CJK SC, WenQuanYi Micro Hei, sans-serif";
  font_ = make_font(list, menu::scale(dpi, 13));
  small_font_ = make_font(list, menu::scale(dpi, 11));
  // The icon-font check is done once per menu. draw() passes the result to glyph_text, so glyphs
  // and font stay consistent.
  have_icon_font_ = font_installed("Segoe MDL2 Assets");
  icon_font_ = make_font(have_icon_font_ ? "Segoe MDL2 Assets" : "DejaVu Sans, sans-serif",
                         menu::scale(dpi, 16));
  // Decides once per menu whether windows get an RGBA visual and rounded corners.
  composited_ = gdk_screen_is_composited(gdk_screen_get_default());
}

// close() must run before the fonts are freed, because destroying the windows ends the draw
// callbacks that use them.
TrayMenu::~TrayMenu() {
  close();
  pango_font_description_free(font_);
  pango_font_description_free(small_font_);
  pango_font_description_free(icon_font_);
}

// Each window's signal handlers get this as user data, so the windows must not outlive the
// TrayMenu; close() destroys them.
GtkWidget* TrayMenu::make_window(int index) {
  const menu::Panel& p = cascade_.panels()[index];
  // Native Wayland: a parentless popup cannot be placed there, a layer surface can.
  bool layered = layer_shell_available();
  GtkWidget* w = gtk_window_new(layered ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
  if (layered) {
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    GdkMonitor* m = gdk_display_get_monitor_at_point(gdk_display_get_default(), p.x, p.y);
    // The flag passed to layer_place_at is set only for the root panel.
    layer_place_at(GTK_WINDOW(w), m, p.x, p.y, index == 0);
  }
  gtk_window_set_type_hint(GTK_WINDOW(w), index == 0 ? GDK_WINDOW_TYPE_HINT_POPUP_MENU
                                                     : GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU);
  gtk_window_set_title(GTK_WINDOW(w), "Tovanel Quivlet 菜单");
  gtk_widget_set_app_paintable(w, TRUE);
  // An RGBA visual is requested only when a compositor runs, so the transparent corners painted by
  // draw() show through instead of turning black.
  if (composited_)
    if (GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w)))
      gtk_widget_set_visual(w, v);
  gtk_widget_add_events(w, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                               GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                               GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                               GDK_LEAVE_NOTIFY_MASK);
  // Both the default size and the size request are set to the panel size, which pins the window to
  // the layout's dimensions.
  gtk_window_set_default_size(GTK_WINDOW(w), p.width, p.height);
  gtk_widget_set_size_request(w, p.width, p.height);
  gtk_window_move(GTK_WINDOW(w), p.x, p.y);
  g_signal_connect(w, "draw", G_CALLBACK(&TrayMenu::on_draw), this);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(&TrayMenu::on_motion), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(&TrayMenu::on_button), this);
  g_signal_connect(w, "button-release-event", G_CALLBACK(&TrayMenu::on_button), this);
  g_signal_connect(w, "scroll-event", G_CALLBACK(&TrayMenu::on_scroll), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(&TrayMenu::on_key), this);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(&TrayMenu::on_leave), this);
  g_signal_connect(w, "grab-broken-event", G_CALLBACK(&TrayMenu::on_grab_broken), this);
  gtk_widget_show(w);
  return w;
}

// Keeps windows_[i] paired with panels[i]. Surplus windows are destroyed from the back, as closed
// submenus are, and new windows are made for the indexes they will take. Every window is then
// queued for redraw, because hover or scroll can change any panel.
void TrayMenu::sync_windows() {
  const auto& panels = cascade_.panels();
  while (windows_.size() > panels.size()) {
    gtk_widget_destroy(windows_.back());
    windows_.pop_back();
  }
  while (windows_.size() < panels.size()) windows_.push_back(make_window(static_cast<int>(windows_.size())));
  for (GtkWidget* w : windows_) gtk_widget_queue_draw(w);
}

void TrayMenu::grab() {
  // A layer surface takes the keyboard itself; Wayland has no pointer grab for it.
  if (layer_shell_available()) return;
  GdkWindow* gdk = gtk_widget_get_window(windows_[0]);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(windows_[0]));
  // owner_events is TRUE, so events over the menu's own windows still reach them while everything
  // else is routed to the root window.
  GdkGrabStatus st = gdk ? gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr,
                                         nullptr, nullptr, nullptr)
                         : GDK_GRAB_NOT_VIEWABLE;
  if (st == GDK_GRAB_SUCCESS) {
    seat_ = seat;
    // gtk_grab_add keeps GTK's own event delivery inside the menu while the seat grab lasts.
    gtk_grab_add(windows_[0]);
    return;
  }
  // Right after mapping, or while the host still holds its own grab: try again shortly.
  if (++grab_attempts_ > 20) {
    util::logf("[tray] the menu could not take the pointer and keyboard ({})", static_cast<int>(st));
    return;
  }
  grab_retry_ = g_timeout_add(50, +[](gpointer p) -> gboolean {
    auto* self = static_cast<TrayMenu*>(p);
    // The source ID is cleared before the retry, because returning G_SOURCE_REMOVE already removes
    // it and close() must not remove it again.
    self->grab_retry_ = 0;
    if (!self->closed_) self->grab();
    return G_SOURCE_REMOVE;
  }, this);
}

// Idempotent. Pending timers are removed so their callbacks cannot touch a closed menu, and the
// grab is released before its window is destroyed.
void TrayMenu::close() {
  if (closed_) return;
  closed_ = true;
  if (hover_timer_) g_source_remove(hover_timer_);
  if (grab_retry_) g_source_remove(grab_retry_);
  hover_timer_ = grab_retry_ = 0;
  if (seat_) {
    gtk_grab_remove(windows_[0]);
    gdk_seat_ungrab(seat_);
    seat_ = nullptr;
  }
  // Destroys windows in reverse order, deepest submenu first.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) gtk_widget_destroy(*it);
  windows_.clear();
}

// Returns -1 for a widget that is not one of the menu's windows, for example one already removed
// by sync_windows.
int TrayMenu::index_of(GtkWidget* w) const {
  auto it = std::find(windows_.begin(), windows_.end(), w);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

void TrayMenu::apply(const menu::Outcome& o) {
  if (closed_) return;
  if (o.close_all) {
    close();
    // The choice is reported only after the menu has closed, so the callback sees is_open() false.
    // An empty choice, as for a click away or a broken grab, just closes the menu.
    if (!o.chosen.empty() && on_choose_) on_choose_(o.chosen);
    return;
  }
  if (o.start_timer) {
    // Only one hover timer exists at a time: a new one replaces the old one, and timer_panel_
    // records which panel it commits.
    if (hover_timer_) g_source_remove(hover_timer_);
    timer_panel_ = o.timer_panel;
    hover_timer_ = g_timeout_add(menu::kHoverDelayMs, +[](gpointer p) -> gboolean {
      auto* self = static_cast<TrayMenu*>(p);
      self->hover_timer_ = 0;
      // When the delay expires, the cascade decides what to open, and its outcome goes back
      // through apply().
      self->apply(self->cascade_.commit_hover(self->timer_panel_));
      return G_SOURCE_REMOVE;
    }, this);
  }
  // A started timer also re-syncs, so that pending hover feedback is drawn.
  if (o.redraw || o.start_timer) sync_windows();
}

int TrayMenu::on_motion(GtkWidget*, GdkEvent* e, void* p) {
  auto* self = static_cast<TrayMenu*>(p);
  // Root coordinates are used because the pointer may be over a different panel window from the
  // one receiving the event; panel_at maps them to a panel index.
  int sx = static_cast<int>(e->motion.x_root), sy = static_cast<int>(e->motion.y_root);
  int i = self->cascade_.panel_at(sx, sy);
  if (i < 0) return TRUE;
  const menu::Panel& panel = self->cascade_.panels()[i];
  self->apply(self->cascade_.hover(i, panel.hit(sx - panel.x, sy - panel.y)));
  return TRUE;
}

int TrayMenu::on_button(GtkWidget*, GdkEvent* e, void* p) {
  auto* self = static_cast<TrayMenu*>(p);
  // Releases of buttons other than the first are ignored. A press of any button outside the panels
  // still closes the menu below.
  if (e->button.button != 1 && e->type == GDK_BUTTON_RELEASE) return TRUE;
  int sx = static_cast<int>(e->button.x_root), sy = static_cast<int>(e->button.y_root);
  int i = self->cascade_.panel_at(sx, sy);
  if (i < 0) {
    // A press anywhere else closes the menu, like a click away from any popup.
    if (e->type == GDK_BUTTON_PRESS) self->apply(menu::Outcome{.close_all = true});
    return TRUE;
  }
  const menu::Panel& panel = self->cascade_.panels()[i];
  if (e->button.button != 1) return TRUE;
  if (e->type == GDK_BUTTON_PRESS)
    self->apply(self->cascade_.press(i, sx - panel.x, sy - panel.y));
  else if (e->type == GDK_BUTTON_RELEASE)
    self->apply(self->cascade_.release(i, sx - panel.x, sy - panel.y));
  return TRUE;
}

int TrayMenu::on_scroll(GtkWidget*, GdkEvent* e, void* p) {
  auto* self = static_cast<TrayMenu*>(p);
  int i = self->cascade_.panel_at(static_cast<int>(e->scroll.x_root), static_cast<int>(e->scroll.y_root));
  if (i < 0) return TRUE;
  int delta = 0;
  if (e->scroll.direction == GDK_SCROLL_UP) delta = 120;
  else if (e->scroll.direction == GDK_SCROLL_DOWN) delta = -120;
  else if (e->scroll.direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->scroll.delta_y * 120);
  if (delta != 0) self->apply(self->cascade_.wheel(i, delta));
  return TRUE;
}

int TrayMenu::on_key(GtkWidget*, GdkEvent* e, void* p) {
  auto* self = static_cast<TrayMenu*>(p);
  // A key press cancels any pending hover commit, so that a delayed hover cannot override keyboard
  // navigation.
  if (self->hover_timer_) g_source_remove(self->hover_timer_);
  self->hover_timer_ = 0;
  if (auto k = key_of(e->key.keyval)) self->apply(self->cascade_.key(*k));
  return TRUE;
}

int TrayMenu::on_leave(GtkWidget* w, GdkEvent*, void* p) {
  auto* self = static_cast<TrayMenu*>(p);
  int i = self->index_of(w);
  // The hover timer is cancelled only when the pointer leaves the panel whose hover it would
  // commit.
  if (i >= 0 && i == self->timer_panel_ && self->hover_timer_) {
    g_source_remove(self->hover_timer_);
    self->hover_timer_ = 0;
  }
  if (i >= 0) self->apply(self->cascade_.leave(i));
  // Returns FALSE so that other handlers still see the leave event.
  return FALSE;
}

int TrayMenu::on_grab_broken(GtkWidget*, GdkEvent*, void* p) {
  // Another program took the pointer or keyboard: the menu no longer has the user.
  auto* self = static_cast<TrayMenu*>(p);
  // The seat is cleared first, so that close() neither removes the GTK grab nor ungrabs a grab
  // that is already gone.
  self->seat_ = nullptr;
  self->apply(menu::Outcome{.close_all = true});
  return TRUE;
}

int TrayMenu::on_draw(GtkWidget* w, cairo_t* cr, void* p) {
  auto* self = static_cast<TrayMenu*>(p);
  int i = self->index_of(w);
  if (i >= 0) self->draw(i, cr);
  return TRUE;
}

}  // namespace quivlet::shell
