// Reading the caption source: a small tokenizer over the UTF-8 text and the fixed
// lang / Language / Tokens frame around the token pairs.
#include <fmt/format.h>

#include <unordered_map>

#include "gamefiles/captions/captions.h"

namespace quivlet::captions {

namespace {

// A token is either a string, quoted or bare, or one of the two braces; the parser checks only the
// kind and, for the fixed frame words, the text.
enum class Kind { String, Open, Close };

// `quoted` keeps a quoted "[...]" from being taken as a platform condition. `line` is the line on
// which the token starts, and it is used only in error messages.
struct Tok {
  Kind kind = Kind::String;
  bool quoted = false;
  std::string text;
  int line = 1;
};

// '\n' also counts as blank here, but tokenize handles it first so it can count lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Only ASCII A–Z are folded, so bytes of multi-byte UTF-8 characters must match exactly. Texts of
// different byte length never match.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Scans byte by byte. A "//" comment starts only where a token could begin, so "a//b" is one bare
// token. A comment stops before its newline, which the next pass then counts.
Result<std::vector<Tok>> tokenize(std::string_view s) {
  std::vector<Tok> out;
  size_t i = 0;
  int line = 1;
  int firstMultiline = 0;  // a string spanning lines: the likely start of an unclosed one
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (isBlank(c)) {
      ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '{' || c == '}') {
      out.push_back({c == '{' ? Kind::Open : Kind::Close, false, std::string(1, c), line});
      ++i;
    } else if (c == '"') {
      Tok t{Kind::String, true, {}, line};
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        // Only \\, \", \n and \t are escapes. Any other backslash, including one at the very end
        // of the input, is copied as it is, so "\q" keeps both characters.
        if (d == '\\' && i + 1 < s.size()) {
          char e = s[i + 1];
          if (e == '\\' || e == '"' || e == 'n' || e == 't') {
            t.text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
            i += 2;
            continue;
          }
        }
        // Newlines inside a quoted string still advance `line`, so tokens after it report the
        // right line.
        if (d == '\n') {
          ++line;
          if (firstMultiline == 0) firstMultiline = t.line;
        }
        t.text.push_back(d);
        ++i;
      }
      if (!closed)
        return fail(fmt::format("字幕源在第 {} 行的字符串没有结束",
                                firstMultiline ? firstMultiline : t.line));
      out.push_back(std::move(t));
    } else {
      // A bare token always has at least one byte, because the byte that brought us here is
      // neither blank, a quote nor a brace. A lone "/" that is not followed by another "/" starts
      // a bare token.
      Tok t{Kind::String, false, {}, line};
      while (i < s.size() && !isBlank(s[i]) && s[i] != '"' && s[i] != '{' && s[i] != '}')
        t.text.push_back(s[i++]);
      out.push_back(std::move(t));
    }
  }
  return out;
}

// Used only for error messages. Braces are shown as they are, and strings are quoted and cut after
// their first 40 bytes with an ellipsis.
std::string describe(const Tok& t) {
  if (t.kind != Kind::String) return t.text;
  std::string shown = t.text.size() > 40 ? t.text.substr(0, 40) + "…" : t.text;
  return "\"" + shown + "\"";
}

// Holds a reference to the token vector, which must outlive the cursor. The parser also reads and
// advances `pos` directly when it takes a condition.
struct Cursor {
  const std::vector<Tok>& toks;
  size_t pos = 0;

  const Tok* peek() const { return pos < toks.size() ? &toks[pos] : nullptr; }

  // Consumes the token even when it does not match. An empty `literal` accepts any text of the
  // given kind. `what` names the expected item in both the too-short and the mismatch messages.
  Result<const Tok*> next(Kind kind, std::string_view literal, std::string_view what) {
    if (pos >= toks.size()) return fail(fmt::format("字幕源不完整：缺少 {}", what));
    const Tok& t = toks[pos++];
    if (t.kind != kind || (!literal.empty() && !equalsNoCase(t.text, literal)))
      return fail(fmt::format("字幕源第 {} 行：应为 {}，实际是 {}", t.line, what, describe(t)));
    return &t;
  }
};

// A bare "[...]" token following a pair.
bool isCondition(const Tok& t) {
  // A quoted "[...]" fails this test, so after a pair it is read as the next key.
  return t.kind == Kind::String && !t.quoted && t.text.size() >= 2 && t.text.front() == '[' &&
         t.text.back() == ']';
}

