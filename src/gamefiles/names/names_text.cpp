// The character table, the language helpers and the text files of the names package.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "gamefiles/captions/captions.h"
#include "gamefiles/names/names.h"
#include "steam/text.h"
#include "steam/vdf.h"
#include "util/files.h"

namespace quivlet::names {

// The addoninfo.txt of the names package, KeyValues text with CRLF line endings.
const char kNameAddonInfo[] =
    "\"AddonInfo\"\r\n{\r\n"
    "\t\"addonSteamAppID\"\t\t\"550\"\r\n"
    "\t\"addonTitle\"\t\t\"OVNQ 角色名称替换\"\r\n"
    "\t\"addonDescription\"\t\"由 Tovanel Quivlet 生成：修改生还者与特殊感染者的显示名称。\"\r\n"
    "\t\"addonVersion\"\t\t\"1\"\r\n"
    "\t\"addonAuthor\"\t\t\"Tovanel Quivlet\"\r\n"
    "}\r\n";

namespace {

// The primary token is built from the id, so "hunter" gives "L4D_class_hunter_name"; the other
// tokens come from the caller.
gameCharacter infected(const std::string& id, const std::string& code,
                       std::vector<std::string> extra) {
  return {id, "infected", code, "L4D_class_" + id + "_name", std::move(extra)};
}

// The one extra token comes from the code, so "Bill" gives "L4D360UI_Loading_As_Bill".
gameCharacter survivor(const std::string& id, const std::string& code, const std::string& primary) {
  return {id, "survivor", code, primary, {"L4D360UI_Loading_As_" + code}};
}

// Five tokens every call gives, then the AsA and UI tokens when asked for: "smoker" with both
// gives seven, "spitter" with neither gives five.
std::vector<std::string> specialExtras(const std::string& id, const std::string& upper, bool asA,
                                       const std::string& asAName, const std::string& ui) {
  std::vector<std::string> v = {"L4D_class_" + id + "_player_name", "L4D_KILLED_" + upper,
                                "L4D_spawn_select_mode_" + id + "_title",
                                "L4D_spawn_select_mode_" + id + "_text",
                                "L4D_spawn_select_mode_class_" + upper};
  if (asA) v.push_back("L4D_pz_AsA" + asAName);
  if (!ui.empty()) v.push_back(ui);
  return v;
}

// Only ASCII capitals change; every other byte, UTF-8 ones included, is kept.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Built once on first use. Its order is the order of the state file and decides which character
// claims a shared subtitle name.
const std::vector<gameCharacter>& gameCharacters() {
  static const std::vector<gameCharacter> table = [] {
    std::vector<gameCharacter> t = {
        survivor("bill", "Bill", "L4D360UI_NamVet"),
        survivor("zoey", "Zoey", "L4D360UI_TeenGirl"),
        survivor("francis", "Francis", "L4D360UI_Biker"),
        survivor("louis", "Louis", "L4D360UI_Manager"),
        survivor("coach", "Coach", "L4D360UI_Coach"),
        survivor("ellis", "Ellis", "L4D360UI_Mechanic"),
        survivor("rochelle", "Rochelle", "L4D360UI_Producer"),
        survivor("nick", "Nick", "L4D360UI_Gambler"),
        infected("hunter", "Hunter",
                 specialExtras("hunter", "HUNTER", true, "Hunter", "L4D360UI_Hunter")),
        infected("boomer", "Boomer",
                 specialExtras("boomer", "BOOMER", true, "Boomer", "L4D360UI_Boomer")),
        infected("smoker", "Smoker",
                 specialExtras("smoker", "SMOKER", true, "Smoker", "L4D360UI_Smoker")),
        infected("spitter", "Spitter", specialExtras("spitter", "SPITTER", false, "", "")),
        infected("jockey", "Jockey", specialExtras("jockey", "JOCKEY", false, "", "")),
        infected("charger", "Charger", specialExtras("charger", "CHARGER", false, "", "")),
        infected("tank", "Tank",
                 {"L4D_class_tank_player_name", "L4D_pz_AsATank", "L4D_Zombie_UI_Tank"}),
        infected("witch", "Witch", {}),
    };
    // The game's files spell this token so.
    t[12].extra[0] = "L4D_class_jokcey_player_name";
    // Index 12 is the jockey in the list above and extra[0] the player_name token specialExtras
    // puts first, so reordering the list would rewrite another character's token.
    return t;
  }();
  return table;
}

// Follows registry, HKCU, Software, Valve, Steam, language, matching keys case-insensitively and
// taking the first match per level; a missing key or a block gives "". The value is trimmed and
// lowercased, so "SChinese" gives "schinese", and "korean" becomes "koreana".
std::string languageFromRegistryVDF(std::string_view text) {
  auto nodes = steam::parseVDF(text);
  const std::vector<steam::vdfNode>* level = &nodes;
  const steam::vdfNode* found = nullptr;
  for (std::string_view key : {"registry", "hkcu", "software", "valve", "steam", "language"}) {
    found = nullptr;
    for (const auto& n : *level)
      if (lower(n.key) == key) {
        found = &n;
        break;
      }
    if (!found) return "";
    level = &found->children;
  }
  if (found->isBlock()) return "";
  std::string lang = lower(steam::trimSpace(found->value));
  return lang == "korean" ? "koreana" : lang;
}

// The first readable file naming a language wins; unreadable files and ones without the key are
// skipped, and with none the result is "schinese".
std::string detectGameLanguage(const std::vector<std::filesystem::path>& registryFiles) {
  for (const auto& p : registryFiles) {
    auto bytes = util::read_file(p);
    if (!bytes) continue;
    if (auto lang = languageFromRegistryVDF(*bytes); !lang.empty()) return lang;
  }
  return "schinese";
}

// Checks the native Steam registry file under HOME, then the Flatpak one; without HOME only the
// fallback remains.
std::string detectGameLanguage() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return detectGameLanguage(std::vector<std::filesystem::path>{});
  std::filesystem::path h(home);
  return detectGameLanguage(
      {h / ".steam" / "registry.vdf", h / ".var/app/com.valvesoftware.Steam/.steam/registry.vdf"});
}

// Known codes take fixed spellings; others get the first ASCII letter uppercased, so "russian"
// gives "Russian". An empty code returns "English" before out[0] is touched.
std::string gameNameLanguageToken(std::string_view language) {
  static const std::map<std::string, std::string, std::less<>> fixed = {
      {"latam", "Latam"},        {"korean", "Korean"},     {"koreana", "Korean"},
      {"english", "English"},    {"schinese", "Schinese"}, {"tchinese", "Tchinese"},
      {"brazilian", "Brazilian"}};
  if (language.empty()) return "English";
  if (auto it = fixed.find(language); it != fixed.end()) return it->second;
  std::string out(language);
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Unknown codes are their own display name.
std::string languageDisplayName(std::string_view language) {
  static const std::map<std::string, std::string, std::less<>> names = {
      {"english", "English"},  {"korean", "한국어"},   {"koreana", "한국어"},
      {"russian", "Русский"},  {"japanese", "日本語"}, {"schinese", "简体中文"},
      {"tchinese", "繁體中文"}};
  if (auto it = names.find(language); it != names.end()) return it->second;
  return std::string(language);
}

// Only backslash and double quote are escaped, so a"b becomes a\"b; line breaks pass through.
std::string escapeKeyValues(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

namespace {

// One token line: "key" … "value"; escapes are not interpreted.
bool parseResTokenLine(std::string_view line, std::string& key, std::string& value) {
  // Handles CRLF text split on LF. A line with one quoted string, such as a block name, returns
  // false, and any text after the value, such as a condition, is ignored.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = steam::trimSpace(line);
  if (line.empty() || line[0] != '"') return false;
  size_t k = line.find('"', 1);
  if (k == std::string_view::npos) return false;
  key = std::string(line.substr(1, k - 1));
  std::string_view rest = steam::trimSpace(line.substr(k + 1));
  if (rest.empty() || rest[0] != '"') return false;
  size_t v = rest.find('"', 1);
  if (v == std::string_view::npos) return false;
  value = std::string(rest.substr(1, v - 1));
  return true;
}

}  // namespace

// The loop runs once past the last LF so a final line without a break is read too. Keys starting
// with "[english]" are dropped, and emplace leaves the first value of a repeated key.
tokenMap parseResTokens(std::string_view bytes) {
  std::string text = captions::decodeLocalizedText(bytes);
  tokenMap out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string key, value;
    if (parseResTokenLine(std::string_view(text).substr(start, end - start), key, value) &&
        !key.starts_with("[english]"))
      out.emplace(std::move(key), std::move(value));
    start = end + 1;
  }
  return out;
}

// Sorting makes the same tokens always give the same bytes. Values are escaped, keys are not, and
// encodeUTF16LEBOM produces the returned bytes.
std::string buildNameTokenFile(std::string_view language, const tokenMap& tokens) {
  std::vector<std::pair<std::string, std::string>> sorted(tokens.begin(), tokens.end());
  std::sort(sorted.begin(), sorted.end());
  std::string s = "\"lang\"\r\n{\r\n\t\"Language\"\t\"" + gameNameLanguageToken(language) +
                  "\"\r\n\t\"Tokens\"\r\n\t{\r\n";
  for (const auto& [k, v] : sorted) s += "\t\t\"" + k + "\"\t\t\"" + escapeKeyValues(v) + "\"\r\n";
  s += "\t}\r\n}\r\n";
  return captions::encodeUTF16LEBOM(s);
}

// Both switches come first as "1" or "0", then one line per table character whose name is
// non-empty after trimming; ids not in the table are dropped. getGameNameState reads this back.
std::string buildNameStateFile(const std::map<std::string, std::string>& requested, bool hud,
                               bool subtitles) {
  std::string s = "\"OVNQCharacterNames\"\r\n{\r\n";
  s += std::string("\t\"replace_hud\"\t\t\"") + (hud ? "1" : "0") + "\"\r\n";
  s += std::string("\t\"replace_subtitles\"\t\t\"") + (subtitles ? "1" : "0") + "\"\r\n";
  for (const auto& c : gameCharacters()) {
    auto it = requested.find(c.id);
    if (it == requested.end()) continue;
    std::string name(steam::trimSpace(it->second));
    if (name.empty()) continue;
    s += "\t\"" + c.id + "\"\t\t\"" + escapeKeyValues(name) + "\"\r\n";
  }
  s += "}\r\n";
  return s;
}

}  // namespace quivlet::names
