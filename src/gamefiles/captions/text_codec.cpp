/*
 * Converts text between UTF-8 and UTF-16 code units for the caption files. Byte order marks select
 * the byte order when decoding, and a text that cannot be decoded falls back to its raw bytes.
 */
#include "util/text.h"
#include "gamefiles/captions/captions.h"

namespace quivlet::captions {

namespace {

// Writes the low byte first, which gives little-endian order.
void putUnit(std::string& out, uint16_t u) {
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}


}  // namespace

std::string utf8ToUTF16LE(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = util::utf8_next(utf8, i);
    // Example: U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800|0x3D = 0xD83D and the low
    // unit is 0xDC00|0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      putUnit(out, static_cast<uint16_t>(0xD800 | (cp >> 10)));
      putUnit(out, static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      putUnit(out, static_cast<uint16_t>(cp));
    }
  }
  return out;
}

std::string encodeUTF16LEBOM(std::string_view utf8) { return "\xFF\xFE" + utf8ToUTF16LE(utf8); }

size_t utf16Length(std::string_view utf8) {
  size_t n = 0;
  // Counts the same way utf8ToUTF16LE emits units, so the parser's size check matches what the
  // compiler writes.
  for (size_t i = 0; i < utf8.size();) n += util::utf8_next(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

Result<std::string> utf16ToUTF8(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return fail("UTF-16 文本的字节数为奇数");
  return util::utf16_decode(bytes, bigEndian);
}

std::string decodeLocalizedText(std::string_view bytes) {
  if (bytes.size() >= 2) {
    auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
    if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
      // If decoding fails, for example because the length is odd, the original bytes are returned
      // with their mark still in place.
      if (auto text = utf16ToUTF8(bytes.substr(2), a == 0xFE)) return *text;
    }
  }
  return std::string(bytes);
}

}  // namespace quivlet::captions
