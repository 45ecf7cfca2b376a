// The byte-range editor and the value helpers: splicing rules and errors, value
// replacement, escaping, indentation, coordinates and polygons.
#include <gtest/gtest.h>

#include "gamefiles/keyvalues/keyvalues.h"

namespace quivlet {
namespace {

// One applyKVEdits case; each kvEdit holds a start, an end and replacement text, with offsets into
// the shared ten-digit text.
struct EditCase {
  const char* name;
  std::vector<keyvalues::kvEdit> edits;
  std::string want;      // result when it succeeds
  std::string wantErr;   // non-empty: the error text
};

class EditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTable, Apply) {
  // Each digit equals its own offset, so {2, 5, "ab"} visibly replaces "234".
  const std::string text = "0123456789";
  const EditCase& c = GetParam();
  auto r = keyvalues::applyKVEdits(text, c.edits);
  if (!c.wantErr.empty()) {
    // The streamed *r is evaluated only when the assertion fails, that is, when r unexpectedly
    // holds a value.
    ASSERT_FALSE(r) << *r;
    EXPECT_EQ(r.error().message, c.wantErr);
  } else {
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, c.want);
  }
}

// Edits may come in any order and may touch but not overlap. Insertions at one offset put the
// later one first, so A, B, C gives CBA. An insertion listed before a replacement with the same
// start counts as an overlap, while the reverse order puts the insertion first. Inserting at
// offset 10, the text's size, is allowed.
INSTANTIATE_TEST_SUITE_P(
    KeyValues, EditTable,
    ::testing::Values(
        EditCase{"none", {}, "0123456789"},
        EditCase{"one_replacement", {{2, 5, "ab"}}, "01ab56789"},
        EditCase{"any_list_order", {{8, 9, "Z"}, {0, 1, "A"}, {4, 6, ""}}, "A12367Z9"},
        EditCase{"touching", {{2, 4, "x"}, {4, 6, "y"}}, "01xy6789"},
        EditCase{"overlap_names_the_edit_applied_second",
                 {{2, 5, "x"}, {4, 6, "y"}}, "", "内部错误：替换区间重叠 [2,5)"},
        EditCase{"insertions_at_one_offset_later_lands_first",
                 {{3, 3, "A"}, {3, 3, "B"}, {3, 3, "C"}}, "012CBA3456789"},
        EditCase{"insert_then_replace_at_same_start_overlaps",
                 {{3, 3, "A"}, {3, 5, "B"}}, "", "内部错误：替换区间重叠 [3,5)"},
        EditCase{"replace_then_insert_at_same_start", {{3, 5, "B"}, {3, 3, "A"}}, "012AB56789"},
        EditCase{"insert_at_end", {{10, 10, "!"}}, "0123456789!"},
        EditCase{"end_past_text", {{8, 11, "x"}}, "", "内部错误：替换区间越界 [8,11)"},
        EditCase{"negative_start", {{-1, 2, "x"}}, "", "内部错误：替换区间越界 [-1,2)"},
        EditCase{"end_before_start", {{5, 4, "x"}}, "", "内部错误：替换区间越界 [5,4)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here a has a quoted value, b a bare one, c is a block and d a bare key. A quoted value's edit
// spans its quotes, a bare value's edit starts at the token, and the new text is always quoted and
// escaped.
TEST(KeyValuesEdit, SetValueReplacesQuotesOrBareTokenAndAlwaysQuotes) {
  std::string text = "\"a\" \"old\\\"q\" b plain c { } d";
  auto r = keyvalues::parseKV(text);
  ASSERT_TRUE(r);
  const keyvalues::kvNode& a = r->Children[0];
  keyvalues::kvValueEdit ea = keyvalues::setValueEdit(&a, "new \"v\" \\");
  ASSERT_TRUE(ea.ok);
  EXPECT_EQ(ea.start, a.ValStart - 1);
  EXPECT_EQ(ea.end, a.ValEnd + 1);
  keyvalues::kvValueEdit eb = keyvalues::setValueEdit(&r->Children[1], "x");
  ASSERT_TRUE(eb.ok);
  EXPECT_EQ(eb.start, r->Children[1].ValStart);
  EXPECT_FALSE(keyvalues::setValueEdit(&r->Children[2], "x").ok);  // a block
  EXPECT_FALSE(keyvalues::setValueEdit(&r->Children[3], "x").ok);  // a bare key
  EXPECT_FALSE(keyvalues::setValueEdit(nullptr, "x").ok);

  auto out = keyvalues::applyKVEdits(text, {keyvalues::toEdit(ea), keyvalues::toEdit(eb)});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "\"a\" \"new \\\"v\\\" \\\\\" b \"x\" c { } d");
  auto back = keyvalues::parseKV(*out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Children[0].Value, "new \"v\" \\");
  EXPECT_EQ(back->Children[1].Value, "x");
}

// The strings include the empty one, a trailing backslash and a backslash-quote pair, the inputs
// that test escaping hardest.
TEST(KeyValuesEdit, EscapeRoundTripsThroughTheParser) {
  for (std::string s : {"", "plain", "a\\b", "q\"q", "\\\"", "end\\", "多字节 \t tab"}) {
    auto r = keyvalues::parseKV("k \"" + keyvalues::escapeKVQuote(s) + "\"");
    ASSERT_TRUE(r) << s;
    EXPECT_EQ(r->Children[0].Value, s);
  }
}

// The result is the leading blanks of the line holding the offset. Offset 2 is the tab that starts
// the second line, and 11 is the d on the third line.
TEST(KeyValuesEdit, LineIndent) {
  std::string text = "a\n\t \tb c\n  d\nnone";
  EXPECT_EQ(keyvalues::kvLineIndent(text, 0), "");
  EXPECT_EQ(keyvalues::kvLineIndent(text, 5), "\t \t");   // at b
  EXPECT_EQ(keyvalues::kvLineIndent(text, 7), "\t \t");   // at c, later on the same line
  EXPECT_EQ(keyvalues::kvLineIndent(text, 2), "\t \t");   // the line's first byte
  EXPECT_EQ(keyvalues::kvLineIndent(text, 11), "  ");
  EXPECT_EQ(keyvalues::kvLineIndent(text, 999), "");      // clamped to the text's end
  EXPECT_EQ(keyvalues::kvLineIndent(text, -5), "");
}

// The expected strings keep at most six significant digits and no trailing zeros; a tiny negative
// still prints as -0, while 1e-9 prints as 0.
TEST(KeyValuesEdit, FormatCoord) {
  struct {
    double v;
    const char* want;
  } cases[] = {{0.5, "0.5"},       {100, "100"},      {1.234567, "1.23457"}, {0, "0"},
               {-0.000001, "-0"},  {1, "1"},          {-2.5, "-2.5"},
               {0.125, "0.125"},   {1e-9, "0"},       {12345.000004, "12345"}};
  for (auto& c : cases) EXPECT_EQ(keyvalues::formatCoord(c.v), c.want) << c.v;
}

// Keys are ignored. A child adds a point only if its value yields two numbers, and extra fields
// are dropped. A block, a single field, words or an overflowing exponent add nothing, so six
// children give two points.
TEST(KeyValuesEdit, ParsePolygon) {
  EXPECT_TRUE(keyvalues::parsePolygon(nullptr).empty());
  auto r = keyvalues::parseKV(
      "p {\n"
      " \"1\" \"0.5\"\n"           // one field
      " \"1\" \"a b\"\n"           // not numbers
      " \"1\" \"0.25 0.75 9\"\n"   // good, third field ignored
      " \"x\" { }\n"               // no value
      " \"2\" \"  1e-1\t+2 \"\n"   // any key, blanks around, exponent and sign
      " \"1\" \"1e999 0\"\n"       // overflow is not a number
      "}");
  ASSERT_TRUE(r);
  auto pts = keyvalues::parsePolygon(&r->Children[0]);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (keyvalues::RadialPoint{0.25, 0.75}));
  EXPECT_EQ(pts[1], (keyvalues::RadialPoint{0.1, 2}));
}

}  // namespace
}  // namespace quivlet
