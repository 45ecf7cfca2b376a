// The radial (quick-voice) menu studio. The game's wheel is defined by three KeyValues
// files inside its resources:
//
//   resource/ui/radialmenu.res   panel layout: one panel per direction with xpos, ypos,
//                                wide, tall, visible, enabled and two polygons,
//                                "VisibleHotspot" (drawn) and "Hotspot" (mouse area), each
//                                a block of "1" "x y" lines in fractions of the panel
//   scripts/radialmenu.txt       "RadialMenu" { "<List>,<Team>,<State>" { "<Direction>"
//                                { "command" ... "text" ... } } }
//   resource/clientscheme.res    colours ("Rosetta.*" keys) and fonts
//
// The studio reads the files in effect (the enabled add-ons of addonlist.txt in load
// order, then the game's pak01_dir.vpk), hands their content to the interface, and writes
// the user's design as the add-on "ovnq-radialmenu.vpk" registered first in addonlist.txt.
// Every change is a byte-range edit of the text as read (gamefiles/keyvalues), so the
// bytes the studio does not change stay as they were. The game's own files are never
// written. All reading, parsing, validation and editing finish before the first write.
//
// Calls share no state; the interface sends one apply at a time.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "gamefiles/keyvalues/keyvalues.h"
#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::radial {

// ---- records exchanged with the interface ----
// Each record's JSON keys are its field list (util/json_record.h): every key is written,
// a missing or null key leaves the field at its default.

}  // namespace quivlet::radial

// RadialPoint (gamefiles/keyvalues): its mapping sits in its own namespace so that lookup
// by argument finds it.
namespace quivlet::keyvalues {
template <class V>
void visit(V& v, RadialPoint& r) {
  v("x", r.X);
  v("y", r.Y);
}
QUIVLET_JSON_RECORD(RadialPoint)
}  // namespace quivlet::keyvalues

