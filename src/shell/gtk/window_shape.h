// Rounded corners for the frameless main window: the window is cut to a rounded outline
// with the window system's shape region, which works with or without a compositor (an
// RGBA visual would show black corners where none runs).
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace quivlet::shell {

// Corner radius of the main window in logical pixels.
inline constexpr int kWindowCornerRadius = 8;

// Cuts the realised window to a rounded rectangle of its current size; a maximised or
// full-screen window keeps square corners. Nothing happens before the window is realised.
void apply_window_shape(GtkWidget* window);

// True when a compositing manager runs on the window's screen.
bool screen_is_composited(GtkWidget* widget);

}  // namespace quivlet::shell
