/*
 * Sanitises the menu state the interface syncs and maps its ids, colours and font list to what the
 * menu draws. cloneTrayMenuItems rebuilds the item tree, keeping only ids that trayMenuIDAllowed
 * accepts. Both rest on the same kGlyphs lookup that trayMenuGlyph draws from. trayMenuPalette
 * runs each theme string through trayMenuColor, with the default palette as the fallback.
 */
#include "shell/tray_menu_state.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace quivlet::shell {

namespace {

// These ids are allowed at any depth; "/tools" also supplies the glyph for every tool page.
constexpr std::array<std::pair<std::string_view, char32_t>, 20> kGlyphs{{
    {"/dashboard", 0xE80F},
    {"/public-servers", 0xE774},
    {"/favorites", 0xE734},
    {"/friends", 0xE716},
    {"/friends?view=friends", 0xE716},
    {"/friends?view=servers", 0xE968},
    {"/history", 0xE81C},
    {"/top-stats", 0xE9D2},
    {"/maps", 0xE707},
    {"/maps/collection", 0xE707},
    {"/maps/collection?view=folders", 0xE734},
    {"/maps/my-maps", 0xE8B7},
    {"/downloads", 0xE896},
    {"/tools", 0xE80A},
    {"/settings", 0xE713},
    {"/", 0xE712},
    {"launch", 0xE768},
    {"/addons", 0xE7B8},
    {"/addons/cloud", 0xE753},
    {"/addons/my", 0xE7B8},
}};

const char32_t* table_glyph(std::string_view id) {
  for (const auto& [k, g] : kGlyphs)
    if (k == id) return &g;
  return nullptr;
}

template <typename T>
void get_opt(const nlohmann::json& j, const char* key, T& out) {
  if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(out);
}

// Trims ASCII whitespace at both ends and lowercases byte by byte, so " #FFAA00 " becomes
// "#ffaa00".
std::string trim_lower(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  std::string out(s.substr(a, b - a));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool trayMenuIDAllowed(std::string_view id, int depth) {
  if (table_glyph(id)) return true;
  constexpr std::string_view tools = "/tools/";
  // Tool pages pass only at depth 1 or deeper, with a non-empty name and no slash, query,
  // fragment, backslash or whitespace after the prefix: "/tools/x" passes at depth 1 but not at
  // depth 0, and "/tools/x/y" never passes.
  if (depth < 1 || !id.starts_with(tools)) return false;
  std::string_view rest = id.substr(tools.size());
  return !rest.empty() && rest.find_first_of("/?#\\ \t\r\n") == std::string_view::npos;
}

std::vector<TrayMenuItem> cloneTrayMenuItems(const std::vector<TrayMenuItem>& items, bool ready,
                                             int depth) {
  std::vector<TrayMenuItem> out;
  // Depth starts at 0, so depths 0 to 3 are the four levels; children of a depth-3 item come back
  // empty.
  if (!ready || depth > 3) return out;
  std::set<std::string_view> seen;
  for (const auto& item : items) {
    // The cap counts kept items, so rejected and duplicate ids use up none of the 64 slots.
    // Duplicates are judged per level, since each recursive call has its own set.
    if (out.size() >= kTrayMenuMaxPerLevel) break;
    if (!trayMenuIDAllowed(item.ID, depth) || !seen.insert(item.ID).second) continue;
    TrayMenuItem copy{item.ID, item.Label, item.Active, item.Enabled, {}};
    copy.Children = cloneTrayMenuItems(item.Children, ready, depth + 1);
    out.push_back(std::move(copy));
  }
  return out;
}

char32_t trayMenuGlyph(std::string_view id) {
  if (const char32_t* g = table_glyph(id)) return *g;
  return *table_glyph("/tools");
}

TrayColor trayMenuColor(std::string_view text, TrayColor fallback) {
  std::string s = trim_lower(text);
  if (s.size() == 7 && s[0] == '#') {
    unsigned v = 0;
    int used = 0;
    // %n records how far the scan got, and used == 7 requires all six hex digits: "#1a2b3c" gives
    // 0x1A2B3C, while "#1a2b3z" stops early and gives the fallback.
    if (std::sscanf(s.c_str(), "#%6x%n", &v, &used) == 1 && used == 7) return v;
    return fallback;
  }
  int r = -1, g = -1, b = -1, used = 0;
  // Spaces in the format match any whitespace or none. used equals the length only when ")"
  // matched and nothing follows, so "rgb(255, 0, 16)" gives 0xFF0010 and "rgb(300, 0, 0)" gives
  // the fallback.
  if (std::sscanf(s.c_str(), "rgb(%d, %d, %d)%n", &r, &g, &b, &used) == 3 && used > 0 &&
      static_cast<size_t>(used) == s.size() && r >= 0 && r <= 255 && g >= 0 && g <= 255 &&
      b >= 0 && b <= 255)
    return static_cast<TrayColor>((r << 16) | (g << 8) | b);
  return fallback;
}

TrayMenuPalette trayMenuPalette(const TrayMenuTheme& t) {
  TrayMenuPalette d;
  return TrayMenuPalette{trayMenuColor(t.Surface, d.surface), trayMenuColor(t.Text, d.text),
                         trayMenuColor(t.Muted, d.muted),     trayMenuColor(t.Border, d.border),
                         trayMenuColor(t.Hover, d.hover),     trayMenuColor(t.Accent, d.accent),
                         trayMenuColor(t.AccentText, d.accentText),
                         trayMenuColor(t.Danger, d.danger)};
}

std::string trayMenuFontFamily(std::string_view list) {
  static constexpr std::string_view known[] = {"arial", "simsun", "segoe ui", "microsoft yahei",
                                               "microsoft yahei ui"};
  size_t start = 0;
  // The <= lets the entry after the last comma be checked; an empty list gives one empty entry,
  // then the default.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(start, end - start);
    // Spaces and quote marks around the name are not part of it; its case is kept.
    while (!entry.empty() && (entry.front() == '"' || entry.front() == '\'' || entry.front() == ' '))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == '"' || entry.back() == '\'' || entry.back() == ' '))
      entry.remove_suffix(1);
    // Case is ignored when comparing, but the list's spelling is returned: "'Segoe UI',
    // sans-serif" gives "Segoe UI".
    if (std::find(std::begin(known), std::end(known), trim_lower(entry)) != std::end(known))
      return std::string(entry);
    start = end + 1;
  }
  return "Microsoft YaHei UI";
}

}  // namespace quivlet::shell
