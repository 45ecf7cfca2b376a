// What the tray menu shows: the navigation entries and colours the interface sends with
// SyncTrayMenu, sanitised before they are kept, and the fixed tables the menu draws with
// (route glyphs, default palette). Platform-free; the GTK menu draws from these.
//
// JSON (bridge argument of SyncTrayMenu):
//   TrayMenuState {"items": [TrayMenuItem], "theme": TrayMenuTheme, "ready": bool}
//   TrayMenuItem  {"id": "/maps", "label": "地图", "active": bool, "enabled": bool,
//                  "children": [TrayMenuItem]   (left out when empty)}
//   TrayMenuTheme {"surface", "text", "muted", "border", "hover", "accent", "accentText",
//                  "danger", "fontFamily"}      (colours as "#rrggbb" or "rgb(r, g, b)")
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include "util/json_record.h"

namespace quivlet::shell {

struct TrayMenuItem {
  std::string ID;
  std::string Label;
  bool Active = false;
  bool Enabled = false;
  std::vector<TrayMenuItem> Children;
};

struct TrayMenuTheme {
  std::string Surface, Text, Muted, Border, Hover, Accent, AccentText, Danger;
  std::string FontFamily;
};

struct TrayMenuState {
  std::vector<TrayMenuItem> Items;
  TrayMenuTheme Theme;
  bool Ready = false;
};

template <class V>
void visit(V& v, TrayMenuItem& r) {
  v("id", r.ID);
  v("label", r.Label);
  v("active", r.Active);
  v("enabled", r.Enabled);
  v.omit_empty("children", r.Children);
}
QUIVLET_JSON_RECORD(TrayMenuItem)
template <class V>
void visit(V& v, TrayMenuTheme& r) {
  v("surface", r.Surface);
  v("text", r.Text);
  v("muted", r.Muted);
  v("border", r.Border);
  v("hover", r.Hover);
  v("accent", r.Accent);
  v("accentText", r.AccentText);
  v("danger", r.Danger);
  v("fontFamily", r.FontFamily);
}
QUIVLET_JSON_RECORD(TrayMenuTheme)
template <class V>
void visit(V& v, TrayMenuState& r) {
  v("items", r.Items);
  v("theme", r.Theme);
  v("ready", r.Ready);
}
QUIVLET_JSON_RECORD(TrayMenuState)

// Items nest at most four levels and each level keeps at most this many entries.
inline constexpr size_t kTrayMenuMaxPerLevel = 64;

// Keeps allowed ids only (once per level, at most 64 per level, four levels deep);
// nothing at all when the interface is not ready.
std::vector<TrayMenuItem> cloneTrayMenuItems(const std::vector<TrayMenuItem>& items, bool ready,
                                             int depth = 0);
// An id of the glyph table, or below the top level a "/tools/<name>" page.
bool trayMenuIDAllowed(std::string_view id, int depth);

// The icon-font character (a code point) drawn for a route; "/tools" for tool pages.
char32_t trayMenuGlyph(std::string_view id);
inline constexpr char32_t kGlyphShow = 0xE8A7, kGlyphQuit = 0xE8BB, kGlyphArrow = 0xE76C;

// A colour as 0xRRGGBB.
using TrayColor = uint32_t;
struct TrayMenuPalette {
  TrayColor surface = 0xFFFFFF, text = 0x252525, muted = 0x888888, border = 0xE5E5E5,
            hover = 0xF2F2F2, accent = 0x252525, accentText = 0xFFFFFF, danger = 0xDC3545;
};
// "#rrggbb" or "rgb(r, g, b)" (components 0-255), case and surrounding spaces ignored;
// anything else gives the fallback.
TrayColor trayMenuColor(std::string_view text, TrayColor fallback);
TrayMenuPalette trayMenuPalette(const TrayMenuTheme& theme);

// The first family of a CSS font-family list that is one of the menu's known faces (as
// written in the list), else "Microsoft YaHei UI". The drawing side maps it to an installed
// face through fontconfig.
std::string trayMenuFontFamily(std::string_view cssList);

}  // namespace quivlet::shell
