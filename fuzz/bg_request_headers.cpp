// Fuzz target: the request headers the "/custom-bg/" route reads (Range, If-Modified-Since)
// and the BIK header check. The first 8 bytes give the file size; the rest is the header
// text. A satisfiable range must lie inside the file and be non-empty; a parsed date must
// print back to a date that parses to the same time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "addon/bik/bik.h"
#include "gamefiles/backgrounds/background.h"

using namespace quivlet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)bik::isBikHeader(in);
  uint64_t fileSize = 0;
  for (size_t i = 0; i < 8 && i < in.size(); ++i) fileSize |= uint64_t{data[i]} << (8 * i);
  std::string_view text = in.size() > 8 ? in.substr(8) : std::string_view();

  for (std::string header : {std::string(text), "bytes=" + std::string(text)}) {
    auto r = backgrounds::parseSingleRange(header, fileSize);
    if (r && r->satisfiable) {
      if (r->length == 0 || r->offset >= fileSize || r->length > fileSize - r->offset) std::abort();
    }
  }
  if (auto t = backgrounds::parseHttpDate(text)) {
    if (*t >= 0 && *t < 253402300800) {  // years 1970..9999 print in the same form
      auto again = backgrounds::parseHttpDate(backgrounds::httpDate(*t));
      if (!again || *again != *t) std::abort();
    }
  }
  return 0;
}
