/*
 * Lays out the tray menu as panels of rows and drives a cascade of open panels from keyboard and
 * mouse input. Row tops are offsets within a panel's content, which scrolls under a fixed header;
 * layout_root builds the root panel and places it near a given point inside the work area, and
 * layout_submenu builds a row's children beside it. Cascade keeps the open panels as a stack
 * (index 0 the root, each later panel the child of the one before) plus kbd_, the panel that keys
 * act on. Each input method returns an Outcome telling the caller whether to redraw, close
 * everything, report a chosen id, or start the hover timer that later calls commit_hover.
 */
#include "shell/gtk/menu_layout.h"

#include <algorithm>

namespace quivlet::shell::menu {

namespace {

Row item_row(const TrayMenuItem& item, int top, int height) {
  Row r;
  r.id = item.ID;
  r.label = item.Label;
  r.glyph = trayMenuGlyph(item.ID);
  r.active = item.Active;
  r.enabled = item.Enabled;
  r.top = top;
  r.height = height;
  r.children = item.Children;
  return r;
}

Row fixed_row(const char* id, const char* label, char32_t glyph, int top, int height) {
  Row r;
  r.id = id;
  r.label = label;
  r.glyph = glyph;
  r.top = top;
  r.height = height;
  return r;
}

Row separator_row(int top, int height) {
  Row r;
  r.separator = true;
  r.enabled = false;
  r.top = top;
  r.height = height;
  return r;
}

}  // namespace

// Zero for a panel whose height holds all its content; for a clipped panel, how far header,
// content and the s(8) padding exceed its height.
int Panel::max_scroll() const { return std::max(0, content + header + s(8) - height); }

bool Panel::selectable(int i) const {
  return i >= 0 && i < static_cast<int>(rows.size()) && rows[i].enabled && !rows[i].separator;
}

// Returns the selectable row under a panel-local point, or -1; points in the side insets, the
// header or the bottom padding miss. The point moves into content coordinates by adding scroll and
// removing the header: with header 6 and scroll 40, py 20 is content offset 54.
int Panel::hit(int px, int py) const {
  if (px < s(6) || px >= width - s(6) || py < header || py >= height - s(8)) return -1;
  int cy = py + scroll - header;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const Row& r = rows[i];
    if (cy >= r.top && cy < r.top + r.height) return selectable(i) ? i : -1;
  }
  return -1;
}

std::optional<Panel> layout_root(const TrayMenuState& state, int dpi, Rect work, int cx, int cy) {
  Panel p;
  p.dpi = std::max(dpi, 96);
  p.work = work;
  p.width = p.s(236);
  p.header = p.s(6);
  p.focus = 0;
  int top = 0;
  auto add = [&](Row r) {
    top += r.height;
    p.rows.push_back(std::move(r));
  };
  add(fixed_row("show", "显示主窗口", kGlyphShow, top, p.s(30)));
  std::vector<TrayMenuItem> items = cloneTrayMenuItems(state.Items, state.Ready);
  if (!items.empty()) {
    add(separator_row(top, p.s(9)));
    for (const auto& item : items) {
      // A row with ID "/" gets an extra separator before it and is still added as a row itself.
      if (item.ID == "/") add(separator_row(top, p.s(9)));
      add(item_row(item, top, p.s(30)));
    }
  }
  add(separator_row(top, p.s(9)));
  add(fixed_row("quit", "退出", kGlyphQuit, top, p.s(30)));
  p.content = top;
  // Clipped to the work area's height minus s(16); the menu is refused when nothing fits below the
  // header or the work area is narrower than the panel.
  p.height = std::min(p.content + p.header + p.s(8), work.height() - p.s(16));
  if (p.height <= p.header || work.width() < p.width) return std::nullopt;

  // Horizontally the panel starts at the cursor, shifts left to stay inside the right margin, then
  // never past the left one; vertically it sits above the cursor, is pushed down to the top margin
  // and then up if it would cross the bottom margin.
  int m = p.s(8);
  p.x = cx;
  if (p.x + p.width > work.right - m) p.x = work.right - m - p.width;
  p.x = std::max(p.x, work.left + m);
  p.y = std::max(cy - p.height, work.top + m);
  if (p.y + p.height > work.bottom - m) p.y = work.bottom - p.height - m;
  return p;
}

// The child overlaps its parent by one pixel on the side it opens to. It opens left when there is
// room there and either the parent opened left or the right side is too narrow, so a cascade keeps
// its direction. Both coordinates are then clamped to the work area, with y lined up on the row's
// on-screen top after the parent's scroll.
void submenu_position(const Panel& parent, int row_top, Panel& child) {
  const Rect& w = parent.work;
  int m = parent.s(8);
  int right = parent.x + parent.width - 1;
  int left = parent.x - child.width + 1;
  child.opens_left =
      left >= w.left + m && (parent.opens_left || right > w.right - m - child.width);
  child.x = child.opens_left ? left : right;
  child.x = std::max(std::min(child.x, w.right - m - child.width), w.left + m);
  child.y = parent.y + row_top - parent.scroll;
  child.y = std::max(std::min(child.y, w.bottom - m - child.height), w.top + m);
}

