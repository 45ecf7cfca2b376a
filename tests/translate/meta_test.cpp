/*
 * Checks two parts of the translation reader: the test for a model reply that talks about the
 * request instead of translating it, and the line splitter that cuts a streamed reply into lines.
 * A reply counts as such talk when it holds one strong phrase or at least two weak ones. One weak
 * phrase, blank text or ordinary text does not count. The splitter rejoins lines broken across
 * chunks, strips both line-ending styles and stops once a line outgrows its limit.
 */
#include "translate/meta.h"

#include <gtest/gtest.h>

#include "translate/stream.h"

namespace quivlet::translate {
namespace {

// Each reply holds at least one strong phrase; the English ones also show that letter case and
// surrounding blanks make no difference.
TEST(ChatterMeta, StrongPhrasesAloneMarkAMetaReply) {
  for (const char* reply : {"请发送需要翻译的内容",
                            "请提供需要翻译的文本。",
                            "请发送您想要翻译的内容",
                            "请提供您想要翻译的文字",
                            "请把需要翻译的内容发给我",
                            "请将需要翻译的文本粘贴",
                            "请把要翻译的发来",
                            "请将要翻译的内容发送",
                            "您可以发送您想要翻译的内容",
                            "欢迎提供您想要翻译的文字",
                            "直接发需要翻译的吧",
                            "这里没有需要翻译的内容",
                            "没有可翻译的英文",
                            "没有要翻译的",
                            "没有内容需要翻译",
                            "无需翻译",
                            "这段不需要翻译",
                            "无须翻译",
                            "没有检测到英文",
                            "未检测到英文",
                            "没有识别到英文内容",
                            "未识别到可翻译文本",
                            "没有找到需要翻译的英文",
                            "未找到需要翻译的文本",
                            "There is nothing to translate.",
                            "No English content to translate here",
                            "  Please send me the text.  ",
                            "PLEASE PROVIDE THE TEXT",
                            "Please send the text you want to translate"})
    EXPECT_TRUE(isAIChatterMeta(reply)) << reply;
}

TEST(ChatterMeta, WeakPhrasesCountOnlyInPairs) {
  struct Case {
    const char* reply;
    bool meta;
  } cases[] = {
      {"请提供原文，这里没有英文", true},  // 请提供 + 没有英文
      {"请提供", false},                   // one weak phrase is a translation
      {"请提供更多地图以供测试", false},
      {"Please share the file and send me a link", true},  // please share + send me
      {"按照您的要求，没有内容", true},
      {"no text, no content", true},
      {"No text here", false},
      {"幸存者们必须穿过城市", false},
      {"", false},
      {"   \n\t ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAIChatterMeta(c.reply), c.meta) << c.reply;
}

TEST(LineSplitter, LinesAcrossChunksAndTheLengthLimit) {
  LineSplitter s(16);
  std::vector<std::string> lines;
  auto collect = [&](std::string_view l) {
    lines.emplace_back(l);
    return true;
  };
  // The CRLF is stripped, and the unfinished "da" waits for the next chunk, which completes it as
  // "data: b"; the blank line between events comes out as an empty line.
  EXPECT_TRUE(s.feed("data: a\r\nda", collect));
  EXPECT_TRUE(s.feed("ta: b\n\n", collect));
  // A last line with no line ending is held until finish hands it out.
  EXPECT_TRUE(s.feed("tail", collect));
  EXPECT_TRUE(s.finish(collect));
  EXPECT_EQ(lines, (std::vector<std::string>{"data: a", "data: b", "", "tail"}));

  LineSplitter small(16);
  // Seventeen bytes with no line ending already exceed the 16-byte limit, so feed fails without
  // waiting for a newline.
  EXPECT_FALSE(small.feed(std::string(17, 'x'), collect));
  EXPECT_TRUE(small.too_long());
  LineSplitter exact(16);
  // Sixteen bytes followed by a newline pass, because the line ending does not count toward the
  // limit.
  EXPECT_TRUE(exact.feed(std::string(16, 'x') + "\n", collect));
  EXPECT_FALSE(exact.too_long());
}

}  // namespace
}  // namespace quivlet::translate
