// UTF-8 helpers shared by the text formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quivlet::util {

// Decodes the UTF-8 sequence starting at s[i]. Returns its length and sets cp, or returns 0
// for a byte that does not start a well-formed sequence (overlong forms, surrogates and
// values above U+10FFFF are not well-formed).
size_t utf8_decode(std::string_view s, size_t i, char32_t& cp);

// The code point at s[i] (i < s.size()), moving i past it; a byte that does not start a
// well-formed sequence reads as U+FFFD and i moves by one byte. The one decoder the text
// formats share.
char32_t utf8_next(std::string_view s, size_t& i);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t cp);

// White space as pasted texts carry it: ASCII \t \n \v \f \r and space, and the Unicode
// spaces (NEL, no-break, ogham, U+2000-U+200A, line/paragraph separators, narrow no-break,
// medium mathematical, ideographic).
bool is_unicode_space(char32_t cp);
// The text without leading and trailing white space; bytes that are not UTF-8 count as text.
std::string_view trim_unicode_space(std::string_view s);

// ASCII white space: tab, line feed, vertical tab, form feed, carriage return, space.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
// The text without leading and trailing bytes from `chars` (ASCII white space unless given,
// e.g. " \t" for the optional white space of HTTP and cookie headers).
constexpr std::string_view trim(std::string_view s, std::string_view chars = kAsciiSpace) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// UTF-8 of UTF-16 code units in the given byte order; unpaired surrogates become U+FFFD and
// an odd last byte is ignored.
std::string utf16_decode(std::string_view bytes, bool big_endian);

// The text in double quotes with escapes, as log lines and messages quote names:
// \" \\ \a \b \f \n \r \t \v, \xNN for other control bytes and for bytes that are not
// UTF-8, \uNNNN for invisible characters (C1 controls, soft hyphen, BOM, line and paragraph
// separators); every other character as it is.
std::string quote_text(std::string_view s);

}  // namespace quivlet::util
