// The byte-range editor and the small value helpers built on the parser's offsets.
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "gamefiles/keyvalues/keyvalues.h"

namespace quivlet::keyvalues {

Result<std::string> applyKVEdits(std::string_view text, const std::vector<kvEdit>& edits) {
  if (edits.empty()) return std::string(text);
  std::vector<const kvEdit*> order;
  order.reserve(edits.size());
  for (const kvEdit& e : edits) order.push_back(&e);
  // Descending by start; the sort is stable, so edits sharing a start keep their list order here,
  // and the reverse walk below turns that around, putting the later insertion earlier in the
  // output.
  std::stable_sort(order.begin(), order.end(),
                   [](const kvEdit* a, const kvEdit* b) { return a->start > b->start; });

  // Checked from the end of the text towards its start, the order they are applied in.
  const int64_t len = static_cast<int64_t>(text.size());
  // bound is the lowest start seen so far, and each edit must end at or before it. Example: [5,7)
  // then [2,5) passes because they touch, but [2,6) fails. At a shared start, a replacement must
  // come before an insertion in the list, or the insertion's start becomes the bound the
  // replacement's end exceeds.
  int64_t bound = len + 1;
  // Only inserted bytes are summed, so the reserve is an upper bound on the output size.
  size_t grow = 0;
  for (const kvEdit* e : order) {
    // A start past the text is caught too, because end must be at least start and at most len.
    if (e->start < 0 || e->end > len || e->end < e->start)
      return fail(fmt::format("内部错误：替换区间越界 [{},{})", e->start, e->end));
    if (e->end > bound)
      return fail(fmt::format("内部错误：替换区间重叠 [{},{})", e->start, e->end));
    bound = e->start;
    grow += e->text.size();
  }

  // Valid and disjoint: assemble front to back in one buffer.
  std::string out;
  out.reserve(text.size() + grow);
  // at is the end, in the unedited text, of the last edit copied. The disjointness check
  // guarantees every later start is at least at.
  int64_t at = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const kvEdit* e = *it;
    out.append(text.substr(static_cast<size_t>(at), static_cast<size_t>(e->start - at)));
    out.append(e->text);
    at = e->end;
  }
  // Whatever follows the last edit, or the whole tail when every edit sits at the front.
  out.append(text.substr(static_cast<size_t>(at)));
  return out;
}

// Without a node or a value it returns the default, with ok false and an empty range.
kvValueEdit setValueEdit(const kvNode* node, std::string_view value) {
  if (!node || !node->HasValue) return {};
  kvValueEdit e;
  e.text = "\"" + escapeKVQuote(value) + "\"";
  // ValStart is the first content byte and ValEnd the closing quote, so a quoted value widens by
  // one on each side. Example: with the opening quote of "ab" at 4, ValStart is 5, ValEnd is 7,
  // and the edit covers [4,8). An unquoted value is replaced in place and gains quotes.
  e.start = node->Quoted ? node->ValStart - 1 : node->ValStart;
  e.end = node->Quoted ? node->ValEnd + 1 : node->ValEnd;
  e.ok = true;
  return e;
}

std::string escapeKVQuote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    // Each backslash or quote gets one backslash in front, so a"b becomes a\"b.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string kvLineIndent(std::string_view text, int64_t offset) {
  size_t off = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size())));
  // The search starts at off-1, so an offset on a '\n' belongs to the line that newline ends.
  // Offset 0 skips the search, because off-1 would wrap. Example: for "a\n  b" and offset 4, nl is
  // 1, the line starts at 2, and the result is "  ".
  size_t nl = off == 0 ? std::string_view::npos : text.rfind('\n', off - 1);
  size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
  size_t i = lineStart;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return std::string(text.substr(lineStart, i - lineStart));
}

std::string formatCoord(double v) {
  std::string s;
  if (std::isnan(v)) s = "NaN";
  else if (std::isinf(v)) s = v > 0 ? "+Inf" : "-Inf";
  else s = fmt::format("{:.5f}", v);
  // Trimming only happens when there is a point, so NaN and Inf pass through. Example: 100 gives
  // "100.00000", then "100.", then "100"; -0.000001 gives "-0.00000", then "-0".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.empty() || s == "-") return "0";
  return s;
}

namespace {

// A whole field as a 64-bit float, independent of the process locale. Overflow to
// infinity is refused; underflow gives the nearest value.
bool parseFloatField(const std::string& field, double& out) {
  // Created once and shared; a "C" locale keeps '.' as the decimal point. If creation failed,
  // plain strtod is used instead.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (field.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = cLocale ? strtod_l(field.c_str(), &end, cLocale) : std::strtod(field.c_str(), &end);
  // The whole field must be consumed, so "1.5px" is refused.
  if (end != field.c_str() + field.size()) return false;
  // "1e999" overflows to infinity with ERANGE and is refused. Underflow also sets ERANGE but stays
  // finite, so it is kept. A literal "inf" sets no ERANGE and is accepted.
  if (errno == ERANGE && std::isinf(v)) return false;
  out = v;
  return true;
}

}  // namespace

std::vector<RadialPoint> parsePolygon(const kvNode* node) {
  std::vector<RadialPoint> pts;
  if (!node) return pts;
  for (const kvNode& c : node->Children) {
    if (!c.HasValue) continue;
    // Fields are split on Unicode white space, and fields past the second are ignored: "0.5 0.25
    // x" gives (0.5, 0.25).
    std::vector<std::string> f = kvFields(c.Value);
    if (f.size() < 2) continue;
    RadialPoint p;
    // A point is dropped when either coordinate fails to parse, even if X was already written.
    if (!parseFloatField(f[0], p.X) || !parseFloatField(f[1], p.Y)) continue;
    pts.push_back(p);
  }
  return pts;
}

}  // namespace quivlet::keyvalues
