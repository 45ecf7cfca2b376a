// The KeyValues parser: the token, comment, conditional and error rules, and the offsets
// each node keeps.
#include <gtest/gtest.h>

#include "util/text.h"

#include "gamefiles/keyvalues/keyvalues.h"
#include "keyvalues/kv_dump.h"

namespace quivlet {
namespace {

using kvtest::dumpTop;

// One parse case; a failing case sets errMsg and the expected offset in errPos, which stays -1
// when the text parses.
struct ParseCase {
  const char* name;
  std::string text;
  std::string tree;  // dumpTop of the result when it parses
  int64_t errPos = -1;
  std::string errMsg;  // non-empty: the parse must fail with this
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, TreeOrError) {
  const ParseCase& c = GetParam();
  auto r = keyvalues::parseKV(c.text);
  if (!c.errMsg.empty()) {
    // dumpTop(*r) is streamed only if r unexpectedly parsed.
    ASSERT_FALSE(r.has_value()) << "parsed as " << dumpTop(*r);
    EXPECT_EQ(r.error().Pos, c.errPos);
    EXPECT_EQ(r.error().Msg, c.errMsg);
    // text() wraps the offset and the message in a fixed form, so both must match.
    EXPECT_EQ(r.error().text(), "解析失败（偏移 " + std::to_string(c.errPos) + "）：" + c.errMsg);
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(dumpTop(*r), c.tree);
  EXPECT_TRUE(r->IsBlock);
  // The root is always a block, and its End equals the text's length.
  EXPECT_EQ(r->End, static_cast<int64_t>(c.text.size()));
}

// An unclosed quote reports the byte after its opening quote. An unclosed block reports its brace
// (11 in the nested row, the innermost one) and quotes the key escaped. A backslash escapes any
// next byte, so \n reads as n. Vertical tab and form feed are blanks between tokens yet stay
// inside an unquoted one. A conditional after a value is skipped, but one where a value belongs
// becomes the value, which leaves the next block with an empty key. An unclosed comment or
// conditional simply ends the input.
INSTANTIATE_TEST_SUITE_P(
    KeyValues, ParseTable,
    ::testing::Values(
        ParseCase{"empty", "", ""},
        ParseCase{"only_blanks_and_comments", " \t\r\n\v\f// line\n/* block\n */ // end", ""},
        ParseCase{"leading_close_brace", "}", "", 0, "多余的 }"},
        ParseCase{"extra_close_after_entry", "a b\n}", "", 4, "多余的 }"},
        ParseCase{"unclosed_quoted_value", "\"k\" \"v", "", 5, "引号未闭合"},
        ParseCase{"unclosed_quoted_key", "x \"abc", "", 3, "引号未闭合"},
        ParseCase{"trailing_backslash_in_quotes", "\"a\\", "", 1, "引号未闭合"},
        ParseCase{"unclosed_block", "a {", "", 2, "块 \"a\" 未闭合"},
        ParseCase{"unclosed_block_quotes_key", "x { \"q\\\"k\" {", "", 11, "块 \"q\\\"k\" 未闭合"},
        ParseCase{"bare_key_at_end", "a", "a"},
        ParseCase{"bare_key_before_close", "x { a }", "x{a}"},
        ParseCase{"bare_key_after_value", "x { a 1 b }", "x{a=1;b}"},
        ParseCase{"quoted_escapes", "\"k\\\"ey\" \"a\\\\b\\\"c\\nd\"", "k\"ey=a\\b\"cnd"},
        ParseCase{"line_break_inside_quotes", "k \"a\nb\"", "k=a\nb"},
        ParseCase{"unquoted_tokens", "k v\tw x\ry z\nq r", "k=v;w=x;y=z;q=r"},
        ParseCase{"unquoted_stops_at_quote_and_brace", "a\"b\" c{d e}", "a=b;c{d=e}"},
        ParseCase{"vt_ff_inside_unquoted", "a\vb c\fd", "a\vb=c\fd"},
        ParseCase{"slash_in_unquoted_token", "a//b c", "a//b=c"},
        ParseCase{"lone_slash_starts_token", "/ x /", "/=x;/"},
        ParseCase{"comment_between_key_and_value", "\"k\" // note\n \"v\"", "k=v"},
        ParseCase{"block_comment_between", "k /* } */ v", "k=v"},
        ParseCase{"unclosed_block_comment", "a b /* never closed", "a=b"},
        ParseCase{"conditional_after_value", "k v [$WIN32]\nn m", "k=v;n=m"},
        ParseCase{"nested_conditional", "k \"v\" [$A&&[$B||[$C]]] [$D]\nn m", "k=v;n=m"},
        ParseCase{"conditional_before_block_is_value", "\"k\" [$WIN32] { a 1 }", "k=[$WIN32];{a=1}"},
        ParseCase{"empty_key_block", "{ a 1 }", "{a=1}"},
        ParseCase{"unclosed_conditional", "k v [$X", "k=v"},
        ParseCase{"duplicates_kept", "a 1 a 2 A{ b 3 }", "a=1;a=2;A{b=3}"},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF\"r\"\n{\n\"k\" \"v\"\n}", "r{k=v}"},
        ParseCase{"utf8_passes_through", "\"名字\" \"值\"", "名字=值"}),
    [](const auto& info) { return std::string(info.param.name); });

// The quoted value runs from 5, after its quote, to 9, its closing quote, and its End is 15, the
// line feed after [$A]. The bare value w spans 18 to 19. Block b has its brace at 22, closes at 28
// and ends at 29.
TEST(KeyValuesParse, OffsetsOfQuotedUnquotedAndBlocks) {
  //                  0123456789012345678901234567890
  std::string text = "\"k\" \"v\\\"x\" [$A]\nu w\nb { c d }";
  auto r = keyvalues::parseKV(text);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->Children.size(), 3u);
  // The root reports 0 for Start, OpenPos and ClosePos, since it has no braces of its own.
  EXPECT_EQ(r->Start, 0);
  EXPECT_EQ(r->OpenPos, 0);
  EXPECT_EQ(r->ClosePos, 0);

