// The studio's byte-range edits: polygons, keys set or added, deletions, font clean-up,
// and the checks on what the user sends.
#include <algorithm>
#include <cmath>

#include "gamefiles/radial/radial.h"

namespace quivlet::radial {

namespace {

// Produces byte-range edits (start, end, replacement) against a keyvalues text, so the untouched
// parts of a file keep their exact formatting. It also holds the checks applied to what the user
// sends. Inserted lines go just before a block's closing brace, at the brace's indentation plus
// one tab. A deletion takes the whole line when only indentation precedes the node. Shape
// sanitizing, text validation and canvas clamping bound the user's input before any edit is built,
// and callers collect the edits and apply them together against the original text.
constexpr double kSamePoint = 0.000001;

bool samePoint(const keyvalues::RadialPoint& a, const keyvalues::RadialPoint& b) {
  // Points closer than a millionth on both axes count as the same point.
  return std::fabs(a.X - b.X) < kSamePoint && std::fabs(a.Y - b.Y) < kSamePoint;
}

// Where a new line goes before a block's closing brace. When the brace stands alone on
// its line (only its indentation before it), the insertion starts that line. When other
// text shares the line ("x" "1" }), starting the line would cut into that text, so the
// insertion goes right before the brace, on a fresh line, and puts the brace on its own.
struct beforeClose {
  // The offset of the zero-length edit that receives the insertion.
  int64_t pos = 0;
  std::string indent;  // the closing brace line's indentation
  std::string lead;    // before the inserted lines
  std::string trail;   // after them
};

beforeClose insertionBeforeClose(std::string_view text, int64_t closePos, std::string_view le) {
  beforeClose b;
  b.indent = keyvalues::kvLineIndent(text, closePos);
  int64_t lineStart = closePos - static_cast<int64_t>(b.indent.size());
  // lineStart is the real line start only when nothing but indentation lies between it and the
  // brace; a preceding newline, or the start of the file, confirms that.
  bool alone = lineStart == 0 || text[static_cast<size_t>(lineStart - 1)] == '\n';
  if (alone) {
    b.pos = lineStart;
  } else {
    b.pos = closePos;
    b.lead = le;
    // The trail re-indents the brace, which now begins a fresh line after the inserted text.
    b.trail = b.indent;
  }
  return b;
}

// The start of a node's line when only its indentation precedes it, else the node's start.
int64_t startWithIndent(std::string_view text, int64_t start) {
  int64_t indent = static_cast<int64_t>(keyvalues::kvLineIndent(text, start).size());
  int64_t lineStart = start - indent;
  // The same test as in insertionBeforeClose: the indentation is taken only when it really begins
  // the line.
  if (lineStart >= 0 && (lineStart == 0 || text[static_cast<size_t>(lineStart - 1)] == '\n'))
    return lineStart;
  return start;
}

}  // namespace

std::vector<keyvalues::RadialPoint> radialSanitizeShape(const std::vector<keyvalues::RadialPoint>& shape) {
  std::vector<keyvalues::RadialPoint> out;
  // Coordinates are clamped to the unit square, and consecutive duplicates collapse. For example,
  // (0,0),(0,0),(1,0),(1,1),(0,0) becomes (0,0),(1,0),(1,1), because a last point equal to the
  // first is dropped as well.
  for (keyvalues::RadialPoint p : shape) {
    p.X = std::clamp(p.X, 0.0, 1.0);
    p.Y = std::clamp(p.Y, 0.0, 1.0);
    if (!out.empty() && samePoint(out.back(), p)) continue;
    out.push_back(p);
  }
  if (out.size() > 1 && samePoint(out.back(), out.front())) out.pop_back();
  return out;
}

Result<> radialValidateText(std::string_view text) {
  // Length is counted with kvRuneCount rather than in bytes.
  if (keyvalues::kvRuneCount(text) > 200) return fail("内容过长（最多 200 个字符）");
  // Any of these characters would end the quoted value or break the block structure of the
  // keyvalues text.
  if (text.find_first_of("\r\n\"{}") != std::string_view::npos)
    return fail("不能包含换行、引号或大括号");
  return {};
}

std::pair<int, int> radialClampCanvas(int width, int height) {
  // A non-positive size falls back to 640×480 before clamping. The result is then rounded down to
  // an even number, so the halves used in the "c-" offsets are whole; 321 becomes 320, and 1025
  // clamps to 1024.
  if (width < 1) width = 640;
  width = std::clamp(width, 320, 1024);
  width -= width % 2;
  if (height < 1) height = 480;
  height = std::clamp(height, 240, 768);
  height -= height % 2;
  return {width, height};
}

// Each point becomes its own line, the key "1" followed by one quoted "x<tab>y" pair. Every line
// uses the same key, so the points keep their order only by their position.
std::string renderPolygonLines(const std::vector<keyvalues::RadialPoint>& points, std::string_view indent,
                               std::string_view le) {
  std::string out;
  for (const keyvalues::RadialPoint& p : points) {
    out += indent;
    out += "\"1\"\t\t\"";
    out += keyvalues::formatCoord(p.X);
    out += "\t";
    out += keyvalues::formatCoord(p.Y);
    out += "\"";
    out += le;
  }
  return out;
}

std::vector<keyvalues::kvEdit> radialPolygonEdits(std::string_view text, const keyvalues::kvNode& panel,
                                       std::string_view key, const std::vector<keyvalues::RadialPoint>& points,
                                       std::string_view le) {
  // An existing block is replaced whole, from its open brace through its close brace, and its key
  // line is kept. Point lines sit one tab deeper than that brace.
  const keyvalues::kvNode* poly = panel.Child(key);
  if (poly && poly->IsBlock) {
    std::string indent = keyvalues::kvLineIndent(text, poly->OpenPos);
    std::string block = "{" + std::string(le) + renderPolygonLines(points, indent + "\t", le) +
                        indent + "}";
    return {keyvalues::kvEdit{poly->OpenPos, poly->ClosePos + 1, std::move(block)}};
  }
  // With no such block, a new key line and block are inserted before the panel's closing brace.
  beforeClose at = insertionBeforeClose(text, panel.ClosePos, le);
  std::string inner = at.indent + "\t";
  std::string ins = at.lead;
  ins += inner + "\"" + std::string(key) + "\"" + std::string(le);
  ins += inner + "{" + std::string(le);
  ins += renderPolygonLines(points, inner + "\t", le);
  ins += inner + "}" + std::string(le);
  ins += at.trail;
  return {keyvalues::kvEdit{at.pos, at.pos, std::move(ins)}};
}

keyvalues::kvEdit radialSetOrInsertKV(std::string_view text, const keyvalues::kvNode& block, std::string_view key,
                           std::string_view altKey, std::string_view value, std::string_view le) {
  const keyvalues::kvNode* child = block.Child(key);
  // altKey is only a fallback lookup. An insertion always writes key, so a found altKey is
  // rewritten under its own name.
  if (!child && !altKey.empty()) child = block.Child(altKey);
  // Only a child that holds a value is rewritten. A child that is a block is ignored, and a fresh
  // key/value line is inserted beside it.
  if (child && child->HasValue) return keyvalues::toEdit(keyvalues::setValueEdit(child, value));
  beforeClose at = insertionBeforeClose(text, block.ClosePos, le);
  std::string ins = at.lead + at.indent + "\t\"" + std::string(key) + "\"\t\t\"" +
                    keyvalues::escapeKVQuote(value) + "\"" + std::string(le) + at.trail;
  return keyvalues::kvEdit{at.pos, at.pos, std::move(ins)};
}

keyvalues::kvEdit radialDeleteNodeEdit(std::string_view text, const keyvalues::kvNode& node) {
  int64_t start = startWithIndent(text, node.Start);
  size_t end = static_cast<size_t>(node.End);
  // The deletion also takes one trailing CRLF or LF, and the indentation through startWithIndent,
  // so no blank line is left behind.
  if (end < text.size() && text[end] == '\r') ++end;
  if (end < text.size() && text[end] == '\n') ++end;
  return keyvalues::kvEdit{start, static_cast<int64_t>(end), ""};
}

std::vector<keyvalues::kvEdit> radialLegacyFontEdits(std::string_view text, const keyvalues::kvNode& root) {
  std::vector<keyvalues::kvEdit> edits;
  // Deletes the two OVNQ_Radial fonts. Any Rosetta font setting that still names an OVNQ_Radial
  // font is reset to the listed stock font, so the scheme never points at a deleted font.
  if (const keyvalues::kvNode* fonts = radialFindNode(root, "Fonts")) {
    for (const char* key : {"OVNQ_RadialDefault", "OVNQ_RadialArmed"})
      if (const keyvalues::kvNode* f = fonts->Child(key)) edits.push_back(radialDeleteNodeEdit(text, *f));
  }
  const std::pair<const char*, const char*> restore[] = {
      {"Rosetta.DefaultFont", "DefaultDropShadowBold"},
      {"Rosetta.ArmedFont", "DefaultLargeDropShadowBold"}};
  for (const auto& [key, replacement] : restore) {
    const keyvalues::kvNode* n = radialFindNode(root, key);
    if (n && n->HasValue && keyvalues::kvTrimSpace(n->Value).starts_with("OVNQ_Radial"))
      edits.push_back(keyvalues::toEdit(keyvalues::setValueEdit(n, replacement)));
  }
  return edits;
}

std::string radialAddonInfo() {
  // Always CRLF, whatever line endings the source files use.
  return "\"AddonInfo\"\r\n"
         "{\r\n"
         "\t\"addonSteamAppID\"\t\t\"550\"\r\n"
         "\t\"addonTitle\"\t\t\"OVNQ 快捷语音面板\"\r\n"
         "\t\"addonDescription\"\t\"由 Tovanel Quivlet 生成：自定义快捷语音面板的布局与配色。\"\r\n"
         "\t\"addonVersion\"\t\t\"1\"\r\n"
         "\t\"addonAuthor\"\t\t\"Tovanel Quivlet\"\r\n"
         "}\r\n";
}

}  // namespace quivlet::radial
