#include <gtest/gtest.h>

#include <vector>

#include "util/text.h"

namespace quivlet {
namespace {

TEST(Utf8, DecodeAcceptsOnlyWellFormedSequences) {
  struct Case {
    std::string bytes;
    size_t len;
    char32_t cp;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xc3\xa9", 2, U'é'},
      {"\xe5\x9c\xb0", 3, U'地'},
      {"\xf0\x9f\x98\x80", 4, U'\U0001F600'},
      {"\xc0\xaf", 0, 0},          // overlong '/'
      {"\xed\xa0\x80", 0, 0},      // surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xe5\x9c", 0, 0},          // cut short
      {"\x80", 0, 0},              // lone continuation byte
  };
  for (const auto& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(util::utf8_decode(c.bytes, 0, cp), c.len) << c.bytes;
    if (c.len) {
      EXPECT_EQ(cp, c.cp);
      std::string back;
      util::append_utf8(back, cp);
      EXPECT_EQ(back, c.bytes);
    }
  }
}

TEST(Utf16, DecodesBothByteOrdersAndReplacesBrokenPairs) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    bool big;
    std::string text;
  } cases[] = {
      {"\x00" "A\x57\x30"s, true, "A地"},
      {"A\x00\x30\x57"s, false, "A地"},
      {"\xD8\x3D\xDE\x00"s, true, "\U0001F600"},          // surrogate pair
      {"\xD8\x3D\x00" "A"s, true, "\xEF\xBF\xBD" "A"},        // high surrogate, then no low one
      {"\xDE\x00"s, true, "\xEF\xBF\xBD"},                // lone low surrogate
      {"\x00" "A\x00"s, true, "A"},                            // odd last byte ignored
      {""s, false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(util::utf16_decode(c.bytes, c.big), c.text);
}

TEST(UnicodeSpace, TrimsAsciiAndUnicodeSpacesOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {" \t\r\nabc\v\f ", "abc"},
      {"\xE3\x80\x80代码\xC2\xA0", "代码"},               // ideographic and no-break spaces
      {"\xE2\x80\x8A a b \xE2\x80\xAF", "a b"},          // hair space, narrow no-break space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                // zero-width space is not white space
      {"\xFF x \xFF", "\xFF x \xFF"},                      // bytes that are not UTF-8 are text
      {"  ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(util::trim_unicode_space(c.in), c.out) << c.in;
}

TEST(AsciiTrim, DefaultSetAndAGivenSet) {
  struct Case {
    std::string in, chars, out;
  } cases[] = {
      {" \t\r\n\v\fa b\f\v\n\r\t ", std::string(util::kAsciiSpace), "a b"},
      {"\xC2\xA0x\xC2\xA0", std::string(util::kAsciiSpace), "\xC2\xA0x\xC2\xA0"},  // ASCII only
      {" \tbytes=0-9\r\n", " \t", "bytes=0-9\r\n"},  // header white space: space and tab
      {"\t \t", " \t", ""},
      {"", std::string(util::kAsciiSpace), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(util::trim(c.in, c.chars), c.out) << c.in;
  static_assert(util::trim("  x ") == "x");
}

TEST(Utf8, NextReadsEachCodePointOrOneReplacementPerBadByte) {
  // Every code point of the text in order, and where i moved to after it.
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF\xC3\xE2\x82";
  const std::vector<std::pair<char32_t, size_t>> want = {
      {U'a', 1},      {U'\u00E9', 3}, {U'\u4E2D', 6}, {U'\U0001F600', 10},
      {0xFFFD, 11},   // not a lead byte
      {0xFFFD, 12},   // lead byte followed by another lead byte
      {0xFFFD, 13},   // a sequence cut short by the end
      {0xFFFD, 14},
  };
  size_t i = 0;
  for (const auto& [cp, after] : want) {
    ASSERT_LT(i, text.size());
    EXPECT_EQ(util::utf8_next(text, i), cp) << after;
    EXPECT_EQ(i, after);
  }
  EXPECT_EQ(i, text.size());
}

TEST(QuoteText, EscapesLikeMessagesQuoteNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"bytes 5-9/10", "\"bytes 5-9/10\""},
      {"a\"b\\c\n\t", "\"a\\\"b\\\\c\\n\\t\""},
      {std::string("\x00\x01\x7f", 3), "\"\\x00\\x01\\x7f\""},
      {"地\xff", "\"地\\xff\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"é!", "\"é!\""},
  };
  for (const auto& c : cases) EXPECT_EQ(util::quote_text(c.in), c.out);
}

}  // namespace
}  // namespace quivlet
