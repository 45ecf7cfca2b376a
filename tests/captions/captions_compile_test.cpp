// Caption source rules, block placement and the text codecs.
#include <gtest/gtest.h>

#include "gamefiles/captions/captions.h"

namespace quivlet {
namespace {

// Wraps token pairs in a "lang" block with Language english and a Tokens block.
std::string source(const std::string& pairs) {
  return "\"lang\"\n{\n\"Language\" \"english\"\n\"Tokens\"\n{\n" + pairs + "}\n}\n";
}

// Neither key nor value is escaped, so callers pass text that needs none or escape it themselves.
std::string pair(const std::string& k, const std::string& v) {
  return "\"" + k + "\" \"" + v + "\"\n";
}

// Blocks hold 8192 bytes and a caption never spans two; e.g. 4000, 80, 13 take 8002, 162 and 28
// bytes, ending at exactly 8192, while 14 would need 30 bytes and ends at 8194, so it starts block
// 1.
TEST(CaptionCompile, CaptionsNeverCrossABlock) {
  // Text lengths in UTF-16 units; each caption takes (n + 1) * 2 bytes.
  struct Case {
    std::vector<size_t> lengths;
    std::vector<std::pair<int, int>> placed;  // block, offset
    int blocks;
  } cases[] = {
      {{4095}, {{0, 0}}, 1},                                // exactly one block
      {{2047, 2047}, {{0, 0}, {0, 4096}}, 1},               // two halves fill it
      {{2047, 2048}, {{0, 0}, {1, 0}}, 2},                  // 2 bytes too many: next block
      {{10, 4095, 0}, {{0, 0}, {1, 0}, {2, 0}}, 3},         // a full block in the middle
      {{4000, 80, 13}, {{0, 0}, {0, 8002}, {0, 8164}}, 1},  // ends exactly at the block end
      {{4000, 80, 14}, {{0, 0}, {0, 8002}, {1, 0}}, 2},     // 2 bytes over
  };
  for (const auto& c : cases) {
    std::string pairs;
    for (size_t k = 0; k < c.lengths.size(); ++k)
      pairs += pair("t" + std::to_string(k), std::string(c.lengths[k], 'x'));
    auto out = captions::compileCaptionText(source(pairs));
    ASSERT_TRUE(out) << out.error().message;
    auto f = captions::readVCCD(*out);
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_EQ(f->blocks, c.blocks);
    ASSERT_EQ(f->entries.size(), c.placed.size());
    for (size_t k = 0; k < c.placed.size(); ++k) {
      EXPECT_EQ(f->entries[k].block, c.placed[k].first) << k;
      EXPECT_EQ(f->entries[k].offset, c.placed[k].second) << k;
      // The stored length includes the two-byte terminator.
      EXPECT_EQ(f->entries[k].length, (c.lengths[k] + 1) * 2) << k;
      EXPECT_EQ(*captions::vccdCaption(*out, *f, f->entries[k]), std::string(c.lengths[k], 'x'));
    }
  }
}

// 4095 CJK characters are 4095 UTF-16 units, (4095 + 1) * 2 = 8192 bytes; 4093 'x' plus the
// emoji's two units also give 8192, while one more 'x' gives 8194 and is refused.
TEST(CaptionCompile, LengthCountsUTF16UnitsNotBytes) {
  // 4095 Chinese characters are 12285 UTF-8 bytes but fit one block.
  std::string cjk;
  for (int i = 0; i < 4095; ++i) cjk += "字";
  EXPECT_TRUE(captions::compileCaptionText(source(pair("a", cjk))));
  // A character outside the basic plane takes two units.
  std::string wide(4093, 'x');
  EXPECT_TRUE(captions::compileCaptionText(source(pair("a", wide + "😀"))));
  auto over = captions::compileCaptionText(source(pair("a", wide + "x😀")));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "字幕 a 过长（8194 字节，最多 8192 字节）");
}

TEST(CaptionCompile, SourceRules) {
  auto parse = [](const std::string& pairs) { return captions::parseCaptionSource(source(pairs)); };
  // [english] references are skipped; console-only pairs dropped; the first repeat wins.
  auto s = parse(pair("[english]a", "ref") + pair("a", "one") + "\"b\" \"x360\" [$X360]\n" +
                 "\"c\" \"pc\" [!$X360]\n" + pair("A", "again") + "// note \"d\" \"no\"\n" +
                 pair("e", "q\\\"uote\\\\ \\n \\x"));
  ASSERT_TRUE(s) << s.error().message;
  ASSERT_EQ(s->entries.size(), 3u);
  EXPECT_EQ(s->entries[0].token, "a");
  EXPECT_EQ(s->entries[0].text, "one");
  EXPECT_EQ(s->entries[1].token, "c");
  EXPECT_EQ(s->entries[2].text, "q\"uote\\ \n \\x");
  EXPECT_EQ(s->language, "english");

  struct Bad {
    std::string text;
    std::string message;
  } bad[] = {
      {"  \r\n ", "字幕源为空"},
      {"\"lang\" { \"Language\" \"english\" \"Tokens\" { \"a\" \"b\" }", "字幕源不完整：缺少 }"},
      {"\"lang\" { \"Language\" \"english\" \"Tokens\" { \"a\" } }",
       "字幕源第 1 行：应为 字幕文本，实际是 }"},
      {"\"lng\" {", "字幕源第 1 行：应为 \"lang\"，实际是 \"lng\""},
      {"\"lang\"\n{\n\"Language\" \"x\n", "字幕源在第 3 行的字符串没有结束"},
  };
  // Each malformed source must be refused with exactly its message, with line numbers counted from
  // 1.
  for (const auto& b : bad) {
    auto r = captions::parseCaptionSource(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().message, b.message);
  }
}

TEST(CaptionCompile, TokenHashIgnoresAsciiCaseOnly) {
  EXPECT_EQ(captions::captionTokenHash("Diag_Text_01"), captions::captionTokenHash("diag_text_01"));
  EXPECT_NE(captions::captionTokenHash("a"), captions::captionTokenHash("b"));
}

// The entry table starts at byte 24 and the first entry's 16-bit little-endian offset is at +8;
// 0x1FFA = 8186 plus "hello"'s (5 + 1) * 2 = 12 bytes ends at 8198, past the block.
TEST(CaptionCompile, ReaderChecksEntriesAgainstTheData) {
  auto out = captions::compileCaptionText(source(pair("a", "hello")));
  ASSERT_TRUE(out);
  std::string broken = *out;
  broken[24 + 8] = '\xFA';  // offset 0x1FFA with length 12 runs past the block
  broken[24 + 9] = '\x1F';
  auto f = captions::readVCCD(broken);
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().message.starts_with("字幕文件不完整：第 1 条")) << f.error().message;
  // A file cut by one byte is refused as incomplete.
  auto cut = captions::readVCCD(std::string_view(*out).substr(0, out->size() - 1));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message.starts_with("字幕文件不完整")) << cut.error().message;
}