namespace quivlet::radial {

struct RadialSectorText {
  std::string Key;  // entry key in a list (a direction name)
  std::string Text;
  std::string Command;
};
template <class V>
void visit(V& v, RadialSectorText& r) {
  v("key", r.Key);
  v("text", r.Text);
  v("command", r.Command);
}
QUIVLET_JSON_RECORD(RadialSectorText)

struct RadialSectorConfig {  // input
  std::string Key;  // direction
  bool Enabled = false;
  std::vector<keyvalues::RadialPoint> Shape;
};
template <class V>
void visit(V& v, RadialSectorConfig& r) {
  v("key", r.Key);
  v("enabled", r.Enabled);
  v("shape", r.Shape);
}
QUIVLET_JSON_RECORD(RadialSectorConfig)

struct RadialListEdit {  // input
  std::string Key;  // list block key, exactly as read
  std::vector<RadialSectorText> Sectors;
};
template <class V>
void visit(V& v, RadialListEdit& r) {
  v("key", r.Key);
  v("sectors", r.Sectors);
}
QUIVLET_JSON_RECORD(RadialListEdit)

struct RadialTheme {  // values as written in the scheme: "R G B A" or a colour name
  std::string DefaultFg;
  std::string DefaultBg;
  std::string ArmedBg;
  std::string DisabledBg;
  std::string LineColor;
  std::string DrawBorder;
};
template <class V>
void visit(V& v, RadialTheme& r) {
  v("defaultFg", r.DefaultFg);
  v("defaultBg", r.DefaultBg);
  v("armedBg", r.ArmedBg);
  v("disabledBg", r.DisabledBg);
  v("lineColor", r.LineColor);
  v("drawBorder", r.DrawBorder);
}
QUIVLET_JSON_RECORD(RadialTheme)

struct RadialMenuConfig {  // input of ApplyRadialMenu
  int Width = 0;
  int Height = 0;
  bool LayoutOnly = false;
  std::vector<RadialListEdit> Lists;
  std::vector<RadialSectorConfig> Sectors;
  RadialTheme Theme;
};
template <class V>
void visit(V& v, RadialMenuConfig& r) {
  v("width", r.Width);
  v("height", r.Height);
  v("layoutOnly", r.LayoutOnly);
  v("lists", r.Lists);
  v("sectors", r.Sectors);
  v("theme", r.Theme);
}
QUIVLET_JSON_RECORD(RadialMenuConfig)

struct RadialSectorState {
  std::string Key;
  std::string Name;  // display name, e.g. North（北）
  bool Enabled = false;
  std::vector<keyvalues::RadialPoint> Shape;
  std::string LabelText;
};
template <class V>
void visit(V& v, RadialSectorState& r) {
  v("key", r.Key);
  v("name", r.Name);
  v("enabled", r.Enabled);
  v("shape", r.Shape);
  v("labelText", r.LabelText);
}
QUIVLET_JSON_RECORD(RadialSectorState)

struct RadialListState {
  std::string Key;
  std::string Label;
  std::vector<std::string> Conditions;
  std::vector<RadialSectorText> Sectors;
};
template <class V>
void visit(V& v, RadialListState& r) {
  v("key", r.Key);
  v("label", r.Label);
  v("conditions", r.Conditions);
  v("sectors", r.Sectors);
}
QUIVLET_JSON_RECORD(RadialListState)

struct RadialMenuState {
  std::string GameDir;    // the game's content folder
  std::string AddonPath;  // the studio's package
  bool Installed = false; // the package file exists
  int Width = 640;
  int Height = 480;
  std::vector<RadialSectorState> Sectors;
  std::vector<RadialListState> Lists;
  RadialTheme Theme;
};
template <class V>
void visit(V& v, RadialMenuState& r) {
  v("gameDir", r.GameDir);
  v("addonPath", r.AddonPath);
  v("installed", r.Installed);
  v("width", r.Width);
  v("height", r.Height);
  v("sectors", r.Sectors);
  v("lists", r.Lists);
  v("theme", r.Theme);
}
QUIVLET_JSON_RECORD(RadialMenuState)

// ---- fixed tables (looked up with exact case) ----

inline constexpr char kRadialPackageName[] = "ovnq-radialmenu.vpk";
inline constexpr char kRadialResPath[] = "resource/ui/radialmenu.res";
inline constexpr char kRadialTxtPath[] = "scripts/radialmenu.txt";
inline constexpr char kRadialSchemePath[] = "resource/clientscheme.res";

struct radialLabel {
  const char* key;
  const char* label;
};
// The directions the studio handles, in order.
inline constexpr std::array<radialLabel, 9> kRadialDirections = {{
    {"Center", "中心"}, {"North", "北"}, {"NorthEast", "东北"}, {"East", "东"},
    {"SouthEast", "东南"}, {"South", "南"}, {"SouthWest", "西南"}, {"West", "西"},
    {"NorthWest", "西北"},
}};
// "North" -> "North（北）"; empty when key is not a direction.
std::string radialDirectionName(std::string_view key);
// The label of a list key's conditions, e.g. Orders,Survivor,Alive -> 指令盘 · 生还者 · 存活.
std::string radialListLabel(const std::vector<std::string>& conditions);

// ---- files ----

struct radialPathSet {
  std::filesystem::path contentDir;   // game folder / left4dead2
  std::filesystem::path gameArchive;  // content / pak01_dir.vpk
  std::filesystem::path addonPath;    // content / addons / ovnq-radialmenu.vpk
};
// Errors: those of gameExeDir, "未找到游戏数据文件：%s" when the archive is missing.
Result<radialPathSet> radialPaths(std::string_view gamePath);

// The three files' texts, in the order res, txt, scheme.
struct radialFiles {
  std::array<std::string, 3> text;
  std::array<std::string, 3> source;  // add-on entry name, or "" for the game archive
};
inline constexpr std::array<const char*, 3> kRadialFilePaths = {kRadialResPath, kRadialTxtPath,
                                                               kRadialSchemePath};
// Enabled add-ons in load order first, then the game archive (whose errors fail the read).
Result<radialFiles> radialResolve(const radialPathSet& paths);
// The studio's own package when it holds the file (non-empty), else the game archive.
Result<std::string> radialReadFile(const radialPathSet& paths, const char* internalPath);
// Each file from the game archive.
Result<radialFiles> radialDefaults(const radialPathSet& paths);

// ---- reading ----

// The panel root of a parsed radialmenu.res: the first top-level block with a direct
// child "radialmenu", else the only top-level entry when it is a block, else nullptr.
const keyvalues::kvNode* radialResWrapper(const keyvalues::kvNode& root);
// The first direct child with key, else the first hit searching each child in order.
const keyvalues::kvNode* radialFindNode(const keyvalues::kvNode& node, std::string_view key);
std::vector<RadialListState> radialReadLists(const keyvalues::kvNode& txtRoot);
RadialTheme radialReadTheme(const keyvalues::kvNode& schemeRoot);
// The state from the three texts. Errors: "解析 radialmenu.res 失败：%w",
// "radialmenu.res 结构异常：找不到面板根节点", "解析 radialmenu.txt 失败：%w",
// "解析 clientscheme.res 失败：%w".
Result<RadialMenuState> readRadialState(const radialPathSet& paths, const radialFiles& files);

// The bound reads: the files in effect / the game's defaults.
Result<RadialMenuState> getRadialMenuState(std::string_view gamePath);
Result<RadialMenuState> getRadialMenuDefaultLayout(std::string_view gamePath);

// ---- editing ----

// Coordinates clamped into 0..1, repeated points (within 0.000001) dropped, and a last
// point equal to the first dropped.
std::vector<keyvalues::RadialPoint> radialSanitizeShape(const std::vector<keyvalues::RadialPoint>& shape);
// Errors: "内容过长（最多 200 个字符）", "不能包含换行、引号或大括号".
Result<> radialValidateText(std::string_view text);
// Canvas size rules: width 640 when below 1, then 320..1024, even; height 480 when below
// 1, then 240..768, even.
std::pair<int, int> radialClampCanvas(int width, int height);

// Lines `indent"1"\t\t"x\ty"le` per point.
std::string renderPolygonLines(const std::vector<keyvalues::RadialPoint>& points, std::string_view indent,
                               std::string_view le);
// Replaces the panel's polygon block with the points, or adds one before the panel's
// closing brace when it has none.
std::vector<keyvalues::kvEdit> radialPolygonEdits(std::string_view text, const keyvalues::kvNode& panel,
                                       std::string_view key, const std::vector<keyvalues::RadialPoint>& points,
                                       std::string_view le);
// Replaces the value of key (or, when absent, of altKey) in block, or adds the pair on
// its own line before the block's closing brace.
keyvalues::kvEdit radialSetOrInsertKV(std::string_view text, const keyvalues::kvNode& block, std::string_view key,
                           std::string_view altKey, std::string_view value, std::string_view le);
// Removes the fonts an earlier version added and points the Rosetta fonts back at the
// game's own.
std::vector<keyvalues::kvEdit> radialLegacyFontEdits(std::string_view text, const keyvalues::kvNode& root);
// Deletes a node with its line's indentation and one following line break.
keyvalues::kvEdit radialDeleteNodeEdit(std::string_view text, const keyvalues::kvNode& node);

// The addoninfo.txt written into the package.
std::string radialAddonInfo();

// Writes the package and registers it first. Returns the message for the user.
Result<std::string> applyRadialMenu(std::string_view gamePath, const RadialMenuConfig& cfg);
// Deletes the package and its registration. Returns the message for the user.
Result<std::string> removeRadialMenu(std::string_view gamePath);

}  // namespace quivlet::radial
