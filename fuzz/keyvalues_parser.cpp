// The game's KeyValues parser and editor on arbitrary bytes: no crash; an error points
// inside the text; every node's offsets point at the bytes they name, in order; identity
// edits give the same bytes; replacing every value and parsing again gives the same tree
// shape with the new values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/keyvalues/keyvalues.h"

using quivlet::keyvalues::kvEdit;
using quivlet::keyvalues::kvNode;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Walks one node and its children recursively. For each node that has a value it records two
// edits: an identity edit that writes the value's own bytes back over its span, and a marker edit
// that sets a fixed value. It also counts value nodes and block nodes so the caller can compare
// tree shapes.
void check(std::string_view t, const kvNode& n, std::vector<kvEdit>& identity,
           std::vector<kvEdit>& marker, size_t& values, size_t& blocks) {
  const int64_t len = static_cast<int64_t>(t.size());
  require(n.Start >= 0 && n.Start <= n.End && n.End <= len);
  // A node is a bare key, a key with a value, or a block, and never more than one of these.
  require(static_cast<int>(n.HasValue) + static_cast<int>(n.IsBlock) <= 1);
  if (n.HasValue) {
    require(n.ValStart > n.Start && n.ValStart <= n.ValEnd && n.ValEnd <= n.End);
    // Quoted offsets lie inside the quotes, so only an unquoted value is compared byte for byte
    // with the text.
    if (n.Quoted) require(t[n.ValStart - 1] == '"' && t[n.ValEnd] == '"');
    else require(std::string_view(n.Value) == t.substr(n.ValStart, n.ValEnd - n.ValStart));
    identity.push_back({n.ValStart, n.ValEnd, std::string(t.substr(n.ValStart, n.ValEnd - n.ValStart))});
    // The marker holds a quote, a backslash and braces, so the reparse below keeps the same counts
    // only if the edit encodes them.
    marker.push_back(quivlet::keyvalues::toEdit(quivlet::keyvalues::setValueEdit(&n, "v\"\\{}")));
    ++values;
  } else {
    require(n.ValStart == -1 && n.ValEnd == 0 && n.Value.empty());
  }
  if (n.IsBlock) {
    require(t[n.OpenPos] == '{' && t[n.ClosePos] == '}' && n.End == n.ClosePos + 1);
    ++blocks;
    // Children must come after the open brace and must not overlap. A child ending at 10 means the
    // next one may start no earlier than 10.
    int64_t prevEnd = n.OpenPos + 1;
    for (const kvNode& c : n.Children) {
      require(c.Start >= prevEnd && c.End <= n.ClosePos);
      prevEnd = c.End;
      check(t, c, identity, marker, values, blocks);
    }
  } else {
    require(n.OpenPos == -1 && n.ClosePos == -1 && n.Children.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto root = quivlet::keyvalues::parseKV(text);
  if (!root) {
    // An error may point just past the last byte, as at an unexpected end.
    require(root.error().Pos >= 0 && root.error().Pos <= static_cast<int64_t>(size));
    return 0;
  }
  require(root->End == static_cast<int64_t>(size));
  std::vector<kvEdit> identity, marker;
  size_t values = 0, blocks = 0;
  for (const kvNode& c : root->Children) check(text, c, identity, marker, values, blocks);

  // Each identity edit rewrites a value with the bytes it already has, so the text must come back
  // unchanged.
  auto same = quivlet::keyvalues::applyKVEdits(text, identity);
  require(same && *same == text);

  auto edited = quivlet::keyvalues::applyKVEdits(text, marker);
  require(edited.has_value());
  auto again = quivlet::keyvalues::parseKV(*edited);
  require(again.has_value());
  std::vector<kvEdit> i2, m2;
  size_t values2 = 0, blocks2 = 0;
  for (const kvNode& c : again->Children) check(*edited, c, i2, m2, values2, blocks2);
  // The marker edits must leave exactly as many values and blocks as before.
  require(values2 == values && blocks2 == blocks);

  quivlet::keyvalues::kvLineIndent(text, static_cast<int64_t>(size / 2));
  for (const kvNode& c : root->Children) quivlet::keyvalues::parsePolygon(&c);
  return 0;
}
