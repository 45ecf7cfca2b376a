// Reading single lines of addonlist.txt.
#include <algorithm>
#include <array>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"

namespace quivlet::addonlist {

using detail::lowerName;

// Returns the text between the first two double quotes, but only when the line holds at least four
// quotes, so a name without a quoted flag is rejected; for "workshop/1.vpk" "1" it gives
// workshop/1.vpk.
std::optional<std::string> parseAddonListLine(std::string_view line) {
  size_t q1 = line.find('"');
  if (q1 == std::string_view::npos) return std::nullopt;
  size_t q2 = line.find('"', q1 + 1);
  if (q2 == std::string_view::npos) return std::nullopt;
  size_t last = line.rfind('"');
  // at least four quotes: the name's closing quote lies before the flag's opening quote
  if (q2 >= last) return std::nullopt;
  size_t beforeLast = line.rfind('"', last - 1);
  if (beforeLast == std::string_view::npos || q2 >= beforeLast) return std::nullopt;
  return std::string(line.substr(q1 + 1, q2 - q1 - 1));
}

// The flag is the text between the last two quotes, trimmed of ASCII whitespace; only exactly "1"
// enables, so "0", "" or "yes" all give false.
std::optional<addonListEntry> parseAddonListEntry(std::string_view line) {
  auto name = parseAddonListLine(line);
  if (!name) return std::nullopt;
  // These searches cannot fail, because parseAddonListLine already required both of these quotes
  // to exist.
  size_t last = line.rfind('"');
  size_t beforeLast = line.rfind('"', last - 1);
  std::string_view flag = line.substr(beforeLast + 1, last - beforeLast - 1);
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!flag.empty() && blank(flag.front())) flag.remove_prefix(1);
  while (!flag.empty() && blank(flag.back())) flag.remove_suffix(1);
  return addonListEntry{std::move(*name), flag == "1"};
}

// Matches case-insensitively with either separator: "Workshop/123.vpk" lowers and becomes
// "workshop\123.vpk", so it counts.
bool isWorkshopAddonName(std::string_view name) {
  std::string n = lowerName(name);
  std::replace(n.begin(), n.end(), '/', '\\');
  return n.starts_with("workshop\\");
}

bool isAddonImageName(std::string_view name) {
  static const std::array<std::string_view, 5> kImageExts = {".jpg", ".jpeg", ".png", ".gif",
                                                            ".webp"};
  // the extension of the last path element (either separator)
  size_t sep = name.find_last_of("/\\");
  std::string_view base = sep == std::string_view::npos ? name : name.substr(sep + 1);
  // A base name with no dot has no extension; a base name such as ".png" still counts, its dot
  // being at 0.
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = lowerName(base.substr(dot));
  return std::find(kImageExts.begin(), kImageExts.end(), ext) != kImageExts.end();
}

// Index of the first line whose quoted name lies under workshop, or -1 when there is none; lines
// that do not parse are passed over.
int firstWorkshopLine(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = parseAddonListLine(lines[i]);
    if (name && isWorkshopAddonName(*name)) return static_cast<int>(i);
  }
  return -1;
}

// Searches from the end, so it finds the last line holding a '}' anywhere in it; the
// post-decrement test also stops cleanly on an empty vector.
int closingBraceLine(const std::vector<std::string>& lines) {
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].find('}') != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace quivlet::addonlist
