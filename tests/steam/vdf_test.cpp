// The VDF reader: escapes, offsets, where a failure stops the parse, findBySuffix's
// preference order, escapeVDFValue round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steam/vdf.h"

namespace quivlet {
namespace {

// The raw bytes of a value must sit between its offsets, quotes just outside.
void expectOffsetsConsistent(std::string_view text, const std::vector<steam::vdfNode>& nodes) {
  for (const steam::vdfNode& n : nodes) {
    if (n.isBlock()) {
      ASSERT_LT(n.openBrace, static_cast<int64_t>(text.size()));
      EXPECT_EQ(text[n.openBrace], '{') << n.key;
      EXPECT_EQ(n.valueStart, -1);
      EXPECT_EQ(n.valueEnd, -1);
      EXPECT_TRUE(n.value.empty());
      expectOffsetsConsistent(text, n.children);
    } else {
      ASSERT_GE(n.valueStart, 1);
      ASSERT_LE(n.valueStart, n.valueEnd);
      ASSERT_LT(n.valueEnd, static_cast<int64_t>(text.size()));
      EXPECT_EQ(text[n.valueStart - 1], '"');
      EXPECT_EQ(text[n.valueEnd], '"');
      EXPECT_TRUE(n.children.empty());
      // Re-reading the raw bytes as a value gives the same unescaped text.
      std::string quoted = "\"k\" \"" + std::string(text.substr(n.valueStart, n.valueEnd - n.valueStart)) + "\"";
      auto again = steam::parseVDF(quoted);
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(again[0].value, n.value);
    }
  }
}

TEST(VdfReader, EscapesAndOffsets) {
  struct Case {
    const char* raw;       // value bytes as written between the quotes
    std::string value;     // as read
  } cases[] = {
      {R"(plain)", "plain"},
      {R"(a\nb)", "a\nb"},
      {R"(tab\there)", "tab\there"},
      {R"(say \"hi\")", "say \"hi\""},
      {R"(C:\\Program Files (x86)\\Steam)", "C:\\Program Files (x86)\\Steam"},
      {R"(\x stays)", "\\x stays"},
      {R"(\\\n)", "\\\n"},
      {"", ""},
      {"中文 ünïcode", "中文 ünïcode"},
  };
  for (const Case& c : cases) {
    std::string text = "\"root\"\n{\n\t\"key\"\t\t\"" + std::string(c.raw) + "\"\n}\n";
    steam::vdfParser p(text);
    auto nodes = p.parseNodes();
    ASSERT_EQ(nodes.size(), 1u) << c.raw;
    EXPECT_TRUE(p.complete()) << c.raw;
    EXPECT_EQ(nodes[0].openBrace, static_cast<int64_t>(text.find('{')));
    ASSERT_EQ(nodes[0].children.size(), 1u);
    const steam::vdfNode& kv = nodes[0].children[0];
    EXPECT_EQ(kv.key, "key");
    EXPECT_EQ(kv.value, c.value) << c.raw;
    EXPECT_EQ(text.substr(kv.valueStart, kv.valueEnd - kv.valueStart), c.raw);
    expectOffsetsConsistent(text, nodes);
  }
}

TEST(VdfReader, KeysAreUnescapedAndBlanksAreOnlyFourBytes) {
  auto nodes = steam::parseVDF("\"a\\\"b\"\r\n\t \"v\" \"c\"{\"d\" \"e\"}");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].key, "a\"b");
  EXPECT_EQ(nodes[0].value, "v");
  EXPECT_EQ(nodes[1].key, "c");
  ASSERT_EQ(nodes[1].children.size(), 1u);
  // A vertical tab is not a blank: parsing stops there.
  steam::vdfParser p("\"a\" \"b\"\v\"c\" \"d\"");
  EXPECT_EQ(p.parseNodes().size(), 1u);
  EXPECT_TRUE(p.failed);
  EXPECT_EQ(p.failedAt, 7u);
}

