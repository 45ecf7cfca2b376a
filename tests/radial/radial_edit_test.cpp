// The studio's pieces on texts made in the test: canvas and shape rules, text checks,
// labels, polygon and key edits, deletions and the font clean-up, and the readers.
#include <gtest/gtest.h>

#include "gamefiles/radial/radial.h"

namespace quivlet {
namespace {

// Applies the edits to the text. On failure it records a test failure and returns an empty string,
// so the following EXPECTs still run and show the mismatch.
std::string applied(std::string_view text, const std::vector<keyvalues::kvEdit>& edits) {
  auto r = keyvalues::applyKVEdits(text, edits);
  EXPECT_TRUE(r) << r.error().message;
  return r ? *r : std::string();
}

// Parses the text. On failure it returns an empty node, so indexing Children in the caller fails
// visibly instead of the test stopping here.
keyvalues::kvNode parsed(std::string_view text) {
  auto r = keyvalues::parseKV(text);
  EXPECT_TRUE(r) << r.error().text();
  return r ? *r : keyvalues::kvNode{};
}

// The traced cases show these rules. A non-positive width gives 640, and a zero height gives 480.
// Width is clamped to 320..1024 and height to 240..768. An odd result is rounded down to even, so
// 333×241 becomes 332×240 and 321×767 becomes 320×766.
TEST(RadialRules, CanvasClamp) {
  struct {
    int w, h, wantW, wantH;
  } cases[] = {{0, 0, 640, 480},     {333, 241, 332, 240}, {5000, 100, 1024, 240},
               {-7, 9999, 640, 768}, {321, 767, 320, 766}, {1, 1, 320, 240}};
  for (auto& c : cases)
    EXPECT_EQ(radial::radialClampCanvas(c.w, c.h), std::make_pair(c.wantW, c.wantH)) << c.w << "x" << c.h;
}

// Coordinates are clamped to [0,1], so 1.5 becomes 1 and -0.2 becomes 0.
TEST(RadialRules, SanitizeShape) {
  using P = keyvalues::RadialPoint;
  EXPECT_EQ(radial::radialSanitizeShape({{1.5, -0.2}, {0.5, 0.5}}), (std::vector<P>{{1, 0}, {0.5, 0.5}}));
  // repeats of the previous point go, and a last point equal to the first
  EXPECT_EQ(radial::radialSanitizeShape({{0, 0}, {0.0000005, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 0.0000001}}),
            (std::vector<P>{{0, 0}, {1, 0}, {1, 1}}));
  // Two identical points collapse to one, and an empty shape stays empty.
  EXPECT_EQ(radial::radialSanitizeShape({{0.2, 0.2}, {0.2, 0.2}}), (std::vector<P>{{0.2, 0.2}}));
  EXPECT_TRUE(radial::radialSanitizeShape({}).empty());
}

// Length is counted in characters, not bytes: 200 three-byte characters (600 bytes) pass, and 201
// ASCII characters fail. An empty text is accepted.
TEST(RadialRules, ValidateText) {
  EXPECT_TRUE(radial::radialValidateText(""));
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "北";
  EXPECT_TRUE(radial::radialValidateText(chinese));  // 200 characters, 600 bytes
  EXPECT_EQ(radial::radialValidateText(std::string(201, 'a')).error().message, "内容过长（最多 200 个字符）");
  // the length is checked first
  EXPECT_EQ(radial::radialValidateText(std::string(201, '"')).error().message, "内容过长（最多 200 个字符）");
  // Each of newline, carriage return, double quote and either brace gets the same error message.
  for (const char* bad : {"a\nb", "a\rb", "say \"hi\"", "{", "}"})
    EXPECT_EQ(radial::radialValidateText(bad).error().message, "不能包含换行、引号或大括号") << bad;
}

// radialDirectionName returns an empty string unless the key matches exactly. radialListLabel
// joins its parts with " · ", and an empty list gives an empty label. Known words are replaced,
// and unknown ones such as "x" and "radio" pass through. In these cases "Orders" is replaced only
// in first place, while "Survivor" is replaced in any position.
TEST(RadialRules, LabelsAndNames) {
  EXPECT_EQ(radial::radialDirectionName("North"), "North（北）");
  EXPECT_EQ(radial::radialDirectionName("north"), "");  // exact case
  EXPECT_EQ(radial::radialListLabel({"Orders", "Survivor", "Alive"}), "指令盘 · 生还者 · 存活");
  EXPECT_EQ(radial::radialListLabel({"Survivor", "Orders", "x"}), "生还者 · Orders · x");
  EXPECT_EQ(radial::radialListLabel({"QA"}), "应答盘");
  EXPECT_EQ(radial::radialListLabel({"radio", "Coop"}), "radio · 战役");
  EXPECT_EQ(radial::radialListLabel({}), "");
}

// The existing block is found case-insensitively ("hotspot" matches "Hotspot") and only its
// contents are rewritten. Each point becomes a "1" key with x and y separated by a tab, written to
// six significant digits (1.234567 becomes 1.23457). The lines use the CRLF ending passed in, one
// tab deeper than the block's brace.
TEST(RadialEdits, PolygonBlockReplacedInPlace) {
  std::string text = "\"P\"\r\n{\r\n\t\t\"x\" \"1\"\r\n\t\t\"Hotspot\"\r\n\t\t{\r\n\t\t\t\"1\" \"0 0\"\r\n\t\t}\r\n}\r\n";
  keyvalues::kvNode root = parsed(text);
  auto edits = radial::radialPolygonEdits(text, root.Children[0], "hotspot", {{0.5, 1}, {1.234567, 0}}, "\r\n");
  EXPECT_EQ(applied(text, edits),
            "\"P\"\r\n{\r\n\t\t\"x\" \"1\"\r\n\t\t\"Hotspot\"\r\n\t\t{\r\n"
            "\t\t\t\"1\"\t\t\"0.5\t1\"\r\n\t\t\t\"1\"\t\t\"1.23457\t0\"\r\n\t\t}\r\n}\r\n");
}

// Both new blocks go in just before the panel's closing brace. The VisibleHotspot edits come first
// in the list, yet the expected text puts Hotspot first.
TEST(RadialEdits, MissingPolygonsInsertedBeforeTheClosingBraceHotspotFirst) {
  std::string text = "R\n{\n\t\"N\"\n\t{\n\t\t\"x\" \"1\"\n\t}\n}\n";
  keyvalues::kvNode root = parsed(text);
  const keyvalues::kvNode& panel = root.Children[0].Children[0];
  std::vector<keyvalues::RadialPoint> pts = {{0, 0}, {1, 0}, {1, 1}};
  std::vector<keyvalues::kvEdit> edits = radial::radialPolygonEdits(text, panel, "VisibleHotspot", pts, "\n");
  auto more = radial::radialPolygonEdits(text, panel, "Hotspot", pts, "\n");
  edits.insert(edits.end(), more.begin(), more.end());
  std::string poly = "\t\t{\n\t\t\t\"1\"\t\t\"0\t0\"\n\t\t\t\"1\"\t\t\"1\t0\"\n\t\t\t\"1\"\t\t\"1\t1\"\n\t\t}\n";
  EXPECT_EQ(applied(text, edits), "R\n{\n\t\"N\"\n\t{\n\t\t\"x\" \"1\"\n"
                                  "\t\t\"Hotspot\"\n" + poly + "\t\t\"VisibleHotspot\"\n" + poly +
                                  "\t}\n}\n");
}

// When the closing brace shares a line with other pairs, the inserted text starts with a line
// break after the last pair. The earlier text, including its trailing space, stays untouched. The
// plain VisibleHotspot value stays beside the new block. On reparsing there are four children, the
// fourth being the polygon with three points.
TEST(RadialEdits, InsertionBeforeABraceSharingItsLineKeepsTheOtherText) {
  std::string text = "R {\n\t\"S\" { \"xpos\" \"c-1\" \"VisibleHotspot\" \"legacy\" }\n}\n";
  keyvalues::kvNode root = parsed(text);
  const keyvalues::kvNode& panel = root.Children[0].Children[0];
  auto edits = radial::radialPolygonEdits(text, panel, "VisibleHotspot", {{0, 0}, {1, 0}, {1, 1}}, "\n");
  edits.push_back(radial::radialSetOrInsertKV(text, panel, "tall", "", "7", "\n"));
  std::string out = applied(text, edits);
  keyvalues::kvNode again = parsed(out);
  const keyvalues::kvNode& s = again.Children[0].Children[0];
  EXPECT_EQ(s.ValueOf("xpos"), "c-1");
  EXPECT_EQ(s.ValueOf("VisibleHotspot"), "legacy");  // the plain value stays beside the block
  EXPECT_EQ(s.ValueOf("tall"), "7");
  ASSERT_EQ(s.Children.size(), 4u);
  EXPECT_EQ(keyvalues::parsePolygon(&s.Children[3]).size(), 3u);
  EXPECT_TRUE(out.starts_with("R {\n\t\"S\" { \"xpos\" \"c-1\" \"VisibleHotspot\" \"legacy\" \n"));
  EXPECT_TRUE(out.ends_with("\t}\n}\n"));
}

// With "text" absent, the alternative key "label" has its value replaced. When the key is a block,
// a new pair is added after it, indented two spaces plus a tab. In both cases the value is quoted
// with each backslash doubled.
TEST(RadialEdits, SetOrInsertKV) {
  std::string text = "E\n{\n  \"label\" \"#old\"\n  \"command\" { }\n  }\n";
  keyvalues::kvNode root = parsed(text);
  const keyvalues::kvNode& e = root.Children[0];
  // "text" is absent: the alternative key's value is replaced, quoted.
  EXPECT_EQ(applied(text, {radial::radialSetOrInsertKV(text, e, "text", "label", "新的 \\ 文案", "\n")}),
            "E\n{\n  \"label\" \"新的 \\\\ 文案\"\n  \"command\" { }\n  }\n");
  // "command" is a block: a new pair is added on its own line, one tab deeper than the brace.
  EXPECT_EQ(applied(text, {radial::radialSetOrInsertKV(text, e, "command", "", "say \\hi", "\n")}),
            "E\n{\n  \"label\" \"#old\"\n  \"command\" { }\n  \t\"command\"\t\t\"say \\\\hi\"\n  }\n");
}

// A node that is first on its line takes its indentation, its trailing spaces and one CRLF with
// it. Here that is the "ovnq" pair.
TEST(RadialEdits, DeleteNodeTakesIndentationAndOneLineBreak) {
  std::string text = "R\r\n{\r\n\t\"a\" \"1\"\r\n\t\"ovnq\" \"2\"  \r\n\t\"b\" { }\r\n\t\"c\" \"3\" \"ovnqX\" \"4\"\r\n}";
  keyvalues::kvNode root = parsed(text);
  const keyvalues::kvNode& r = root.Children[0];
  EXPECT_EQ(applied(text, {radial::radialDeleteNodeEdit(text, r.Children[1])}),
            "R\r\n{\r\n\t\"a\" \"1\"\r\n\t\"b\" { }\r\n\t\"c\" \"3\" \"ovnqX\" \"4\"\r\n}");
  // Not first on its line: only the node and its line break go, never the text before it.
  EXPECT_EQ(applied(text, {radial::radialDeleteNodeEdit(text, r.Children[4])}),
            "R\r\n{\r\n\t\"a\" \"1\"\r\n\t\"ovnq\" \"2\"  \r\n\t\"b\" { }\r\n\t\"c\" \"3\" }");
}

// In the expected output, the DefaultFont value, which has a leading space, is reset to
// DefaultDropShadowBold, while the ArmedFont reference keeps its value. Both the upper-case and
// the lower-case font blocks are removed with their lines, and "Keep" stays.
TEST(RadialEdits, LegacyFontEdits) {
  std::string text =
      "S\n{\n\tBaseSettings\n\t{\n\t\t\"Rosetta.DefaultFont\" \" OVNQ_RadialDefault\"\n"
      "\t\t\"Rosetta.ArmedFont\" \"ovnq_radialarmed\"\n\t}\n\tFonts\n\t{\n"
      "\t\t\"OVNQ_RadialDefault\"\n\t\t{\n\t\t\t\"1\" { \"name\" \"x\" }\n\t\t}\n"
      "\t\t\"Keep\" { }\n\t\t\"ovnq_radialarmed\" { }\n\t}\n}\n";
  keyvalues::kvNode root = parsed(text);
  EXPECT_EQ(applied(text, radial::radialLegacyFontEdits(text, root)),
            "S\n{\n\tBaseSettings\n\t{\n\t\t\"Rosetta.DefaultFont\" \"DefaultDropShadowBold\"\n"
            "\t\t\"Rosetta.ArmedFont\" \"ovnq_radialarmed\"\n\t}\n\tFonts\n\t{\n"
            "\t\t\"Keep\" { }\n\t}\n}\n");
}

// radialResWrapper chooses between top-level nodes. Among several, it picks the one holding
// RadialMenu. A single top-level block is picked whatever it holds. It returns nullptr when no
// block qualifies or the root holds only a value.
TEST(RadialRead, WrapperFindNodeListsAndTheme) {
  keyvalues::kvNode twoTop = parsed("\"A\" { \"x\" \"1\" } \"B\" { \"RadialMenu\" { } }");
  EXPECT_EQ(radial::radialResWrapper(twoTop), &twoTop.Children[1]);
  keyvalues::kvNode single = parsed("\"A\" { \"North\" { } }");
  EXPECT_EQ(radial::radialResWrapper(single), &single.Children[0]);
  keyvalues::kvNode none = parsed("\"A\" { } \"B\" \"v\"");
  EXPECT_EQ(radial::radialResWrapper(none), nullptr);
  keyvalues::kvNode value = parsed("\"A\" \"v\"");
  EXPECT_EQ(radial::radialResWrapper(value), nullptr);

  // A direct child wins over a deeper one found earlier in file order.
  keyvalues::kvNode nest = parsed("R { a { K 1 } k 2 }");
  EXPECT_EQ(radial::radialFindNode(nest.Children[0], "K")->Value, "2");
  // Key lookup ignores case, so "K" and "k" both match.
  EXPECT_EQ(radial::radialFindNode(nest, "k")->Value, "2");
  keyvalues::kvNode deep = parsed("R { a { K 1 } b { k 2 } }");
  EXPECT_EQ(radial::radialFindNode(deep, "k")->Value, "1");  // depth-first under the first child
  EXPECT_EQ(radial::radialFindNode(nest, "zz"), nullptr);

  // The conditions key is split on commas and trimmed. Entries that are not blocks ("junk 1",
  // "plain v") are skipped. A sector with an empty text uses its label instead.
  keyvalues::kvNode txt = parsed(
      "x { RadialMenu { \"Orders, Survivor ,Alive\" { North { text \"\" label L command c } "
      "South { text T } junk 1 } plain v } }");
  auto lists = radial::radialReadLists(txt);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].Conditions, (std::vector<std::string>{"Orders", "Survivor", "Alive"}));
  EXPECT_EQ(lists[0].Label, "指令盘 · 生还者 · 存活");
  ASSERT_EQ(lists[0].Sectors.size(), 2u);
  EXPECT_EQ(lists[0].Sectors[0].Text, "L");  // empty text falls back to label
  EXPECT_EQ(lists[0].Sectors[0].Command, "c");
  EXPECT_EQ(lists[0].Sectors[1].Text, "T");

