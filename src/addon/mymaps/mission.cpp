/*
 * Finds a mission script's Name, DisplayTitle and every Map value with line-anchored regex
 * searches over the raw text instead of parsing its KeyValues structure. parseMissionScript stores
 * the path and package as given, keeps the first Name and DisplayTitle match, and collects Map
 * values trimmed, lower-cased and each once in first-seen order. campaignIndexOf turns a script's
 * base name into its campaign number.
 */
#include "addon/mymaps/mission.h"
#include "util/text.h"

#include <re2/re2.h>

#include <charconv>

namespace quivlet::mymaps {

namespace {

const RE2& namePattern() {
  // The key may be quoted or not and is matched in any case, but the value must be quoted and
  // close within 64 characters, or that line does not match.
  static const RE2 re(R"re((?mi)^\s*"?Name"?\s+"([^"]{1,64})")re");
  return re;
}
const RE2& titlePattern() {
  static const RE2 re(R"re((?mi)^\s*"?DisplayTitle"?\s+"([^"]{1,128})")re");
  return re;
}
const RE2& mapPattern() {
  // Quotes around the value are optional, so `Map C1M1_Hotel` matches as well as `"Map"
  // "C1M1_Hotel"`; either gives "c1m1_hotel" after lower-casing below.
  static const RE2 re(R"re((?mi)^\s*"?Map"?\s*"?([A-Za-z0-9_\-.]{1,64})"?)re");
  return re;
}

// Group 1 of the first match, trimmed.
std::string firstGroup(const RE2& re, std::string_view text) {
  re2::StringPiece m[2];
  // No match gives "", the same result as an empty value.
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, m, 2))
    return {};
  return std::string(util::trim(std::string_view(m[1].data(), m[1].size())));
}

}  // namespace

std::optional<missionScript> parseMissionScript(std::string_view path, std::string_view pkg,
                                                std::string_view text) {
  missionScript ms;
  ms.Path = path;
  ms.Pkg = pkg;
  ms.Name = firstGroup(namePattern(), text);
  ms.DisplayTitle = firstGroup(titlePattern(), text);

  // Matches run from where the previous one ended; "^" still sees the real line starts
  // because the whole text stays the context of every search.
  const RE2& re = mapPattern();
  re2::StringPiece all(text.data(), text.size());
  re2::StringPiece m[2];
  size_t pos = 0;
  // A trimmed value can come out empty; it is dropped below.
  while (pos <= text.size() && re.Match(all, pos, text.size(), RE2::UNANCHORED, m, 2)) {
    std::string map(util::trim(std::string_view(m[1].data(), m[1].size())));
    for (char& c : map)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    bool seen = false;
    for (const std::string& known : ms.Maps) seen = seen || known == map;
    if (!map.empty() && !seen) ms.Maps.push_back(std::move(map));
    size_t end = static_cast<size_t>(m[0].data() - text.data()) + m[0].size();
    // The search always moves forward at least one byte, so the loop ends.
    pos = end > pos ? end : pos + 1;
  }
  // A script with none of the three keys yields nothing.
  if (ms.Name.empty() && ms.DisplayTitle.empty() && ms.Maps.empty()) return std::nullopt;
  return ms;
}

int64_t campaignIndexOf(std::string_view path) {
  constexpr int64_t kNotANumber = 1073741824;
  size_t slash = path.find_last_of('/');
  std::string_view base = slash == path.npos ? path : path.substr(slash + 1);
  if (base.ends_with(".txt")) base.remove_suffix(4);
  // Example: "missions/campaign12.txt" gives "campaign12.txt", then "campaign12", then "12".
  if (base.starts_with("campaign")) base.remove_prefix(8);
  // A decimal integer with an optional sign, as the game's own numbering tools accept.
  std::string_view digits = base;
  bool negative = false;
  // The sign is handled here because from_chars does not accept a leading '+'.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return kNotANumber;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters ("12a"), values that do not fit and values above INT32_MAX all give
  // kNotANumber.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > INT32_MAX)
    return kNotANumber;
  return negative ? -value : value;
}

}  // namespace quivlet::mymaps
