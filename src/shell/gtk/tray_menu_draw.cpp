// Painting of one tray menu panel. Coordinates follow the layout metrics of
// menu_layout.h, all scaled with s(v).
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "shell/gtk/tray_menu.h"

namespace quivlet::shell {

namespace {

// TrayColor is packed as 0xRRGGBB; for example, 0x336699 gives 0.2, 0.4 and 0.6.
void set_colour(cairo_t* cr, TrayColor c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is clamped to half the width and height so that the corner arcs never overlap; a
  // radius of 0 gives a plain rectangle.
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

std::string utf8(char32_t c) {
  // g_unichar_to_utf8 writes at most six bytes and returns the count, so the 8-byte buffer is
  // large enough.
  gchar buf[8] = {};
  int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
  return std::string(buf, n);
}

// Text in a box: centred, or left-aligned with an ellipsis when too long; one line,
// vertically centred.
void text(cairo_t* cr, PangoFontDescription* font, const std::string& s, int x0, int x1, int y,
          int h, bool centre) {
  PangoLayout* l = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(l, font);
  pango_layout_set_single_paragraph_mode(l, TRUE);
  pango_layout_set_text(l, s.c_str(), -1);
  int width = std::max(1, x1 - x0);
  // Gives the layout a fixed box width in Pango units, so that alignment and end ellipsizing apply
  // within x0 to x1; the width is kept at 1 or more.
  pango_layout_set_width(l, width * PANGO_SCALE);
  pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(l, centre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(l, &tw, &th);
  // Centres vertically by pixel height. For example, a 32-pixel row with 18-pixel text starts at y
  // + 7.
  cairo_move_to(cr, x0, y + (h - th) / 2.0);
  pango_cairo_show_layout(cr, l);
  g_object_unref(l);
}

}  // namespace

// With the icon font installed, the code point is drawn as is. Otherwise known code points map to
// look-alike Unicode symbols, and any other maps to a bullet.
std::string TrayMenu::glyph_text(char32_t glyph, bool have_icon_font) {
  if (have_icon_font) return utf8(glyph);
  switch (glyph) {
    case 0xE80F: return "⌂";   // home
    case 0xE774: return "◎";   // globe: public servers
    case 0xE734: return "★";   // favourite
    case 0xE716: return "☺";   // people
    case 0xE968: return "☰";   // server list
    case 0xE81C: return "↺";   // history
    case 0xE9D2: return "▤";   // chart
    case 0xE707: return "⚑";   // map
    case 0xE8B7: return "▭";   // folder
    case 0xE896: return "⤓";   // download
    case 0xE80A: return "⚒";   // tools
    case 0xE713: return "⚙";   // settings
    case 0xE712: return "⋯";   // more
    case 0xE768: return "▶";   // play: launch the game
    case 0xE7B8: return "▦";   // package
    case 0xE753: return "☁";   // cloud
    case 0xE8A7: return "▢";   // open the window
    case 0xE8BB: return "✕";   // quit
    case 0xE76C: return "›";   // submenu arrow
    default: return "•";
  }
}

void TrayMenu::draw(int index, cairo_t* cr) {
  const menu::Panel& p = cascade_.panels()[index];
  const TrayMenuPalette& c = palette_;
  auto s = [&](int v) { return p.s(v); };

  // Background and outline. Without a compositor the corners stay square (transparent
  // pixels would show black).
  cairo_save(cr);
  // The SOURCE operator replaces every pixel with full transparency, clearing the previous frame
  // so that the corners outside the rounded path stay clear.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  double radius = composited_ ? s(16) / 2.0 : 0;
  // Inset by half a pixel so that the 1-pixel outline falls on whole pixels.
  rounded(cr, 0.5, 0.5, p.width - 1, p.height - 1, radius);
  set_colour(cr, c.surface);
  cairo_fill_preserve(cr);
  set_colour(cr, c.border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // Rows are drawn only in the band between the header and a bottom margin of s(8), and the clip
  // hides rows that are partly scrolled out.
  int band_top = p.header, band_bottom = p.height - s(8);
  cairo_save(cr);
  cairo_rectangle(cr, 0, band_top, p.width, band_bottom - band_top);
  cairo_clip(cr);
  for (int i = 0; i < static_cast<int>(p.rows.size()); ++i) {
    const menu::Row& r = p.rows[i];
    // A row's y shifts up by the panel's scroll. Rows wholly above or below the band are skipped.
    int y = p.header + r.top - p.scroll;
    if (y + r.height <= band_top || y >= band_bottom) continue;
    if (r.separator) {
      set_colour(cr, c.border);
      cairo_rectangle(cr, s(14), y + r.height / 2, p.width - 2 * s(14), 1);
      cairo_fill(cr);
      continue;
    }
    bool focused = p.focus == i, open = p.child_index == i;
    TrayColor glyph_colour = c.muted, label_colour = c.text;
    if (r.active) {
      rounded(cr, s(6), y + 1, p.width - 2 * s(6), r.height - 2, s(9) / 2.0);
      set_colour(cr, c.accent);
      cairo_fill(cr);
      glyph_colour = label_colour = c.accentText;
    } else {
      if (focused || open) {
        rounded(cr, s(6), y + 1, p.width - 2 * s(6), r.height - 2, s(9) / 2.0);
        set_colour(cr, c.hover);
        cairo_fill(cr);
        // The quit row turns to the danger colour only while it is highlighted and not active.
        if (r.id == "quit") glyph_colour = label_colour = c.danger;
      }
    }
    // A disabled row is muted whatever its highlight state; its background is still drawn.
    if (!r.enabled) glyph_colour = label_colour = c.muted;
    set_colour(cr, glyph_colour);
    text(cr, icon_font_, glyph_text(r.glyph, have_icon_font_), s(15), s(35), y, r.height, true);
    set_colour(cr, label_colour);
    text(cr, font_, r.label, s(45), p.width - s(30), y, r.height, false);
    if (!r.children.empty())
      text(cr, icon_font_, glyph_text(kGlyphArrow, have_icon_font_), p.width - s(29),
           p.width - s(13), y, r.height, true);
    if (r.active && focused) {
      set_colour(cr, c.accentText);
      // Marks keyboard focus on an active row with a thin bar of width s(11) minus s(9) at its
      // left edge.
      cairo_rectangle(cr, s(9), y + s(9), s(11) - s(9), r.height - 2 * s(9));
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);

  set_colour(cr, c.muted);
  // The up indicator shows whenever the content is scrolled down.
  if (p.scroll > 0)
    text(cr, small_font_, "⌃", p.width - s(24), p.width - s(10), p.header, s(14), true);
  // The down indicator shows while content remains below the band. For example, with height 400,
  // header 10, margin 8 and scroll 0, 382 is less than content 500, so the arrow appears.
  if (p.height + p.scroll - p.header - s(8) < p.content)
    text(cr, small_font_, "⌄", p.width - s(25), p.width - s(9), p.height - s(13), s(13), true);
}

}  // namespace quivlet::shell
