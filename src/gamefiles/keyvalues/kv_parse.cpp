// The offset-keeping KeyValues parser: one pass, no backtracking.
#include <fmt/format.h>

#include "gamefiles/keyvalues/keyvalues.h"
#include "util/text.h"

namespace quivlet::keyvalues {

namespace {

// For a quoted token, start and end bound the content inside the quotes; end is the closing
// quote's offset.
struct kvToken {
  std::string text;
  int64_t start = 0;
  int64_t end = 0;
  bool quoted = false;
};

// A single forward cursor over the text; err holds only the first failure.
struct kvParser {
  std::string_view t;
  int64_t pos = 0;
  kvParseError err;
  bool failed = false;

  int64_t size() const { return static_cast<int64_t>(t.size()); }
  bool atEnd() const { return pos >= size(); }
  char cur() const { return t[static_cast<size_t>(pos)]; }

  // Returns false so callers can write return fail(...). Later calls leave the first message in
  // place.
  bool fail(int64_t at, std::string msg) {
    if (!failed) err = kvParseError{at, std::move(msg)};
    failed = true;
    return false;
  }

  // A line comment stops at its '\n', which the next round skips as a blank. A '/' not followed by
  // '/' or '*', or a '/' as the last byte, ends the skip and starts an unquoted token.
  void skipBlanks() {
    while (!atEnd()) {
      char c = cur();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
        ++pos;
        continue;
      }
      if (c == '/' && pos + 1 < size()) {
        char d = t[static_cast<size_t>(pos + 1)];
        if (d == '/') {
          size_t nl = t.find('\n', static_cast<size_t>(pos));
          pos = nl == std::string_view::npos ? size() : static_cast<int64_t>(nl);
          continue;
        }
        if (d == '*') {
          size_t close = t.find("*/", static_cast<size_t>(pos + 2));
          // An unclosed block comment moves pos to the end of the text.
          pos = close == std::string_view::npos ? size() : static_cast<int64_t>(close + 2);
          continue;
        }
      }
      return;
    }
  }

  bool readToken(kvToken& tok) {
    if (atEnd()) return fail(pos, "意外的文件结尾");
    if (cur() == '"') {
      int64_t open = pos;
      ++pos;
      tok.start = pos;
      tok.quoted = true;
      tok.text.clear();
      while (true) {
        // The error points at the first content byte after the opening quote.
        if (atEnd()) return fail(open + 1, "引号未闭合");
        char c = cur();
        // A backslash as the very last byte falls to the plain branch, and the quote then fails as
        // unclosed.
        if (c == '\\' && pos + 1 < size()) {
          tok.text.push_back(t[static_cast<size_t>(pos + 1)]);
          pos += 2;
        } else if (c == '"') {
          tok.end = pos;
          ++pos;
          return true;
        } else {
          tok.text.push_back(c);
          ++pos;
        }
      }
    }
    tok.start = pos;
    tok.quoted = false;
    // '/', VT and FF do not stop an unquoted token, so a//b is one token. An empty token occurs
    // only when the key sits directly before '{'.
    while (!atEnd()) {
      char c = cur();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '{' || c == '}')
        break;
      ++pos;
    }
    tok.end = pos;
    tok.text.assign(t.substr(static_cast<size_t>(tok.start), static_cast<size_t>(pos - tok.start)));
    return true;
  }

  // Spaces and tabs, then any number of bracketed conditions, each followed by more.
  void skipConditions() {
    // Only spaces and tabs are skipped between conditions, so a '[' on the next line is not taken
    // as one. Example: "k" "v" [$X360] [!$PS3] consumes both.
    while (true) {
      while (!atEnd() && (cur() == ' ' || cur() == '\t')) ++pos;
      if (atEnd() || cur() != '[') return;
      // Brackets are counted, so [a[b]] is one condition; an unclosed '[' runs to the end of the
      // text.
      int depth = 0;
      do {
        if (cur() == '[') ++depth;
        else if (cur() == ']') --depth;
        ++pos;
      } while (depth > 0 && !atEnd());
    }
  }

  bool parseNode(kvNode& node, int depth) {
    skipBlanks();
    node.Start = pos;
    // ValStart, OpenPos and ClosePos are set to -1 before the key is read, so a node that fails
    // partway holds no stale block or value offsets.
    node.ValStart = -1;
    node.OpenPos = -1;
    node.ClosePos = -1;
    kvToken key;
    if (!readToken(key)) return false;
    node.Key = std::move(key.text);
    skipBlanks();
    // A bare key at the end of the text: End lands after the blanks that follow it.
    if (atEnd()) {
      node.End = pos;
      return true;
    }
    char c = cur();
    if (c == '{') {
      node.IsBlock = true;
      node.OpenPos = pos;
      // The check comes after OpenPos is set, so the error points at the '{'. Top-level nodes have
      // depth 1, so a node at depth 512 may not open a block.
      if (depth >= kKVMaxDepth) return fail(pos, "嵌套层数过多");
      ++pos;
      while (true) {
        skipBlanks();
        // An unclosed block is reported at its own '{', not at the end of the text.
        if (atEnd()) return fail(node.OpenPos, fmt::format("块 {} 未闭合", util::quote_text(node.Key)));
        if (cur() == '}') {
          node.ClosePos = pos;
          node.End = pos + 1;
          ++pos;
          return true;
        }
        node.Children.emplace_back();
        if (!parseNode(node.Children.back(), depth + 1)) return false;
      }
    }
    // A bare key before '}': the brace is left in place for the enclosing block loop to close on.
    if (c == '}') {
      node.End = pos;
      return true;
    }
    kvToken val;
    if (!readToken(val)) return false;
    node.HasValue = true;
    node.Value = std::move(val.text);
    node.ValStart = val.start;
    node.ValEnd = val.end;
    node.Quoted = val.quoted;
    // End includes conditions and the spaces or tabs before them, but not a following line break.
    skipConditions();
    node.End = pos;
    return true;
  }
};

}  // namespace

std::string kvParseError::text() const { return fmt::format("解析失败（偏移 {}）：{}", Pos, Msg); }

std::expected<kvNode, kvParseError> parseKV(std::string_view text) {
  kvParser p{text};
  kvNode root;
  root.IsBlock = true;
  root.ValStart = 0;
  root.OpenPos = 0;
  root.ClosePos = 0;
  root.End = p.size();
  // A UTF-8 byte order mark opens many hand-written files: it is not part of any token.
  if (text.starts_with("\xEF\xBB\xBF")) p.pos = 3;
  while (true) {
    p.skipBlanks();
    if (p.atEnd()) return root;
    // Only top-level nodes reach this check; inside a block, '}' closes the block.
    if (p.cur() == '}') return std::unexpected(kvParseError{p.pos, "多余的 }"});
    root.Children.emplace_back();
    // Parsing stops at the first failing node, and only its error is returned.
    if (!p.parseNode(root.Children.back(), 1)) return std::unexpected(p.err);
  }
}

// Linear scan; with duplicate keys, the earliest child wins.
const kvNode* kvNode::Child(std::string_view key) const {
  for (const kvNode& c : Children)
    if (kvEqualFold(c.Key, key)) return &c;
  return nullptr;
}

std::string kvNode::ValueOf(std::string_view key) const {
  const kvNode* c = Child(key);
  return c && c->HasValue ? c->Value : std::string();
}

}  // namespace quivlet::keyvalues