  const keyvalues::kvNode& k = r->Children[0];
  EXPECT_EQ(k.Start, 0);
  EXPECT_EQ(k.Value, "v\"x");
  EXPECT_TRUE(k.Quoted);
  EXPECT_EQ(k.ValStart, 5);  // after the opening quote
  EXPECT_EQ(k.ValEnd, 9);    // the closing quote
  EXPECT_EQ(text.substr(5, 4), "v\\\"x");
  EXPECT_EQ(k.End, 15);  // past the condition
  EXPECT_EQ(k.OpenPos, -1);
  EXPECT_EQ(k.ClosePos, -1);

  const keyvalues::kvNode& u = r->Children[1];
  EXPECT_EQ(u.Start, 16);
  EXPECT_FALSE(u.Quoted);
  EXPECT_EQ(u.ValStart, 18);
  EXPECT_EQ(u.ValEnd, 19);
  EXPECT_EQ(u.End, 19);

  const keyvalues::kvNode& b = r->Children[2];
  EXPECT_TRUE(b.IsBlock);
  EXPECT_FALSE(b.HasValue);
  EXPECT_EQ(b.ValStart, -1);
  EXPECT_EQ(b.ValEnd, 0);
  EXPECT_EQ(b.OpenPos, 22);
  EXPECT_EQ(b.ClosePos, 28);
  EXPECT_EQ(b.End, 29);
  ASSERT_EQ(b.Children.size(), 1u);
  EXPECT_EQ(b.Children[0].Start, 24);
}

TEST(KeyValuesParse, ValueTrailingBlanksCountOnlyBeforeAConditionOrLineEnd) {
  auto r = keyvalues::parseKV("a b  \t\n c d \t[$X] [$Y]  \n");
  ASSERT_TRUE(r);
  // End is 6: it covers the two spaces and the tab after b but stops at the line feed. On the next
  // line it reaches 24, the line feed after [$Y], including the two spaces before that line feed.
  EXPECT_EQ(r->Children[0].End, 6);   // spaces and tabs after b, not the line feed
  EXPECT_EQ(r->Children[1].End, 24);  // past both conditions and the blanks after them
}

TEST(KeyValuesParse, BareKeyEndsWhereScanningStopped) {
  auto top = keyvalues::parseKV("a  ");
  ASSERT_TRUE(top);
  // End 3 is the text's length, so the trailing blanks count as part of the bare key.
  EXPECT_EQ(top->Children[0].End, 3);
  auto inner = keyvalues::parseKV("x { a  }");
  ASSERT_TRUE(inner);
  const keyvalues::kvNode& a = inner->Children[0].Children[0];
  EXPECT_FALSE(a.HasValue);
  EXPECT_FALSE(a.IsBlock);
  EXPECT_EQ(a.End, 7);  // the closing brace, left for the block
}

// Each "a{" is two bytes, so the brace that opens block number kKVMaxDepth sits at
// 2*(kKVMaxDepth-1)+1, where the error is reported; kKVMaxDepth-1 levels still parse.
TEST(KeyValuesParse, DeepNestingIsRefusedNotACrash) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "a{";
  auto r = keyvalues::parseKV(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Msg, "嵌套层数过多");
  EXPECT_EQ(r.error().Pos, 2 * (keyvalues::kKVMaxDepth - 1) + 1);

