// The program's own tray menu: override-redirect popup windows drawn with Cairo and
// Pango from the synced TrayMenuState (theme colours and font), one window per open
// panel of the cascade (menu_layout.h), with a seat grab so that pointer and keyboard
// reach the menu and a click elsewhere closes it. Corners are rounded only where a
// compositor runs; without one transparent pixels would be black.
//
// Glyphs: the "Segoe MDL2 Assets" code points are drawn from that font when installed,
// otherwise from Unicode symbols of DejaVu Sans that stand in for them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/menu_layout.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkSeat GdkSeat;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _cairo cairo_t;
typedef union _GdkEvent GdkEvent;

namespace quivlet::shell {

class TrayMenu {
 public:
  using Choose = std::function<void(const std::string& id)>;

  // Opens the root panel for a click at (x, y) in the host's device pixels. Null when no
  // monitor or work area can hold it (logged).
  static std::unique_ptr<TrayMenu> open(GtkWidget* owner, const TrayMenuState& state, int x,
                                        int y, Choose on_choose);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  void close();
  bool is_open() const { return !closed_; }
  const menu::Cascade& cascade() const { return cascade_; }

  // The stand-in character drawn for an icon-font code point.
  static std::string glyph_text(char32_t glyph, bool have_icon_font);

 private:
  TrayMenu(menu::Panel root, const TrayMenuState& state, Choose on_choose);
  GtkWidget* make_window(int index);
  void sync_windows();
  void apply(const menu::Outcome& o);
  void grab();
  int index_of(GtkWidget* w) const;
  void draw(int index, cairo_t* cr);

  static int on_draw(GtkWidget*, cairo_t*, void*);
  static int on_motion(GtkWidget*, GdkEvent*, void*);
  static int on_button(GtkWidget*, GdkEvent*, void*);
  static int on_scroll(GtkWidget*, GdkEvent*, void*);
  static int on_key(GtkWidget*, GdkEvent*, void*);
  static int on_leave(GtkWidget*, GdkEvent*, void*);
  static int on_grab_broken(GtkWidget*, GdkEvent*, void*);

  menu::Cascade cascade_;
  TrayMenuPalette palette_;
  std::vector<GtkWidget*> windows_;
  PangoFontDescription* font_ = nullptr;
  PangoFontDescription* small_font_ = nullptr;
  PangoFontDescription* icon_font_ = nullptr;
  bool have_icon_font_ = false;
  bool composited_ = false;
  unsigned hover_timer_ = 0;
  unsigned grab_retry_ = 0;
  int grab_attempts_ = 0;
  int timer_panel_ = -1;
  GdkSeat* seat_ = nullptr;
  bool closed_ = false;
  Choose on_choose_;
};

}  // namespace quivlet::shell