// Holds only the row's children, all one height and without separators; dpi, work area, width and
// header are copied from the parent.
Panel layout_submenu(const Panel& parent, int row) {
  Panel c;
  c.dpi = parent.dpi;
  c.work = parent.work;
  c.width = parent.width;
  c.header = parent.header;
  int top = 0;
  for (const auto& item : parent.rows[row].children) {
    c.rows.push_back(item_row(item, top, c.s(30)));
    top += c.s(30);
  }
  c.content = top;
  c.height = std::min(c.header + c.content + c.s(8), c.work.height() - c.s(16));
  submenu_position(parent, parent.rows[row].top, c);
  return c;
}

Cascade::Cascade(Panel root) { panels_.push_back(std::move(root)); }

void Cascade::stop_all_hover() {
  for (auto& p : panels_) p.hover_index = -1;
}

// Drops every panel deeper than panel and pulls the keyboard back if it was on one of them.
void Cascade::close_child(int panel) {
  if (panel + 1 < static_cast<int>(panels_.size())) panels_.resize(panel + 1);
  panels_[panel].child_index = -1;
  if (kbd_ > panel) kbd_ = panel;
}

bool Cascade::go_back(int panel) {
  if (panel <= 0) return false;
  close_child(panel - 1);
  kbd_ = panel - 1;
  return true;
}

// Scrolls by the least amount that brings the focused row fully into the band between header and
// bottom padding.
void Cascade::ensure_focus_visible(int panel) {
  Panel& p = panels_[panel];
  if (p.focus < 0 || p.focus >= static_cast<int>(p.rows.size())) return;
  const Row& r = p.rows[p.focus];
  int visible = p.height - p.header - p.s(8);
  if (r.top < p.scroll) set_scroll(panel, r.top);
  else if (r.top + r.height > p.scroll + visible) set_scroll(panel, r.top + r.height - visible);
}

// A new scroll moves the rows under any open child, so hovering stops and the child closes; an
// unchanged value does nothing.
void Cascade::set_scroll(int panel, int value) {
  Panel& p = panels_[panel];
  value = std::clamp(value, 0, p.max_scroll());
  if (value == p.scroll) return;
  p.scroll = value;
  stop_hover(panel);
  close_child(panel);
}

void Cascade::set_focus(int panel, int row) {
  stop_hover(panel);
  if (panels_[panel].focus != row) close_child(panel);
  panels_[panel].focus = row;
  ensure_focus_visible(panel);
}

// Steps by delta with wrap-around, skipping rows that are not selectable, and gives up after one
// full lap. With no focus, moving up starts from row 0 so the first step lands on the last row
// (n=5: ((0-1)%5+5)%5 = 4), while moving down from -1 lands on row 0.
void Cascade::move_focus(int panel, int delta) {
  Panel& p = panels_[panel];
  int n = static_cast<int>(p.rows.size());
  if (n == 0) return;
  int from = p.focus < 0 && delta < 0 ? 0 : p.focus;
  for (int k = 1; k <= n; ++k) {
    int i = ((from + k * delta) % n + n) % n;
    if (p.selectable(i)) {
      set_focus(panel, i);
      return;
    }
  }
}

// A child already open for this row is reused, not rebuilt. From the keyboard, a child without
// focus gets its first active selectable row, else its first selectable one, and takes the
// keyboard.
void Cascade::open_submenu(int panel, int row, bool by_keyboard) {
  Panel& p = panels_[panel];
  stop_hover(panel);
  if (row < 0 || row >= static_cast<int>(p.rows.size()) || !p.rows[row].enabled ||
      p.rows[row].children.empty())
    return;
  p.focus = row;
  if (!(p.child_index == row && panel + 1 < static_cast<int>(panels_.size()))) {
    close_child(panel);
    Panel child = layout_submenu(p, row);
    panels_[panel].child_index = row;
    panels_.push_back(std::move(child));
  }
  if (by_keyboard) {
    Panel& c = panels_[panel + 1];
    if (c.focus < 0) {
      for (int i = 0; i < static_cast<int>(c.rows.size()); ++i)
        if (c.selectable(i)) {
          c.focus = i;
          break;
        }
      for (int i = 0; i < static_cast<int>(c.rows.size()); ++i)
        if (c.selectable(i) && c.rows[i].active) {
          c.focus = i;
          break;
        }
    }
    kbd_ = panel + 1;
  }
}

