/*
 * Cuts the main GDK window to a rounded rectangle, built row by row as a cairo region, or removes
 * the cut where square corners are wanted. apply_window_shape picks the size and the case;
 * rounded_region does the geometry.
 */
#include "shell/gtk/window_shape.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace quivlet::shell {

namespace {

// The rounded outline as a region: full-width rows except near the corners, where each
// row is inset by the circle's horizontal offset at that height.
cairo_region_t* rounded_region(int w, int h, int r) {
  cairo_region_t* region = cairo_region_create();
  // Caps the radius at half of each side, so the insets from opposite corners never overlap.
  r = std::min({r, w / 2, h / 2});
  for (int y = 0; y < h; ++y) {
    int inset = 0;
    double dy = 0;
    if (y < r) dy = r - y - 0.5;
    else if (y >= h - r) dy = y - (h - r) + 0.5;
    // Example with r 8: row 0 has dy 7.5, so inset = ceil(8 − √7.75) = ceil(5.22) = 6; row 7 has
    // dy 0.5, so inset = ceil(0.02) = 1.
    if (dy > 0) inset = static_cast<int>(std::ceil(r - std::sqrt(std::max(0.0, r * r - dy * dy))));
    cairo_rectangle_int_t row{inset, y, w - 2 * inset, 1};
    if (row.width > 0) cairo_region_union_rectangle(region, &row);
  }
  return region;
}

}  // namespace

bool screen_is_composited(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  return screen && gdk_screen_is_composited(screen);
}

void apply_window_shape(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return;
  GdkWindowState state = gdk_window_get_state(gdk);
  bool square = state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                         GDK_WINDOW_STATE_TILED);
  int w = gtk_widget_get_allocated_width(window), h = gtk_widget_get_allocated_height(window);
  // Before the first size allocation the allocated size can be 1×1, so the window's own size is
  // used instead.
  if (w <= 1 || h <= 1) gtk_window_get_size(GTK_WINDOW(window), &w, &h);
  if (square || w <= 0 || h <= 0) {
    // A null region removes any shape, giving square corners.
    gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  cairo_region_t* region = rounded_region(w, h, kWindowCornerRadius);
  gdk_window_shape_combine_region(gdk, region, 0, 0);
  cairo_region_destroy(region);
}

}  // namespace quivlet::shell