// "Bill 比尔 😀" is 10 UTF-16 units: 4 + 1 + 2 + 1 + 2 for the emoji's pair; each bad or truncated
// byte becomes one U+FFFD, and a lone surrogate decodes to EF BF BD.
TEST(TextCodec, RoundTripsAndReplacements) {
  std::string text = "Bill 比尔 😀";
  auto back = captions::utf16ToUTF8(captions::utf8ToUTF16LE(text), false);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, text);
  EXPECT_EQ(captions::utf16Length(text), 10u);
  EXPECT_EQ(captions::encodeUTF16LEBOM("A"), std::string("\xFF\xFE"
                                               "A\0",
                                               4));
  EXPECT_EQ(captions::utf8ToUTF16LE("a\xFF"
                          "b"),
            std::string("a\0\xFD\xFF"
                        "b\0",
                        6));                                                 // U+FFFD
  EXPECT_EQ(captions::utf8ToUTF16LE("\xE4\xB8"), std::string("\xFD\xFF\xFD\xFF", 4));  // truncated
  // Decoding: marks select the byte order; other bytes stay as they are.
  EXPECT_EQ(captions::decodeLocalizedText(std::string("\xFE\xFF\0B", 4)), "B");
  EXPECT_EQ(captions::decodeLocalizedText(std::string("\xFF\xFE"
                                            "B\0",
                                            4)),
            "B");
  EXPECT_EQ(captions::decodeLocalizedText("plain"), "plain");
  std::string odd(
      "\xFF\xFE"
      "B",
      3);
  // Three bytes are an odd UTF-16 length, so decoding fails and the input comes back unchanged.
  EXPECT_EQ(captions::decodeLocalizedText(odd), odd);  // a failed decode keeps the bytes
  EXPECT_EQ(*captions::utf16ToUTF8(std::string("\x00\xD8"
                                     "A\0",
                                     4),
                         false),
            "\xEF\xBF\xBD"
            "A");  // lone surrogate
}

}  // namespace
}  // namespace quivlet