// A row with children opens its submenu instead; a leaf closes the whole menu and reports its id.
Outcome Cascade::activate(int panel, int row) {
  Outcome o;
  const Panel& p = panels_[panel];
  if (!p.selectable(row)) return o;
  o.redraw = true;
  if (!p.rows[row].children.empty()) {
    open_submenu(panel, row, true);
    return o;
  }
  o.close_all = true;
  o.chosen = p.rows[row].id;
  return o;
}

Outcome Cascade::key(Key k) {
  stop_all_hover();
  // A kbd_ beyond the stack falls back to the root.
  int p = kbd_ < static_cast<int>(panels_.size()) ? kbd_ : 0;
  bool has_child = panels_[p].child_index >= 0 && p + 1 < static_cast<int>(panels_.size());
  Outcome o;
  o.redraw = true;
  switch (k) {
    case Key::Backspace:
    case Key::Left:
      if (has_child) close_child(p);
      else go_back(p);
      break;
    case Key::Tab:
    case Key::Down: move_focus(p, +1); break;
    case Key::Up: move_focus(p, -1); break;
    case Key::Enter:
    case Key::Space: return activate(p, panels_[p].focus);
    case Key::Right: open_submenu(p, panels_[p].focus, true); break;
    case Key::Escape:
      if (has_child) close_child(p);
      else if (!go_back(p)) o.close_all = true;
      break;
    case Key::Alt:
    case Key::Super: o.close_all = true; break;
    case Key::End: set_focus(p, static_cast<int>(panels_[p].rows.size()) - 1); break;
    case Key::Home: set_focus(p, 0); break;
  }
  return o;
}

// The focus follows the pointer at once, but opening or closing a child waits for the hover timer,
// which starts only for a row with children or while a child is open. Leaving the rows clears the
// focus unless a child is open, so the path to it stays highlighted; hovering again over a row
// already handled gives an empty Outcome.
Outcome Cascade::hover(int panel, int row) {
  Outcome o;
  kbd_ = panel;
  for (int i = 0; i < panel; ++i) stop_hover(i);
  Panel& p = panels_[panel];
  bool child_open = p.child_index >= 0 && panel + 1 < static_cast<int>(panels_.size());
  if (row < 0 || row >= static_cast<int>(p.rows.size())) {
    stop_hover(panel);
    if (!child_open && p.focus != -1) {
      p.focus = -1;
      o.redraw = true;
    }
    return o;
  }
  bool has_children = !p.rows[row].children.empty();
  if (p.focus == row &&
      (p.hover_index == row || p.child_index == row || (!child_open && !has_children)))
    return o;
  stop_hover(panel);
  p.focus = row;
  o.redraw = true;
  if (p.child_index == row && child_open) return o;
  if (!has_children && !child_open) return o;
  p.hover_index = row;
  o.start_timer = true;
  o.timer_panel = panel;
  return o;
}

// Acts only if the focus is still on the row the timer was started for: that row's submenu opens,
// or an open child closes when the row has none.
Outcome Cascade::commit_hover(int panel) {
  Outcome o;
  if (panel >= static_cast<int>(panels_.size())) return o;
  Panel& p = panels_[panel];
  int row = p.hover_index;
  p.hover_index = -1;
  if (row < 0 || p.focus != row) return o;
  o.redraw = true;
  if (!p.rows[row].children.empty()) open_submenu(panel, row, false);
  else close_child(panel);
  return o;
}

Outcome Cascade::leave(int panel) {
  if (panel < static_cast<int>(panels_.size())) stop_hover(panel);
  return {};
}

Outcome Cascade::press(int panel, int px, int py) {
  stop_all_hover();
  kbd_ = panel;
  panels_[panel].pressed = panels_[panel].hit(px, py);
  return {};
}

// A click activates only when press and release land on the same selectable row.
Outcome Cascade::release(int panel, int px, int py) {
  Panel& p = panels_[panel];
  int pressed = p.pressed;
  p.pressed = -1;
  int row = p.hit(px, py);
  if (row >= 0 && row == pressed) return activate(panel, row);
  return {};
}

// A delta of 120 moves the content by s(60), positive deltas toward the top; the focus and any
// pending press are dropped.
Outcome Cascade::wheel(int panel, int delta) {
  Panel& p = panels_[panel];
  stop_hover(panel);
  set_scroll(panel, p.scroll - delta * p.s(60) / 120);
  panels_[panel].focus = -1;
  panels_[panel].pressed = -1;
  kbd_ = panel;
  Outcome o;
  o.redraw = true;
  return o;
}

// Searched from the deepest panel down, since a child may overlap its parent.
int Cascade::panel_at(int sx, int sy) const {
  for (int i = static_cast<int>(panels_.size()) - 1; i >= 0; --i) {
    const Panel& p = panels_[i];
    if (sx >= p.x && sx < p.x + p.width && sy >= p.y && sy < p.y + p.height) return i;
  }
  return -1;
}

}  // namespace quivlet::shell::menu
