// Where the three files come from, and the state read from them.
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "addon/addonlist/addonlist.h"
#include "addon/vpk/vpk.h"
#include "gamefiles/radial/radial.h"
#include "steam/discovery.h"
#include "util/log.h"

namespace quivlet::radial {

namespace fs = std::filesystem;

// Locates the game's content directory, its archive and the tool's package path, then reads the
// three radial texts from one of three sources. The sources are the add-on load order with the
// archive as fallback, the tool's own package with the archive as fallback, or the archive alone.
// readRadialState parses the texts into a RadialMenuState: the canvas size from the Center panel,
// each direction's polygon and visibility, the menu lists with their texts and commands, and the
// Rosetta scheme colours. getRadialMenuState follows the addonlist.txt order, while
// getRadialMenuDefaultLayout reads only the archive. radialPaths fails when the archive is
// missing, and every entry point goes through it first.
Result<radialPathSet> radialPaths(std::string_view gamePath) {
  auto dir = steam::gameExeDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  radialPathSet p;
  p.contentDir = fs::path(*dir) / "left4dead2";
  p.gameArchive = p.contentDir / "pak01_dir.vpk";
  p.addonPath = p.contentDir / "addons" / kRadialPackageName;
  std::error_code ec;
  // With the error_code overload a filesystem error counts as a missing archive and fails the same
  // way.
  if (!fs::exists(p.gameArchive, ec))
    return fail(fmt::format("未找到游戏数据文件：{}", p.gameArchive.string()));
  return p;
}

Result<radialFiles> radialResolve(const radialPathSet& paths) {
  radialFiles files;
  std::array<bool, 3> found{};
  int missing = 3;
  // Packages are scanned in addonlist.txt order, and for each file the first package that carries
  // a non-empty copy wins. The scan stops once all three files are found.
  for (const std::string& entry : addonlist::addonListOrder(paths.contentDir / "addonlist.txt")) {
    if (missing == 0) break;
    std::string rel = entry;
    // List entries may use backslashes; they are normalised to forward slashes before the path
    // join.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    fs::path pkg = paths.contentDir / "addons" / rel;
    std::error_code ec;
    if (!fs::exists(pkg, ec)) continue;
    for (size_t i = 0; i < 3; ++i) {
      if (found[i]) continue;
      auto bytes = vpk::readOneVPKFile(pkg.string(), kRadialFilePaths[i]);
      // A read error or an empty copy is skipped, so a later package or the archive supplies that
      // file.
      if (!bytes || bytes->empty()) continue;
      files.text[i] = std::move(*bytes);
      files.source[i] = entry;
      found[i] = true;
      --missing;
    }
  }
  // Files no add-on supplies come from the archive and keep an empty source. An archive read
  // failure is fatal.
  for (size_t i = 0; i < 3; ++i) {
    if (found[i]) continue;
    auto bytes = vpk::readOneVPKFile(paths.gameArchive.string(), kRadialFilePaths[i]);
    if (!bytes) return std::unexpected(bytes.error());
    files.text[i] = std::move(*bytes);
  }
  return files;
}

Result<std::string> radialReadFile(const radialPathSet& paths, const char* internalPath) {
  std::error_code ec;
  // The tool's own package is used only when it exists and holds a non-empty copy; otherwise the
  // archive's copy is returned, errors included.
  if (fs::exists(paths.addonPath, ec)) {
    auto own = vpk::readOneVPKFile(paths.addonPath.string(), internalPath);
    if (own && !own->empty()) return own;
  }
  return vpk::readOneVPKFile(paths.gameArchive.string(), internalPath);
}

Result<radialFiles> radialDefaults(const radialPathSet& paths) {
  radialFiles files;
  for (size_t i = 0; i < 3; ++i) {
    auto bytes = vpk::readOneVPKFile(paths.gameArchive.string(), kRadialFilePaths[i]);
    if (!bytes) return std::unexpected(bytes.error());
    files.text[i] = std::move(*bytes);
  }
  return files;
}

const keyvalues::kvNode* radialResWrapper(const keyvalues::kvNode& root) {
  // A block that contains a radialmenu child is preferred. Failing that, a lone top-level block is
  // accepted; otherwise the result is null.
  for (const keyvalues::kvNode& c : root.Children)
    if (c.IsBlock && c.Child("radialmenu")) return &c;
  if (root.Children.size() == 1 && root.Children[0].IsBlock) return &root.Children[0];
  return nullptr;
}

// Direct children are checked before any descent, and the descent goes depth-first in document
// order, so a match at a shallower level under the same parent wins.
const keyvalues::kvNode* radialFindNode(const keyvalues::kvNode& node, std::string_view key) {
  if (const keyvalues::kvNode* direct = node.Child(key)) return direct;
  for (const keyvalues::kvNode& c : node.Children)
    if (const keyvalues::kvNode* hit = radialFindNode(c, key)) return hit;
  return nullptr;
}

std::vector<RadialListState> radialReadLists(const keyvalues::kvNode& txtRoot) {
  std::vector<RadialListState> lists;
  const keyvalues::kvNode* menu = radialFindNode(txtRoot, "RadialMenu");
  if (!menu) return lists;
  for (const keyvalues::kvNode& list : menu->Children) {
    if (!list.IsBlock) continue;
    RadialListState l;
    l.Key = list.Key;
    size_t start = 0;
    while (true) {
      // The list key is split at commas into trimmed conditions, so "a, b" gives ["a", "b"] and a
      // key without commas gives one condition.
      size_t comma = list.Key.find(',', start);
      l.Conditions.push_back(keyvalues::kvTrimSpace(std::string_view(list.Key).substr(
          start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    l.Label = radialListLabel(l.Conditions);
    for (const keyvalues::kvNode& sector : list.Children) {
      if (!sector.IsBlock) continue;
      RadialSectorText s;
      s.Key = sector.Key;
      s.Text = sector.ValueOf("text");
      // Reading prefers "text" and falls back to "label", the same preference radialSetOrInsertKV
      // applies when writing.
      if (s.Text.empty()) s.Text = sector.ValueOf("label");
      s.Command = sector.ValueOf("command");
      l.Sectors.push_back(std::move(s));
    }
    lists.push_back(std::move(l));
  }
  return lists;
}

namespace {

void collectRosetta(const keyvalues::kvNode& n, std::map<std::string, std::string>& out) {
  if (n.HasValue) {
    std::string lower = keyvalues::kvToLower(n.Key);
    // Keys are lower-cased so the lookup ignores case. When a key appears twice, the later node in
    // depth-first order overwrites the earlier one.
    if (lower.starts_with("rosetta.")) out[lower] = n.Value;
  }
  for (const keyvalues::kvNode& c : n.Children) collectRosetta(c, out);
}

// A positive decimal integer (optional sign, digits only), else 0.
int positiveInt(std::string_view s) {
  std::string t = keyvalues::kvTrimSpace(s);
  std::string_view v = t;
  if (v.starts_with('+')) v.remove_prefix(1);
  int out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // "-5" parses but yields 0, "12px" fails because parsing stops before the end, and a bare "+" is
  // empty, which also yields 0.
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return 0;
  return out > 0 ? out : 0;
}

}  // namespace

RadialTheme radialReadTheme(const keyvalues::kvNode& schemeRoot) {
  std::map<std::string, std::string> r;
  collectRosetta(schemeRoot, r);
  RadialTheme t;
  // operator[] yields an empty string for any key the scheme lacks.
  t.DefaultFg = r["rosetta.defaultfgcolor"];
  t.DefaultBg = r["rosetta.defaultbgcolor"];
  t.ArmedBg = r["rosetta.armedbgcolor"];
  t.DisabledBg = r["rosetta.disabledbgcolor"];
  t.LineColor = r["rosetta.linecolor"];
  t.DrawBorder = r["rosetta.drawborder"];
  return t;
}

Result<RadialMenuState> readRadialState(const radialPathSet& paths, const radialFiles& files) {
  auto res = keyvalues::parseKV(files.text[0]);
  if (!res) return fail("解析 radialmenu.res 失败：" + res.error().text());
  const keyvalues::kvNode* panelRoot = radialResWrapper(*res);
  if (!panelRoot) return fail("radialmenu.res 结构异常：找不到面板根节点");

  RadialMenuState st;
  st.GameDir = paths.contentDir.string();
  st.AddonPath = paths.addonPath.string();
  std::error_code ec;
  // Installed reflects only whether the package file exists.
  st.Installed = fs::exists(paths.addonPath, ec);
  if (const keyvalues::kvNode* center = panelRoot->Child("Center")) {
    // Width and Height keep their RadialMenuState defaults when Center is missing or its values
    // aren't positive integers.
    if (int w = positiveInt(center->ValueOf("wide")); w > 0) st.Width = w;
    if (int h = positiveInt(center->ValueOf("tall")); h > 0) st.Height = h;
  }
  for (const radialLabel& dir : kRadialDirections) {
    const keyvalues::kvNode* panel = panelRoot->Child(dir.key);
    if (!panel) continue;
    RadialSectorState s;
    s.Key = dir.key;
    s.Name = radialDirectionName(dir.key);
    s.Shape = keyvalues::parsePolygon(panel->Child("VisibleHotspot"));
    if (s.Shape.empty()) s.Shape = keyvalues::parsePolygon(panel->Child("Hotspot"));
    // A sector counts as enabled only when its polygon, VisibleHotspot or else Hotspot, has at
    // least three points and visible isn't "0".
    s.Enabled = s.Shape.size() > 2;
    if (const keyvalues::kvNode* visible = panel->Child("visible");
        visible && visible->HasValue && keyvalues::kvTrimSpace(visible->Value) == "0")
      s.Enabled = false;
    s.LabelText = panel->ValueOf("labelText");
    st.Sectors.push_back(std::move(s));
  }

  auto txt = keyvalues::parseKV(files.text[1]);
  if (!txt) return fail("解析 radialmenu.txt 失败：" + txt.error().text());
  st.Lists = radialReadLists(*txt);

  auto scheme = keyvalues::parseKV(files.text[2]);
  if (!scheme) return fail("解析 clientscheme.res 失败：" + scheme.error().text());
  st.Theme = radialReadTheme(*scheme);
  return st;
}

Result<RadialMenuState> getRadialMenuState(std::string_view gamePath) {
  auto paths = radialPaths(gamePath);
  if (!paths) return std::unexpected(paths.error());
  auto files = radialResolve(*paths);
  if (!files) return fail_wrap("读取轮盘资源失败：", files.error());
  // Only files that came from an add-on are logged, with that add-on's list entry; archive files
  // have an empty source.
  for (size_t i = 0; i < 3; ++i)
    if (!files->source[i].empty())
      util::logf("[radial] {} from add-on {}", kRadialFilePaths[i], files->source[i]);
  return readRadialState(*paths, *files);
}

Result<RadialMenuState> getRadialMenuDefaultLayout(std::string_view gamePath) {
  auto paths = radialPaths(gamePath);
  if (!paths) return std::unexpected(paths.error());
  auto files = radialDefaults(*paths);
  if (!files) return fail_wrap("读取轮盘资源失败：", files.error());
  return readRadialState(*paths, *files);
}

}  // namespace quivlet::radial
