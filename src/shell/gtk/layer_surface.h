// Our own surfaces (the tray menu's panels, the notification window) on a native Wayland
// display. The program prefers X11 (GDK backends "x11,wayland", so a Wayland session runs
// its windows through XWayland, where they are placed and grab as on X11). Only where no
// X server exists do these apply: a Wayland client cannot place a parentless window, so
// such surfaces become layer surfaces (gtk-layer-shell) on compositors that offer the
// protocol. Every function here is a no-op, answering false, when the display is not
// native Wayland or the compositor lacks the protocol.
#pragma once

typedef struct _GtkWindow GtkWindow;
typedef struct _GdkMonitor GdkMonitor;

namespace quivlet::shell {

// Restricts GDK to X11 first, then Wayland. Before gtk_init.
void prefer_x11_backend();

// The default display is native Wayland.
bool display_is_wayland();
// Native Wayland with the layer-shell protocol.
bool layer_shell_available();
// Our popups can be placed where we want them: X11 (XWayland included), or layer shell.
bool own_popups_placeable();

// Makes a not yet realized window an overlay layer surface of `monitor` whose top-left
// corner is at (x, y) in the display's logical coordinates. `keyboard`: it takes the
// keyboard while shown (the menu's root panel).
bool layer_place_at(GtkWindow* window, GdkMonitor* monitor, int x, int y, bool keyboard);
// Moves a layer surface made by layer_place_at.
bool layer_move(GtkWindow* window, GdkMonitor* monitor, int x, int y);
// Makes a not yet realized window a layer surface above windows in the bottom-right corner
// of `monitor`'s work area, `margin` pixels from both edges, never taking the keyboard.
bool layer_place_bottom_right(GtkWindow* window, GdkMonitor* monitor, int margin);

}  // namespace quivlet::shell
