// Unicode text helpers of the server browser: UTF-8 decoding (a bad byte becomes U+FFFD),
// simple lower-casing per character, and trimming of Unicode white space.
#pragma once

#include <string>
#include <string_view>

namespace quivlet::servers {

// Decodes the character at s[i] and moves i past it.
char32_t next_rune(std::string_view s, size_t& i);
std::u32string decode_utf8(std::string_view s);
std::string encode_utf8(std::u32string_view s);
char32_t lower_rune(char32_t c);
std::u32string lower_runes(std::string_view s);
std::string to_lower(std::string_view s);
bool is_space_rune(char32_t c);
std::string trim_space(std::string_view s);
// Equality ignoring letter case, character by character.
bool equal_fold(std::string_view a, std::string_view b);

}  // namespace quivlet::servers
