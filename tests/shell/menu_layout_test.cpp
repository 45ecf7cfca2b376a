// The tray menu without a display: placement inside the work area (a table of click
// points, work areas and menu sizes), submenu flips, and the cascade's keyboard, hover,
// click and scroll rules.
#include <gtest/gtest.h>

#include "shell/gtk/menu_layout.h"

namespace quivlet::shell::menu {
namespace {

// Builds an enabled entry labelled "label " plus its id.
shell::TrayMenuItem item(std::string id, std::vector<shell::TrayMenuItem> children = {}, bool active = false) {
  return shell::TrayMenuItem{id, "label " + id, active, true, std::move(children)};
}

// A ready menu with three entries; /tools holds two children, the second of them active.
shell::TrayMenuState navigation() {
  shell::TrayMenuState s;
  s.Ready = true;
  s.Items = {item("/maps"), item("/tools", {item("/tools/fonts"), item("/tools/vpk", {}, true)}),
             item("/settings")};
  return s;
}

// One placement case: the DPI, the work area, the click point and the expected panel rectangle.
struct Place {
  const char* name;
  int dpi;
  Rect work;
  int cx, cy;
  int want_x, want_y, want_w, want_h;
};

TEST(MenuPlacement, RootOpensUpwardsInsideTheWorkArea) {
  shell::TrayMenuState not_ready;  // "显示主窗口", separator, "退出": 30 + 9 + 30 + 6 + 8 = 83
  // Traced from the first case: the 236 x 83 menu opens upward from the click, then is pushed back
  // to stay 8 pixels inside the work area, so x = 1920 - 236 - 8 = 1676 and y = 1040 - 83 - 8 =
  // 949. The expected values treat the work area's last two numbers as its right and bottom edges.
  // At 144 DPI every size grows by 1.5: 236 becomes 354, and the rows 45 + 14 + 45 plus padding of
  // 9 + 12 give a height of 125.
  const Place cases[] = {
      {"taskbar at the bottom right", 96, {0, 0, 1920, 1040}, 1800, 1060, 1676, 949, 236, 83},
      {"top panel, click at its left", 96, {0, 32, 1920, 1080}, 100, 10, 100, 40, 236, 83},
      {"left screen edge", 96, {0, 0, 1920, 1080}, 0, 500, 8, 417, 236, 83},
      {"second monitor, bottom right", 96, {1920, 0, 3840, 1080}, 3830, 1075, 3596, 989, 236, 83},
      {"144 DPI", 144, {0, 0, 1920, 1080}, 1000, 1000, 1000, 875, 354, 125},
      {"below 96 DPI counts as 96", 72, {0, 0, 1920, 1080}, 500, 500, 500, 417, 236, 83},
      {"work area shorter than the menu", 96, {0, 0, 800, 60}, 400, 59, 400, 8, 236, 44},
  };
  for (const Place& c : cases) {
    auto p = layout_root(not_ready, c.dpi, c.work, c.cx, c.cy);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->x, c.want_x) << c.name;
    EXPECT_EQ(p->y, c.want_y) << c.name;
    EXPECT_EQ(p->width, c.want_w) << c.name;
    EXPECT_EQ(p->height, c.want_h) << c.name;
  }
  // Placement fails when the menu is wider than the work area, or when the work area minus its
  // margins has no room for one row.
  EXPECT_FALSE(layout_root(not_ready, 96, {0, 0, 200, 1080}, 10, 10)) << "narrower than the menu";
  EXPECT_FALSE(layout_root(not_ready, 96, {0, 0, 800, 20}, 10, 10)) << "no room for a row";
}

TEST(MenuPlacement, RowsAndSeparators) {
  shell::TrayMenuState s = navigation();
  // The "/" entry gets a group of its own, with a separator before and after it.
  s.Items.push_back(item("/"));
  auto p = layout_root(s, 144, {0, 0, 1920, 1080}, 0, 0);
  ASSERT_TRUE(p);
  std::vector<std::string> got;
  for (const Row& r : p->rows) got.push_back(r.separator ? "-" : r.id);
  EXPECT_EQ(got, (std::vector<std::string>{"show", "-", "/maps", "/tools", "/settings", "-", "/",
                                           "-", "quit"}));
  EXPECT_EQ(p->rows[0].label, "显示主窗口");
  EXPECT_EQ(p->rows.back().label, "退出");
  // At 144 DPI a row is 30 x 1.5 = 45 and a separator is 9 x 1.5 = 13.5, rounded to 14. Row tops
  // count from the first row.
  EXPECT_EQ(p->rows[2].height, 45);
  EXPECT_EQ(p->rows[1].height, 14);
  EXPECT_EQ(p->rows[3].top, 45 + 14 + 45);
}

// One submenu case: the parent's x, side and scroll, the top of the row it opens from, and the
// expected child position and side.
struct Flip {
  const char* name;
  int parent_x;
  bool parent_left;
  int row_top, parent_scroll;
  int want_x, want_y;
  bool want_left;
};

TEST(MenuPlacement, SubmenusFlipAtTheEdges) {
  // A child overlaps its parent by one pixel: 600 + 236 - 1 = 835 on the right and 600 - 235 = 365
  // on the left. It keeps the parent's side while it fits within the 8-pixel margin, and flips
  // otherwise. Its y is parent y + row top - scroll, for example 500 + 300 - 120 = 680. If that
  // would put its bottom past 1080 - 8, it is moved up to end there.
  const Flip cases[] = {
      {"room on the right", 600, false, 30, 0, 835, 530, false},
      {"no room on the right", 1676, false, 30, 0, 1441, 530, true},
      {"parent opened left: keeps left while it fits", 600, true, 30, 0, 365, 530, true},
      {"parent opened left, no room left", 100, true, 30, 0, 335, 530, false},
      {"scrolled parent", 600, false, 300, 120, 835, 680, false},
      {"near the bottom: moved up", 600, false, 900, 0, 835, 1072 - 6 - 60 - 8, false},
  };
  for (const Flip& c : cases) {
    Panel parent;
    parent.work = {0, 0, 1920, 1080};
    parent.x = c.parent_x;
    parent.y = 500;
    parent.width = 236;
    parent.opens_left = c.parent_left;
    parent.scroll = c.parent_scroll;
    Panel child;
    child.width = 236;
    child.height = 6 + 60 + 8;
    submenu_position(parent, c.row_top, child);
    EXPECT_EQ(child.x, c.want_x) << c.name;
    EXPECT_EQ(child.y, c.want_y) << c.name;
    EXPECT_EQ(child.opens_left, c.want_left) << c.name;
  }
}

// Opens the navigation menu at 96 DPI.
Cascade open_navigation() {
  auto root = layout_root(navigation(), 96, {0, 0, 1920, 1080}, 1000, 1000);
  EXPECT_TRUE(root);
  return Cascade(*root);
}

TEST(MenuCascade, KeyboardReachesASubmenuLeaf) {
  Cascade c = open_navigation();
  // Rows: 0 show, 1 -, 2 /maps, 3 /tools, 4 /settings, 5 -, 6 quit. The first row has focus.
  EXPECT_EQ(c.panels()[0].focus, 0);
  c.key(Key::Down);
  EXPECT_EQ(c.panels()[0].focus, 2) << "separators are skipped";
  // Tab moves the focus like Down.
  c.key(Key::Tab);
  EXPECT_EQ(c.panels()[0].focus, 3);
  // Right opens the focused row's submenu and hands the keyboard to it. The child is placed level
  // with the row it came from.
  c.key(Key::Right);
  ASSERT_EQ(c.panels().size(), 2u);
  EXPECT_EQ(c.keyboard_panel(), 1);
  EXPECT_EQ(c.panels()[1].focus, 1) << "the active entry gets the focus";
  EXPECT_EQ(c.panels()[1].x, c.panels()[0].x + 235);
  EXPECT_EQ(c.panels()[1].y, c.panels()[0].y + c.panels()[0].rows[3].top);
  c.key(Key::Up);
  Outcome o = c.key(Key::Enter);
  EXPECT_TRUE(o.close_all);
  EXPECT_EQ(o.chosen, "/tools/fonts");
}

TEST(MenuCascade, EscapeLeftAndWrapping) {
  Cascade c = open_navigation();
  c.key(Key::Up);
  EXPECT_EQ(c.panels()[0].focus, 6) << "wraps to the last row";
  // Down from the last row wraps back to 0, and End and Home jump to the last and first rows.
  c.key(Key::Down);
  EXPECT_EQ(c.panels()[0].focus, 0);
  c.key(Key::End);
  EXPECT_EQ(c.panels()[0].focus, 6);
  c.key(Key::Home);
  EXPECT_EQ(c.panels()[0].focus, 0);

  c.open_submenu(0, 3, true);
  ASSERT_EQ(c.panels().size(), 2u);
  EXPECT_FALSE(c.key(Key::Escape).close_all);
  EXPECT_EQ(c.panels().size(), 1u) << "Escape goes back to the parent";
  c.open_submenu(0, 3, true);
  // Left also closes only the submenu, and Alt and Super close the whole menu, as Escape does at
  // the root.
  c.key(Key::Left);
  EXPECT_EQ(c.panels().size(), 1u);
  EXPECT_TRUE(c.key(Key::Escape).close_all) << "Escape at the root closes the menu";
  EXPECT_TRUE(c.key(Key::Alt).close_all);
  EXPECT_TRUE(c.key(Key::Super).close_all);

  Cascade d = open_navigation();
  // From the first row, Up reaches quit, and Space chooses it as Enter would.
  Outcome quit = d.key(Key::Up);
  quit = d.key(Key::Space);
  EXPECT_EQ(quit.chosen, "quit");
}

TEST(MenuCascade, HoverOpensAfterTheDelayAndMovingOnClosesIt) {
  Cascade c = open_navigation();
  Outcome o = c.hover(0, 3);
  EXPECT_TRUE(o.start_timer);
  EXPECT_EQ(c.panels().size(), 1u) << "nothing opens before the timer";
  c.hover(0, 2);  // moved on to a plain row within the delay
  // commit_hover acts on the row hovered last, so moving on to a plain row before the timer fires
  // cancels the pending opening.
  c.commit_hover(0);
  EXPECT_EQ(c.panels().size(), 1u) << "the stale timer opens nothing";

  c.hover(0, 3);
  c.commit_hover(0);
  ASSERT_EQ(c.panels().size(), 2u);
  EXPECT_EQ(c.panels()[1].focus, -1) << "opened by the pointer: no focus inside";
  o = c.hover(0, 2);
  EXPECT_TRUE(o.start_timer) << "leaving an open submenu waits too";
  EXPECT_EQ(c.panels().size(), 2u);
  // The commit closes the submenu once the pointer has settled on a plain row.
  c.commit_hover(0);
  EXPECT_EQ(c.panels().size(), 1u);
}

TEST(MenuCascade, PressAndReleaseOnTheSameRowOnly) {
  Cascade c = open_navigation();
  const Panel& p = c.panels()[0];
  // Each hit point is the panel's header plus a row top plus 5, so it falls inside that row.
  auto row_y = [&](int i) { return p.header + p.rows[i].top + 5; };
  // A row is chosen only when press and release land on the same row.
  c.press(0, 50, row_y(2));
  EXPECT_TRUE(c.release(0, 50, row_y(4)).chosen.empty());
  c.press(0, 50, row_y(2));
  EXPECT_EQ(c.release(0, 50, row_y(2)).chosen, "/maps");
  EXPECT_EQ(c.panels()[0].hit(2, row_y(2)), -1) << "the inset at the left is no row";
  EXPECT_EQ(c.panels()[0].hit(50, p.header + p.rows[1].top + 2), -1) << "separator";
}

TEST(MenuCascade, ScrollingALongSubmenu) {
  shell::TrayMenuState s;
  s.Ready = true;
  std::vector<shell::TrayMenuItem> tools;
  for (int i = 0; i < 70; ++i) tools.push_back(item("/tools/t" + std::to_string(i)));
  s.Items = {item("/tools", tools)};
  auto root = layout_root(s, 96, {0, 0, 1000, 400}, 100, 390);
  ASSERT_TRUE(root);
  Cascade c(*root);
  // Only 64 of the 70 children become rows, and the panel height is clamped to 400 - 16 = 384.
  // That makes max_scroll = 64 x 30 + 6 + 8 - 384 = 1550.
  c.open_submenu(0, 2, true);
  ASSERT_EQ(c.panels().size(), 2u);
  const Panel& sub = c.panels()[1];
  EXPECT_EQ(sub.rows.size(), 64u);
  EXPECT_EQ(sub.height, 400 - 16);
  EXPECT_EQ(sub.max_scroll(), 64 * 30 + 6 + 8 - 384);
  // A wheel delta of -120 scrolls down by 60 pixels without moving the focus, and a large positive
  // delta clamps at 0.
  c.wheel(1, -120);
  EXPECT_EQ(c.panels()[1].scroll, 60);
  EXPECT_EQ(c.panels()[1].focus, -1);
  c.wheel(1, 120 * 10);
  EXPECT_EQ(c.panels()[1].scroll, 0);
  // End and Home move the scroll along with the focus, to max_scroll and back to 0.
  c.key(Key::End);
  EXPECT_EQ(c.panels()[1].scroll, c.panels()[1].max_scroll()) << "the focused last row is shown";
  c.key(Key::Home);
  EXPECT_EQ(c.panels()[1].scroll, 0);
  // panel_at maps a screen point to the index of the panel that contains it, or -1 if none does.
  EXPECT_EQ(c.panel_at(c.panels()[1].x + 5, c.panels()[1].y + 5), 1);
  EXPECT_EQ(c.panel_at(0, 0), -1);
}

}  // namespace
}  // namespace quivlet::shell::menu