  // Theme keys are matched case-insensitively anywhere in the scheme. A later match replaces an
  // earlier one, and a key whose value is a block, or that is missing, reads as an empty string.
  keyvalues::kvNode scheme = parsed(
      "S { A { Rosetta.DefaultFgColor \"1 1 1 1\" ROSETTA.LINECOLOR red } "
      "B { rosetta.defaultfgcolor \"2 2 2 2\" Rosetta.DrawBorder { } } }");
  radial::RadialTheme t = radial::radialReadTheme(scheme);
  EXPECT_EQ(t.DefaultFg, "2 2 2 2");  // a later occurrence replaces an earlier one
  EXPECT_EQ(t.LineColor, "red");
  EXPECT_EQ(t.DrawBorder, "");
  EXPECT_EQ(t.ArmedBg, "");
}

TEST(RadialRecords, JsonKeys) {
  // A JSON null height reads as 0.
  radial::RadialMenuConfig cfg = nlohmann::json::parse(R"({
      "width": 500, "height": null, "layoutOnly": true,
      "lists": [{"key": "Orders,Survivor,Alive", "sectors": [{"key": "North", "text": "走", "command": ""}]}],
      "sectors": [{"key": "North", "enabled": true, "shape": [{"x": 0.1, "y": 0.2}]}],
      "theme": {"defaultFg": "1 2 3 4", "lineColor": "x"}})")
                             .get<radial::RadialMenuConfig>();
  EXPECT_EQ(cfg.Width, 500);
  EXPECT_EQ(cfg.Height, 0);
  EXPECT_TRUE(cfg.LayoutOnly);
  EXPECT_EQ(cfg.Lists.at(0).Sectors.at(0).Text, "走");
  EXPECT_EQ(cfg.Sectors.at(0).Shape.at(0), (keyvalues::RadialPoint{0.1, 0.2}));
  EXPECT_EQ(cfg.Theme.LineColor, "x");

  radial::RadialMenuState st;
  st.Sectors.push_back({"North", "North（北）", true, {{0.5, 1}}, "#x"});
  // Every state field is written even when empty. The sector's label text is written as
  // "labelText", and shape points as {x, y} objects.
  nlohmann::json j = st;
  for (const char* k : {"gameDir", "addonPath", "installed", "width", "height", "sectors", "lists", "theme"})
    EXPECT_TRUE(j.contains(k)) << k;
  EXPECT_EQ(j["sectors"][0]["labelText"], "#x");
  EXPECT_EQ(j["sectors"][0]["shape"][0]["y"], 1);
  EXPECT_TRUE(j["lists"].is_array());
  EXPECT_EQ(j["theme"]["drawBorder"], "");
}

}  // namespace
}  // namespace quivlet