// Only the three console markers drop a pair, compared in any case. Any other bracketed text keeps
// it.
bool conditionHoldsOnPC(std::string_view cond) {
  for (std::string_view console : {"[$X360]", "[$PS3]", "[$GAMECONSOLE]"})
    if (equalsNoCase(cond, console)) return false;
  return true;
}

}  // namespace

// Tokenizes the whole input first, then walks the frame: "lang" { "Language" <name> "Tokens" {
// pairs } }.
Result<captionSource> parseCaptionSource(std::string_view utf8) {
  auto toks = tokenize(utf8);
  if (!toks) return std::unexpected(toks.error());
  if (toks->empty()) return fail("字幕源为空");
  Cursor c{*toks};
  captionSource src;
  // The frame words are checked through equalsNoCase, so "LANG" or "tokens" are accepted too.
  for (auto step :
       {std::pair{Kind::String, "lang"}, {Kind::Open, ""}, {Kind::String, "Language"}}) {
    std::string what = step.first == Kind::Open ? "{" : "\"" + std::string(step.second) + "\"";
    if (auto t = c.next(step.first, step.second, what); !t) return std::unexpected(t.error());
  }
  // The language name can be any string, quoted or bare, and it is stored without checks.
  auto lang = c.next(Kind::String, "", "语言名称");
  if (!lang) return std::unexpected(lang.error());
  src.language = (*lang)->text;
  if (auto t = c.next(Kind::String, "Tokens", "\"Tokens\""); !t) return std::unexpected(t.error());
  if (auto t = c.next(Kind::Open, "", "{"); !t) return std::unexpected(t.error());

  // Maps each token's CRC-32 to its index in `entries`. This finds both repeated tokens and
  // distinct tokens that hash alike.
  std::unordered_map<uint32_t, size_t> byHash;  // hash → index in entries
  // The loop stops at a "}" or at the end of the tokens. At the end, the first closing `next`
  // below reports the missing "}".
  while (c.peek() && c.peek()->kind != Kind::Close) {
    auto key = c.next(Kind::String, "", "字幕名称");
    if (!key) return std::unexpected(key.error());
    auto value = c.next(Kind::String, "", "字幕文本");
    if (!value) return std::unexpected(value.error());
    bool keep = true;
    // The condition token has already been looked at through `peek`, so it is consumed directly by
    // advancing `pos`.
    if (c.peek() && isCondition(*c.peek())) keep = conditionHoldsOnPC(c.toks[c.pos++].text);
    const std::string& token = (*key)->text;
    // Skipped pairs leave before the length check and the hash, so they can neither fail for
    // length nor collide.
    if (!keep || token.starts_with("[english]")) continue;
    // Example: "Hi" is 2 UTF-16 units plus the NUL, 3 units × 2 = 6 bytes. The 8192-byte limit
    // allows at most 4095 units of text.
    size_t bytes = (utf16Length((*value)->text) + 1) * 2;
    if (bytes > static_cast<size_t>(kVCCDBlockSize))
      return fail(fmt::format("字幕 {} 过长（{} 字节，最多 8192 字节）", token, bytes));
    uint32_t h = captionTokenHash(token);
    // The hash lower-cases ASCII letters, so "Foo" and "FOO" hash alike. equalsNoCase then tells
    // such a repeat, which is skipped, from a true collision between different tokens, which is an
    // error.
    if (auto it = byHash.find(h); it != byHash.end()) {
      const std::string& other = src.entries[it->second].token;
      if (equalsNoCase(other, token)) continue;  // a repeated token: the first one stays
      return fail(fmt::format("字幕 {} 与 {} 的 CRC-32 相同，无法同时编译", token, other));
    }
    // The index is taken before push_back, so it is the new entry's position.
    byHash.emplace(h, src.entries.size());
    src.entries.push_back({token, (*value)->text});
  }
  // The two closes end "Tokens" and then "lang". Any tokens after the second "}" are not looked
  // at.
  if (auto t = c.next(Kind::Close, "", "}"); !t) return std::unexpected(t.error());
  if (auto t = c.next(Kind::Close, "", "}"); !t) return std::unexpected(t.error());
  return src;
}

}  // namespace quivlet::captions
