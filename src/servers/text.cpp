/*
 * Small UTF-8 text helpers used by search and statistics: decoding to and encoding from UTF-32,
 * lower-casing, white-space trimming and case-insensitive comparison. ASCII takes an inline path,
 * while other characters are lowered through a C.UTF-8 locale that is created once.
 */
#include "servers/text.h"
#include "util/text.h"

#include <locale.h>
#include <wctype.h>

namespace quivlet::servers {

namespace {
// Created once on first use. If the locale cannot be created the handle is null, and lower_rune
// then leaves non-ASCII characters as they are.
locale_t utf8_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}
}  // namespace

char32_t next_rune(std::string_view s, size_t& i) { return util::utf8_next(s, i); }

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(next_rune(s, i));
  return out;
}

std::string encode_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) util::append_utf8(out, c);
  return out;
}

char32_t lower_rune(char32_t c) {
  // ASCII is lowered without touching the locale.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  locale_t loc = utf8_locale();
  if (!loc) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

std::u32string lower_runes(std::string_view s) {
  std::u32string r = decode_utf8(s);
  for (char32_t& c : r) c = lower_rune(c);
  return r;
}

std::string to_lower(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  // All-ASCII text is lowered byte by byte, with no decoding or re-encoding.
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  return encode_utf8(lower_runes(s));
}

bool is_space_rune(char32_t c) { return util::is_unicode_space(c); }

std::string trim_space(std::string_view s) { return std::string(util::trim_unicode_space(s)); }

// Compares the strings after lowering each character, not by byte.
bool equal_fold(std::string_view a, std::string_view b) { return lower_runes(a) == lower_runes(b); }

}  // namespace quivlet::servers
