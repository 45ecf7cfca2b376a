// The tray menu without a display: rows and sizes, placement inside the monitor's work
// area, and the cascade of open panels with its focus, hover, scrolling and keyboard
// rules. tray_menu.cpp only draws panels and feeds them pointer and key input.
//
// Every metric is given at 96 DPI and scaled as s(v) = (dpi × v + 48) / 96.
// Panel: width s(236); s(6) above the first row and s(8) below the last; rows s(30),
// separators s(9); at most the work area's height − s(16) tall (it scrolls); kept s(8)
// inside the work area. The root opens upwards from the click point; a submenu's first
// row lines up with its parent row, to the right unless it only fits on the left (and
// once a panel opened to the left, its submenus keep opening to the left while they fit).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/tray_menu_state.h"

namespace quivlet::shell::menu {

inline int scale(int dpi, int v) { return (dpi * v + 48) / 96; }

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct Row {
  std::string id, label;
  char32_t glyph = 0;
  bool active = false, enabled = true, separator = false;
  int top = 0, height = 0;  // relative to the content
  std::vector<TrayMenuItem> children;
};

struct Panel {
  std::vector<Row> rows;
  int dpi = 96, width = 0, height = 0, header = 0, content = 0, scroll = 0;
  int focus = -1, pressed = -1, child_index = -1, hover_index = -1;
  int x = 0, y = 0;
  bool opens_left = false;
  Rect work;

  int s(int v) const { return scale(dpi, v); }
  int max_scroll() const;
  // Row under a point relative to the panel: enabled, non-separator rows only; −1 for none.
  int hit(int px, int py) const;
  bool selectable(int i) const;
};

// The root panel for a click at (cx, cy); none when the work area cannot hold it.
std::optional<Panel> layout_root(const TrayMenuState& state, int dpi, Rect work, int cx, int cy);
// The submenu of a parent row (placed with submenu_position).
Panel layout_submenu(const Panel& parent, int row);
// Where a child panel of the given size goes for a parent row whose top is row_top.
void submenu_position(const Panel& parent, int row_top, Panel& child);

enum class Key { Backspace, Tab, Enter, Space, Escape, Left, Up, Right, Down, Home, End, Alt, Super };

// What the drawing side must do after an input.
struct Outcome {
  bool redraw = false;      // panels changed (opened, closed, focus, scroll)
  bool close_all = false;   // the whole menu closes
  bool start_timer = false;  // start the 160 ms hover timer of `timer_panel`
  int timer_panel = -1;
  std::string chosen;  // a leaf was activated (with close_all)
};

inline constexpr int kHoverDelayMs = 160;

// The open panels, root first; each panel has at most one open child, the next one.
class Cascade {
 public:
  explicit Cascade(Panel root);

  std::vector<Panel>& panels() { return panels_; }
  const std::vector<Panel>& panels() const { return panels_; }
  int keyboard_panel() const { return kbd_; }

  Outcome key(Key k);
  Outcome hover(int panel, int row);
  Outcome commit_hover(int panel);
  Outcome leave(int panel);
  Outcome press(int panel, int px, int py);
  Outcome release(int panel, int px, int py);
  Outcome wheel(int panel, int delta);
  // The deepest panel containing a screen point; −1 for none.
  int panel_at(int sx, int sy) const;

  // Exposed for tests and the key handler.
  Outcome activate(int panel, int row);
  void open_submenu(int panel, int row, bool by_keyboard);
  void set_focus(int panel, int row);
  void move_focus(int panel, int delta);
  void set_scroll(int panel, int value);

 private:
  void close_child(int panel);
  bool go_back(int panel);
  void stop_hover(int panel) { panels_[panel].hover_index = -1; }
  void stop_all_hover();
  void ensure_focus_visible(int panel);

  std::vector<Panel> panels_;
  int kbd_ = 0;
};

}  // namespace quivlet::shell::menu
