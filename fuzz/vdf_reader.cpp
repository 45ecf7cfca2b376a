// Steam's VDF reader on arbitrary bytes: no crash, every offset points at the bytes it
// names, the value between a node's offsets reads back as its value, and the chain search
// used for localconfig.vdf terminates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../src/steam/vdf.h"

using quivlet::steam::vdfNode;

namespace {

void check(std::string_view text, const std::vector<vdfNode>& nodes) {
  for (const vdfNode& n : nodes) {
    if (n.isBlock()) {
      if (n.openBrace >= static_cast<int64_t>(text.size()) || text[n.openBrace] != '{') std::abort();
      if (n.valueStart != -1 || n.valueEnd != -1 || !n.value.empty()) std::abort();
      check(text, n.children);
      continue;
    }
    if (n.valueStart < 1 || n.valueEnd < n.valueStart || n.valueEnd >= static_cast<int64_t>(text.size()))
      std::abort();
    if (text[n.valueStart - 1] != '"' || text[n.valueEnd] != '"' || !n.children.empty()) std::abort();
    std::string raw(text.substr(n.valueStart, n.valueEnd - n.valueStart));
    auto again = quivlet::steam::parseVDF("\"k\"\"" + raw + "\"");
    if (again.size() != 1 || again[0].value != n.value) std::abort();
    // Escaping the value and reading it again gives the value back.
    auto escaped = quivlet::steam::parseVDF("\"k\"\"" + quivlet::steam::escapeVDFValue(n.value) + "\"");
    if (escaped.size() != 1 || escaped[0].value != n.value) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  quivlet::steam::vdfParser parser(text);
  auto nodes = parser.parseNodes();
  if (parser.failed && parser.failedAt > size) std::abort();
  check(text, nodes);
  quivlet::steam::findBySuffix(nodes, {"Valve", "Steam", "apps", "550"});
  quivlet::steam::findBySuffix(nodes, {"installdir"});
  return 0;
}
