// Compiled caption reader and caption source compiler over arbitrary bytes: every entry the
// reader accepts can be read; every source that compiles reads back with the same texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gamefiles/captions/captions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quivlet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto f = captions::readVCCD(bytes)) {
    for (const auto& e : f->entries)
      if (!captions::vccdCaption(bytes, *f, e)) std::abort();
  }
  if (auto src = captions::parseCaptionSource(captions::decodeLocalizedText(bytes))) {
    auto out = captions::compileCaptions(*src);
    if (!out) std::abort();
    auto f = captions::readVCCD(*out);
    if (!f || f->entries.size() != src->entries.size()) std::abort();
    for (size_t k = 0; k < src->entries.size(); ++k) {
      auto text = captions::vccdCaption(*out, *f, f->entries[k]);
      if (!text) std::abort();
      // Invalid UTF-8 in the source reads back as U+FFFD; a NUL ends the caption.
      auto expected = captions::utf16ToUTF8(captions::utf8ToUTF16LE(src->entries[k].text), false);
      if (!expected) std::abort();
      if (*text != expected->substr(0, expected->find('\0'))) std::abort();
    }
  }
  return 0;
}
