// KeyValues text: the game's layouts, schemes and menu scripts. A parser that remembers the
// byte offsets of every token, and an editor that splices byte-range replacements into the
// text as read, so nothing the edits do not touch changes (comments, blank lines,
// indentation, conditionals, key order, unknown keys, line endings).
//
// Text format, as read here (all delimiters are ASCII; other bytes pass through unchanged)
// -----------------------------------------------------------------------------------------
//
//   text     := node*                      a '}' at top level is an error ("多余的 }")
//   node     := key ( '{' node* '}' | value cond* | nothing )
//                                          nothing: the key is followed by '}' or the end of
//                                          the text (a "bare key")
//   key,value:= quoted | unquoted
//   quoted   := '"' ( '\' byte | byte )* '"'   a backslash takes the next byte literally
//                                          (\n is the letter n, \\ a backslash, \" a quote);
//                                          line breaks are content
//   unquoted := bytes up to space, tab, CR, LF, '"', '{', '}' or the end; may be empty (a
//                                          key written directly before '{')
//   cond     := blanks '[' ... ']'          nested brackets counted; only after a value, on
//                                          its line (spaces and tabs before it)
//   blanks   := space, tab, LF, VT, FF, CR, "//" to the end of the line, "/*" to "*/" (an
//               unclosed block comment runs to the end of the text); skipped before every
//               token and structural byte, never inside an unquoted token
//
// Offsets (bytes into the text as read) kept on each node:
//
//   "Key"   "Value"   [$X360]          "Key" { ... }
//   ^Start  ^ValStart ^     ^End       ^Start ^OpenPos ^ClosePos, End = ClosePos + 1
//                 ^ValEnd (the closing quote; past the last byte when unquoted)
//
// A UTF-8 byte order mark at the very start is skipped like a blank (offsets still count
// it). A block nested deeper than kKVMaxDepth levels is refused ("嵌套层数过多"), so hostile
// input cannot exhaust the stack.
//
// Pure functions, no shared state: safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::keyvalues {

inline constexpr int kKVMaxDepth = 512;

struct kvNode {
  std::string Key;          // unescaped, without quotes
  int64_t Start = 0;        // first byte of the key token (its opening quote when quoted)
  bool HasValue = false;    // followed by a value token
  std::string Value;        // unescaped; empty without a value
  int64_t ValStart = -1;    // first byte of the value's content; -1 without a value
  int64_t ValEnd = 0;       // just past the value's content; 0 without a value
  bool Quoted = false;      // the value was quoted
  bool IsBlock = false;     // followed by a brace block
  std::vector<kvNode> Children;
  int64_t OpenPos = -1;     // the block's '{'; -1 when not a block
  int64_t ClosePos = -1;    // the block's '}'; -1 when not a block
  int64_t End = 0;          // past '}' / past the value, trailing blanks and conditions /
                            // where scanning stopped for a bare key

  // The first direct child whose key matches (case-insensitive, Unicode simple folding),
  // or nullptr.
  const kvNode* Child(std::string_view key) const;
  // The first matching child's value; empty when there is none or it has no value.
  std::string ValueOf(std::string_view key) const;
};

struct kvParseError {
  int64_t Pos = 0;
  std::string Msg;
  // "解析失败（偏移 %d）：%s"
  std::string text() const;
};

// The synthetic root: a block with an empty key whose children are the top-level entries,
// End = the text's length, every other offset 0. Only the first error is reported.
std::expected<kvNode, kvParseError> parseKV(std::string_view text);

// Replace [start, end) of the unedited text with text; start == end inserts before start.
struct kvEdit {
  int64_t start = 0;
  int64_t end = 0;
  std::string text;
};

// Applies the edits, every offset referring to the unedited text. Edits may touch (one
// ends where the next starts); several insertions at one offset all apply, the later in
// the list landing earlier in the text. Errors (a fault in the caller's list):
// "内部错误：替换区间越界 [%d,%d)", "内部错误：替换区间重叠 [%d,%d)".
Result<std::string> applyKVEdits(std::string_view text, const std::vector<kvEdit>& edits);

struct kvValueEdit {
  int64_t start = 0;
  int64_t end = 0;
  std::string text;
  bool ok = false;  // false when the node is absent or has no value
};
// Replaces the node's value with value, written quoted (an old quoted value has its quotes
// replaced too).
kvValueEdit setValueEdit(const kvNode* node, std::string_view value);
inline kvEdit toEdit(const kvValueEdit& e) { return kvEdit{e.start, e.end, e.text}; }

// '\' -> "\\", then '"' -> "\"": reading the quoted result back gives s again.
std::string escapeKVQuote(std::string_view s);

// The tabs and spaces at the start of the line holding offset (clamped to the text).
std::string kvLineIndent(std::string_view text, int64_t offset);

// Fixed point with 5 decimals, trailing zeros and a trailing point removed; "" or "-"
// becomes "0". 0.5 -> "0.5", 100 -> "100", 1.234567 -> "1.23457", -0.000001 -> "-0".
std::string formatCoord(double v);

// A point of a polygon, as fractions of its panel (0 to 1).
struct RadialPoint {
  double X = 0;
  double Y = 0;
  bool operator==(const RadialPoint&) const = default;
};

// The points of a polygon block: each child with a value "x y ..." whose first two fields
// are numbers gives one point; other children are skipped. nullptr gives no points.
std::vector<RadialPoint> parsePolygon(const kvNode* node);

// ---- UTF-8 text helpers shared with the tools built on this editor ----

// Equal under Unicode simple case folding (ASCII fast path).
bool kvEqualFold(std::string_view a, std::string_view b);
// Lower-cased rune by rune (Unicode); invalid bytes are kept as they are.
std::string kvToLower(std::string_view s);
// Unicode white space removed at both ends.
std::string kvTrimSpace(std::string_view s);
// The text split at runs of Unicode white space (empty fields dropped).
std::vector<std::string> kvFields(std::string_view s);
// Number of characters (an invalid byte counts as one).
size_t kvRuneCount(std::string_view s);

}  // namespace quivlet::keyvalues