  std::string ok;
  for (int i = 0; i < keyvalues::kKVMaxDepth - 1; ++i) ok += "a{";
  for (int i = 0; i < keyvalues::kKVMaxDepth - 1; ++i) ok += "}";
  EXPECT_TRUE(keyvalues::parseKV(ok));
}

// Lookup takes the first child whose key folds equal, even a block. For tall the first match is a
// block, so ValueOf gives "" and never reaches the later tall 5, while Child returns that block.
TEST(KeyValuesParse, ValueOfMatchesCaseInsensitivelyAndTakesTheFirst) {
  auto r = keyvalues::parseKV("x { Wide 10 wide 20 tall { } tall 5 \"ÄBC\" 1 \"Kelvin\" k }");
  ASSERT_TRUE(r);
  const keyvalues::kvNode& x = r->Children[0];
  EXPECT_EQ(x.ValueOf("WIDE"), "10");
  EXPECT_EQ(x.ValueOf("tall"), "");  // the first match is a block
  EXPECT_EQ(x.ValueOf("äbc"), "1");  // non-ASCII letters fold too
  EXPECT_EQ(x.ValueOf("\xE2\x84\xAA" "elvin"), "k");  // KELVIN SIGN folds to k
  EXPECT_EQ(x.ValueOf("missing"), "");
  EXPECT_EQ(x.Child("TALL"), &x.Children[2]);
}

// Invalid bytes compare exactly under folding, survive trimming, count as one rune each and print
// as lowercase \x escapes. Unicode spaces such as the ideographic space are trimmed and split on
// like ASCII blanks.
TEST(KeyValuesText, FoldTrimFieldsAndQuote) {
  EXPECT_TRUE(keyvalues::kvEqualFold("RadialMenu", "radialmenu"));
  EXPECT_FALSE(keyvalues::kvEqualFold("Radial", "RadialMenu"));
  EXPECT_FALSE(keyvalues::kvEqualFold("a\xFF", "a\xFE"));
  EXPECT_TRUE(keyvalues::kvEqualFold("a\xFF", "A\xFF"));
  EXPECT_EQ(keyvalues::kvToLower("Rosetta.ÄrmedBG"), "rosetta.ärmedbg");
  EXPECT_EQ(keyvalues::kvTrimSpace("\xE3\x80\x80 \t x y \n"), "x y");  // ideographic space too
  EXPECT_EQ(keyvalues::kvTrimSpace("\xFF "), "\xFF");
  EXPECT_EQ(keyvalues::kvFields(" 0.5\t 1 \xE3\x80\x80 2 "), (std::vector<std::string>{"0.5", "1", "2"}));
  EXPECT_EQ(keyvalues::kvRuneCount("北a\xFF"), 3u);
  EXPECT_EQ(util::quote_text("a\"b\\c\n北\x01\xFF"), "\"a\\\"b\\\\c\\n北\\x01\\xff\"");
}

}  // namespace
}  // namespace quivlet
