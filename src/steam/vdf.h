// Reader for Steam's text VDF files (loginusers.vdf, libraryfolders.vdf, appmanifest_*.acf,
// localconfig.vdf). Separate from the game's KeyValues parser: it accepts only what Steam
// writes, and it keeps the byte offsets needed to edit one value in place.
//
// Format, as read here:
//   file    := entry* ; parsing also stops at a '}' that closes nothing
//   entry   := string blanks ( string | '{' entry* '}' )
//   string  := '"' ( escape | any byte but '"' )* '"'
//   escape  := '\' byte  -> \" = '"', \\ = '\', \n = LF, \t = TAB; any other pair stays as
//              both bytes. A backslash that is the last byte of the text is an ordinary byte.
//   blanks  := ( ' ' | '\t' | '\r' | '\n' )*      (no comments, no unquoted tokens)
//
// A failure (an unquoted token, text ending inside a string, a key without a value) ends
// the parse at every level: each enclosing block keeps the entries read before it, and
// the caller gets only those. `complete()` tells whether the whole text was understood,
// which is what an in-place edit needs before it touches a file.
//
// Offsets are byte offsets into the text as read:
//   valueStart  first byte of the value's content (just after its opening quote)
//   valueEnd    the value's closing quote
//   openBrace   the block's '{'
// Each is -1 where it does not apply (a block has no value, a value no brace).
//
// Self-contained (standard library only) so the fuzz target can build it with any compiler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quivlet::steam {

struct vdfNode {
  std::string key;                 // unescaped
  std::string value;               // unescaped; empty for a block
  std::vector<vdfNode> children;   // a block's entries, in file order
  int64_t valueStart = -1;
  int64_t valueEnd = -1;
  int64_t openBrace = -1;

  bool isBlock() const { return openBrace >= 0; }
};

struct vdfParser {
  explicit vdfParser(std::string_view text) : text(text) {}

  std::string_view text;
  size_t pos = 0;

  // The top-level entries, parsed from offset 0.
  std::vector<vdfNode> parseNodes();

  // After parseNodes: whether a failure stopped the parse, where, and whether some block
  // had no closing brace (a truncated file). complete() = none of that, and nothing but
  // blanks after the last entry.
  bool failed = false;
  size_t failedAt = 0;
  bool unclosedBlock = false;
  bool complete() const;

 private:
  void skipBlanks();
  bool readString(std::string& out, size_t& start, size_t& end);
  std::vector<vdfNode> parseList(int depth);
  void fail();
};

// Convenience: the top-level entries of a text.
std::vector<vdfNode> parseVDF(std::string_view text);

// The first node reached by the chain of keys at any depth, or nullptr. Keys compare
// exactly. Direct matches at a level win over matches deeper under earlier siblings.
const vdfNode* findBySuffix(const std::vector<vdfNode>& nodes, const std::vector<std::string>& keys);

// The first direct child with exactly this key, or nullptr.
const vdfNode* childByKey(const std::vector<vdfNode>& nodes, std::string_view key);

// The text escaped for a quoted VDF value: '\' -> "\\", '"' -> "\"", LF -> "\n", TAB -> "\t".
std::string escapeVDFValue(std::string_view s);

}  // namespace quivlet::steam
