// Font name readers on arbitrary bytes: a whole file (single font or collection), every face
// of it, and the bytes as a bare name table. No crash, no read outside the bytes, and every
// name decoded from UTF-16 is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gamefiles/fonts/font_names.h"

namespace {

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto all = quivlet::fonts::readFontFamilyBytes(bytes)) {
    if (all->empty()) std::abort();
    for (const auto& f : *all)
      if (f.Name.empty()) std::abort();
  }
  if (auto offsets = quivlet::fonts::sfntFaceOffsets(bytes)) {
    size_t n = 0;
    for (uint32_t off : *offsets) {
      if (++n > 64) break;
      (void)quivlet::fonts::readSfntFaceInfo(bytes, off);
    }
  }
  // Both names come from UTF-16 records (Macintosh records are never chosen): valid UTF-8.
  std::string table(bytes);
  quivlet::fonts::FontFamily f = quivlet::fonts::parseNameTableFamilyLocalized(table);
  (void)quivlet::fonts::parseNameTableSubfamily(table);
  if (!validUtf8(f.Name) || !validUtf8(f.Localized)) std::abort();
  return 0;
}