TEST(VdfReader, AFailureEndsTheParseAtEveryLevelKeepingWhatCameBefore) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> topKeys;  // top-level keys kept
    size_t childrenOfFirst;            // entries kept in the first block
    bool failed;
    bool unclosed;
  } cases[] = {
      {"unquoted token at top level", "\"a\" \"1\"\nb \"2\"\n\"c\" \"3\"", {"a"}, 0, true, false},
      {"unquoted value drops the entry", "\"r\" { \"x\" \"1\" \"y\" 2 \"z\" \"3\" }", {"r"}, 1, true, false},
      // A key with no value before the closing brace: without the failure rule the parent
      // would carry on after the brace and read "after".
      {"key without value", "\"r\" { \"x\" \"1\" \"y\" } \"after\" \"1\"", {"r"}, 1, true, false},
      {"text ends inside a string", "\"r\" { \"x\" \"1\" \"y\" \"unterminated", {"r"}, 1, true, false},
      {"truncated between entries", "\"r\" { \"x\" \"1\"\n", {"r"}, 1, false, true},
      {"comment is not understood", "// c\n\"a\" \"1\"", {}, 0, true, false},
      {"stray closing brace", "\"a\" \"1\" } \"b\" \"2\"", {"a"}, 0, false, false},
      {"trailing backslash is a byte", "\"a\" \"x\\", {}, 0, true, false},
  };
  for (const Case& c : cases) {
    steam::vdfParser p(c.text);
    auto nodes = p.parseNodes();
    std::vector<std::string> keys;
    for (auto& n : nodes) keys.push_back(n.key);
    EXPECT_EQ(keys, c.topKeys) << c.name;
    if (!nodes.empty() && nodes[0].isBlock()) {
      EXPECT_EQ(nodes[0].children.size(), c.childrenOfFirst) << c.name;
    }
    EXPECT_EQ(p.failed, c.failed) << c.name;
    EXPECT_EQ(p.unclosedBlock, c.unclosed) << c.name;
    EXPECT_FALSE(p.complete()) << c.name;
    expectOffsetsConsistent(c.text, nodes);
  }
}

TEST(VdfReader, DeepNestingStopsInsteadOfOverflowing) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\"Valve\"{";
  steam::vdfParser p(text);
  auto nodes = p.parseNodes();
  EXPECT_TRUE(p.failed);
  EXPECT_EQ(nodes.size(), 1u);
  // A chain search over the kept levels finishes (each level is searched once per key).
  EXPECT_EQ(steam::findBySuffix(nodes, {"Valve", "Steam", "apps", "550"}), nullptr);
  EXPECT_NE(steam::findBySuffix(nodes, {"Valve", "Valve", "Valve"}), nullptr);
}

TEST(VdfFindBySuffix, PrefersDirectMatchesAndComparesExactly) {
  const std::string text = R"(
"root"
{
  "early"
  {
    "deep" { "Valve" { "Steam" { "apps" { "550" { "k" "deep" } } } } }
  }
  "Valve" { "Steam" { "apps" { "550" { "k" "direct" } } } }
  "valve" { "Steam" { "apps" { "550" { "k" "lower" } } } }
}
"other" { "X" "1" }
)";
  auto nodes = steam::parseVDF(text);
  struct Case {
    std::vector<std::string> keys;
    const char* k;  // value of child "k" of the hit, or nullptr for no hit
  } cases[] = {
      {{"Valve", "Steam", "apps", "550"}, "direct"},
      {{"deep", "Valve", "Steam", "apps", "550"}, "deep"},
      {{"early", "Valve", "Steam", "apps", "550"}, "deep"},  // the rest may lie deeper
      {{"VALVE", "Steam", "apps", "550"}, nullptr},
      {{"Valve", "Steam", "apps", "440"}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    const steam::vdfNode* hit = steam::findBySuffix(nodes, c.keys);
    if (!c.k) {
      EXPECT_EQ(hit, nullptr);
      continue;
    }
    ASSERT_NE(hit, nullptr);
    const steam::vdfNode* k = steam::childByKey(hit->children, "k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->value, c.k);
  }
  const steam::vdfNode* x = steam::findBySuffix(nodes, {"X"});
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->value, "1");
}

TEST(VdfEscape, RoundTripsThroughTheReader) {
  EXPECT_EQ(steam::escapeVDFValue("a\\b\"c\nd\te"), "a\\\\b\\\"c\\nd\\te");
  for (std::string s : {"", "-novid -console", "+map \"c1m1_hotel\"", "C:\\path\\", "x\ny\tz",
                        "\\n literal", "中文 \"引号\""}) {
    auto nodes = steam::parseVDF("\"k\" \"" + steam::escapeVDFValue(s) + "\"");
    ASSERT_EQ(nodes.size(), 1u) << s;
    EXPECT_EQ(nodes[0].value, s);
  }
}

}  // namespace
}  // namespace quivlet
