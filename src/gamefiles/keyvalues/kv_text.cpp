// UTF-8 helpers for key comparison, trimming and quoting. Case mapping uses the C.UTF-8
// locale's Unicode tables through a locale object, so the process locale never matters.
#include <locale.h>
#include <wctype.h>

#include <fmt/format.h>

#include "gamefiles/keyvalues/keyvalues.h"
#include "util/text.h"

namespace quivlet::keyvalues {

namespace {

// Created once. If C.UTF-8 is unavailable it is null, and case mapping falls back to ASCII only.
locale_t utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Above every code point, so no decoded rune ever equals it.
constexpr char32_t kBad = 0xFFFFFFFF;  // an invalid byte: compared by its own value

// Decodes the rune at s[i]; n is its byte length. An invalid sequence gives kBad, n = 1.
char32_t decodeRune(std::string_view s, size_t i, size_t& n) {
  unsigned char c = s[i];
  n = 1;
  if (c < 0x80) return c;
  // The lead-byte ranges exclude C0, C1 and F5 to FF, which cannot start a valid sequence.
  int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
  // A sequence cut short by the end of the text is invalid; the last continuation byte must lie
  // inside s.
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return kBad;
  char32_t cp = extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return kBad;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong 3- and 4-byte forms, values past U+10FFFF and surrogates: "\xED\xA0\x80"
  // decodes to 0xD800 and gives kBad.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return kBad;
  n = static_cast<size_t>(extra) + 1;
  return cp;
}


char32_t lowerRune(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  locale_t loc = utf8Locale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t upperRune(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  locale_t loc = utf8Locale();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

// Unicode white space: the ASCII blanks, NEL, NBSP and the space separators, with U+2000 to U+200A
// as a range.
bool isSpaceRune(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool kvEqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char x = a[i], y = b[j];
    if (x < 0x80 && y < 0x80) {
      // Plain ASCII compares raw bytes first, then the lowered letters.
      if (x != y && lowerRune(x) != lowerRune(y)) return false;
      ++i, ++j;
      continue;
    }
    size_t n = 0, m = 0;
    char32_t r = decodeRune(a, i, n), s = decodeRune(b, j, m);
    // An invalid byte matches only the same raw byte, invalid on both sides.
    if (r == kBad || s == kBad) {
      if (r != s || x != y) return false;
    } else if (r != s && lowerRune(r) != lowerRune(s) && upperRune(r) != upperRune(s)) {
      return false;
    }
    i += n, j += m;
  }
  // Both texts must be used up, so a prefix is not equal.
  return i == a.size() && j == b.size();
}

std::string kvToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t r = decodeRune(s, i, n);
    // Invalid bytes are copied one at a time, unchanged.
    if (r == kBad) out.push_back(s[i]);
    else util::append_utf8(out, lowerRune(r));
    i += n;
  }
  return out;
}

std::string kvTrimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    size_t n = 0;
    char32_t r = decodeRune(s, b, n);
    if (r == kBad || !isSpaceRune(r)) break;
    b += n;
  }
  while (e > b) {
    // step back to the start of the last rune
    size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    size_t n = 0;
    char32_t r = decodeRune(s, k, n);
    // If the bytes from k do not decode to one rune ending exactly at e, trimming stops there.
    if (r == kBad || k + n != e || !isSpaceRune(r)) break;
    e = k;
  }
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> kvFields(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t r = decodeRune(s, i, n);
    // Invalid bytes never split a field; they become part of it.
    if (r != kBad && isSpaceRune(r)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(s.substr(i, n));
    }
    i += n;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

size_t kvRuneCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    size_t n = 0;
    // Only n matters here; an invalid byte advances by one and counts as one.
    decodeRune(s, i, n);
    i += n;
  }
  return count;
}


}  // namespace quivlet::keyvalues
