// UTF-8 helpers shared by the text formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quivlet {

// Decodes the UTF-8 sequence starting at s[i]. Returns its length and sets cp, or returns 0
// for a byte that does not start a well-formed sequence (overlong forms, surrogates and
// values above U+10FFFF are not well-formed).
size_t utf8_decode(std::string_view s, size_t i, char32_t& cp);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t cp);

// White space as pasted texts carry it: ASCII \t \n \v \f \r and space, and the Unicode
// spaces (NEL, no-break, ogham, U+2000-U+200A, line/paragraph separators, narrow no-break,
// medium mathematical, ideographic).
bool is_unicode_space(char32_t cp);
// The text without leading and trailing white space; bytes that are not UTF-8 count as text.
std::string_view trim_unicode_space(std::string_view s);

// UTF-8 of UTF-16 code units in the given byte order; unpaired surrogates become U+FFFD and
// an odd last byte is ignored.
std::string utf16_decode(std::string_view bytes, bool big_endian);

// The text in double quotes with escapes, as log lines and messages quote names:
// \" \\ \a \b \f \n \r \t \v, \xNN for other control bytes and for bytes that are not
// UTF-8, \uNNNN for invisible characters (C1 controls, soft hyphen, BOM, line and paragraph
// separators); every other character as it is.
std::string quote_text(std::string_view s);

}  // namespace quivlet
