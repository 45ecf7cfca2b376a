// Writing the user's design as ovnq-radialmenu.vpk, and removing it.
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "addon/addonlist/addonlist.h"
#include "addon/vpk/vpk.h"
#include "gamefiles/radial/radial.h"
#include "util/files.h"
#include "util/log.h"

namespace quivlet::radial {

namespace fs = std::filesystem;

namespace {

// Builds the user's radial menu design into one add-on package, and deletes that package again.
// applyRadialMenu gets the three source texts first: layout mode resolves them through the add-on
// load order, and full mode prefers the tool's own package over the game archive. It then runs
// editRes, editTxt (full mode only) and editScheme. Each of these parses its text, collects
// byte-range edits against the unmodified text and applies them all in one pass. The results are
// packed into a package that is written atomically into the addons directory, and the package is
// asked to go first in addonlist.txt. removeRadialMenu deletes the package file and its
// addonlist.txt entry.
std::string lineEndingOf(std::string_view text) {
  // A single CRLF anywhere makes the whole file count as CRLF, so inserted lines match the file's
  // existing style; otherwise LF is used.
  return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// The edited radialmenu.res.
Result<std::string> editRes(const std::string& text, const RadialMenuConfig& cfg, int width,
                            int height,
                            const std::unordered_map<std::string, RadialSectorConfig>& sectors) {
  auto root = keyvalues::parseKV(text);
  if (!root) return fail("解析 radialmenu.res 失败：" + root.error().text());
  const keyvalues::kvNode* panelRoot = radialResWrapper(*root);
  if (!panelRoot) return fail("radialmenu.res 结构异常：找不到面板根节点");
  if (!panelRoot->Child("radialmenu")) return fail("radialmenu.res 结构异常：找不到 radialmenu 根面板");
  const std::string le = lineEndingOf(text);

  std::vector<keyvalues::kvEdit> edits;
  // Every top-level panel whose key starts with "ovnq", in any letter case, is deleted, so panels
  // of that name never carry into the output.
  for (const keyvalues::kvNode& c : panelRoot->Children)
    if (keyvalues::kvToLower(c.Key).starts_with("ovnq")) edits.push_back(radialDeleteNodeEdit(text, c));

  // Only keys the panel already has are rewritten. When setValueEdit reports not ok, for example
  // because the key is absent, no edit is added and the key stays missing.
  auto setIfPresent = [&](const keyvalues::kvNode& panel, const char* key, const std::string& value) {
    keyvalues::kvValueEdit e = keyvalues::setValueEdit(panel.Child(key), value);
    if (e.ok) edits.push_back(keyvalues::toEdit(e));
  };
  for (const radialLabel& dir : kRadialDirections) {
    const keyvalues::kvNode* panel = panelRoot->Child(dir.key);
    if (!panel) continue;
    // Positions are centre-relative. For a 640×480 canvas each direction panel gets xpos "c-320",
    // ypos "c-240", wide "640" and tall "480". Halving is exact because applyRadialMenu passes an
    // even size from radialClampCanvas.
    setIfPresent(*panel, "xpos", "c-" + std::to_string(width / 2));
    setIfPresent(*panel, "ypos", "c-" + std::to_string(height / 2));
    setIfPresent(*panel, "wide", std::to_string(width));
    setIfPresent(*panel, "tall", std::to_string(height));
    auto conf = sectors.find(dir.key);
    // Directions the user sent no config for keep their visibility and hotspots; only their size
    // and position change.
    if (conf == sectors.end()) continue;
    // In layout-only mode the visibility and enabled flags stay as the resolved file has them.
    if (!cfg.LayoutOnly) {
      const char* flag = conf->second.Enabled ? "1" : "0";
      setIfPresent(*panel, "visible", flag);
      setIfPresent(*panel, "enabled", flag);
    }
    std::vector<keyvalues::RadialPoint> shape = radialSanitizeShape(conf->second.Shape);
    // A disabled sector, or one with fewer than three distinct points after sanitizing, keeps its
    // existing polygons. Otherwise the visible hotspot and the click hotspot both get the same
    // shape.
    if (conf->second.Enabled && shape.size() > 2 && panel->IsBlock) {
      for (const char* key : {"VisibleHotspot", "Hotspot"}) {
        auto poly = radialPolygonEdits(text, *panel, key, shape, le);
        edits.insert(edits.end(), poly.begin(), poly.end());
      }
    }
  }
  // Every edit holds offsets into the original text, so all of them are collected first and
  // applied together; a failure here becomes this file's error.
  auto out = keyvalues::applyKVEdits(text, edits);
  if (!out) return fail_wrap("生成 radialmenu.res 失败：", out.error());
  return out;
}

// The edited radialmenu.txt (full mode).
Result<std::string> editTxt(const std::string& text, const RadialMenuConfig& cfg) {
  auto root = keyvalues::parseKV(text);
  if (!root) return fail("解析 radialmenu.txt 失败：" + root.error().text());
  // With no list edits the text comes back unchanged, but only after it parsed, so a broken file
  // still fails.
  if (cfg.Lists.empty()) return text;
  const keyvalues::kvNode* menu = radialFindNode(*root, "RadialMenu");
  if (!menu) return fail("radialmenu.txt 结构异常：找不到 RadialMenu 根块");
  const std::string le = lineEndingOf(text);

  // One change per entry: when the interface names an entry twice (or two list keys that
  // differ only in case), the later text or command wins instead of two edits colliding.
  struct pending {
    std::string text, command, label;
  };
  std::vector<const keyvalues::kvNode*> order;
  std::map<const keyvalues::kvNode*, pending> changes;
  for (const RadialListEdit& listEdit : cfg.Lists) {
    const keyvalues::kvNode* list = menu->Child(listEdit.Key);
    // Unknown list keys, missing entries and entries that aren't blocks are skipped without error.
    if (!list) continue;
    for (const RadialSectorText& s : listEdit.Sectors) {
      const keyvalues::kvNode* entry = list->Child(s.Key);
      if (!entry || !entry->IsBlock) continue;
      // Error messages name the sector by its direction name and fall back to the raw key.
      std::string name = radialDirectionName(s.Key);
      if (name.empty()) name = s.Key;
      std::string t = keyvalues::kvTrimSpace(s.Text);
      std::string c = keyvalues::kvTrimSpace(s.Command);
      // After trimming, an empty text or command means the field is left alone, not cleared. Any
      // invalid value fails the whole file before a single edit is built.
      if (!t.empty()) {
        if (auto v = radialValidateText(t); !v) return fail_wrap(name + " 文案：", v.error());
      }
      if (!c.empty()) {
        if (auto v = radialValidateText(c); !v) return fail_wrap(name + " 命令：", v.error());
      }
      // changes is keyed by pointer, so its iteration order isn't document order; order keeps the
      // sequence in which entries were first seen, and edits are emitted in that sequence.
      if (!changes.count(entry)) order.push_back(entry);
      pending& p = changes[entry];
      if (!t.empty()) p.text = t;
      if (!c.empty()) p.command = c;
    }
  }
  std::vector<keyvalues::kvEdit> edits;
  for (const keyvalues::kvNode* entry : order) {
    const pending& p = changes[entry];
    // An existing "text" is rewritten, or an existing "label" if there is no "text"; otherwise a
    // "text" key is inserted before the entry's closing brace.
    if (!p.text.empty()) edits.push_back(radialSetOrInsertKV(text, *entry, "text", "label", p.text, le));
    if (!p.command.empty())
      edits.push_back(radialSetOrInsertKV(text, *entry, "command", "", p.command, le));
  }
  auto out = keyvalues::applyKVEdits(text, edits);
  if (!out) return fail_wrap("生成 radialmenu.txt 失败：", out.error());
  return out;
}

// The edited clientscheme.res (both modes).
Result<std::string> editScheme(const std::string& text, const RadialTheme& theme) {
  auto root = keyvalues::parseKV(text);
  if (!root) return fail("解析 clientscheme.res 失败：" + root.error().text());
  // base may be null, and then keys the file lacks are skipped rather than inserted.
  const keyvalues::kvNode* base = radialFindNode(*root, "BaseSettings");
  const std::string le = lineEndingOf(text);
  // The font clean-up edits come first and run whatever the theme holds.
  std::vector<keyvalues::kvEdit> edits = radialLegacyFontEdits(text, *root);
  const std::pair<const char*, const std::string*> pairs[] = {
      {"Rosetta.DefaultFgColor", &theme.DefaultFg},   {"Rosetta.DefaultBgColor", &theme.DefaultBg},
      {"Rosetta.ArmedBgColor", &theme.ArmedBg},       {"Rosetta.DisabledBgColor", &theme.DisabledBg},
      {"Rosetta.LineColor", &theme.LineColor},        {"Rosetta.DrawBorder", &theme.DrawBorder}};
  for (const auto& [key, raw] : pairs) {
    std::string value = keyvalues::kvTrimSpace(*raw);
    // An empty theme field keeps the file's current value.
    if (value.empty()) continue;
    if (auto v = radialValidateText(value); !v)
      return fail_wrap(fmt::format("配色 {}：", key), v.error());
    // An existing key found at any depth is rewritten in place; a missing key is inserted into
    // BaseSettings.
    if (const keyvalues::kvNode* n = radialFindNode(*root, key)) {
      keyvalues::kvValueEdit e = keyvalues::setValueEdit(n, value);
      if (e.ok) edits.push_back(keyvalues::toEdit(e));
    } else if (base && base->IsBlock) {
      edits.push_back(radialSetOrInsertKV(text, *base, key, "", value, le));
    }
  }
  auto out = keyvalues::applyKVEdits(text, edits);
  if (!out) return fail_wrap("生成 clientscheme.res 失败：", out.error());
  return out;
}

}  // namespace

Result<std::string> applyRadialMenu(std::string_view gamePath, const RadialMenuConfig& cfg) {
  auto paths = radialPaths(gamePath);
  if (!paths) return std::unexpected(paths.error());
  std::error_code ec;
  // Records whether the package existed before it is overwritten; this decides below which files
  // are shipped. With the error_code overload a filesystem error counts as absent instead of
  // throwing.
  const bool existed = fs::exists(paths->addonPath, ec);

  radialFiles files;
  // Layout mode starts from whatever the load order makes active, including other add-ons' texts.
  // Full mode starts from this tool's package, or from the archive when the package lacks a file.
  if (cfg.LayoutOnly) {
    auto r = radialResolve(*paths);
    if (!r) return fail_wrap("读取轮盘资源失败：", r.error());
    files = std::move(*r);
  } else {
    const char* names[] = {"radialmenu.res", "radialmenu.txt", "clientscheme.res"};
    // names, kRadialFilePaths and files.text share one index order: 0 is radialmenu.res, 1 is
    // radialmenu.txt, 2 is clientscheme.res.
    for (size_t i = 0; i < 3; ++i) {
      auto r = radialReadFile(*paths, kRadialFilePaths[i]);
      if (!r) return fail_wrap(fmt::format("读取 {} 失败：", names[i]), r.error());
      files.text[i] = std::move(*r);
    }
  }

  // For example, 0×0 becomes 640×480, and 1001×100 becomes 1000×240.
  auto [width, height] = radialClampCanvas(cfg.Width, cfg.Height);
  std::unordered_map<std::string, RadialSectorConfig> sectors;
  // When several sectors share a key, the last one wins.
  for (const RadialSectorConfig& s : cfg.Sectors) sectors[s.Key] = s;
  int enabled = 0;
  // The count covers deduplicated sectors and is used only in the log line and the result message.
  for (const auto& [key, s] : sectors) enabled += s.Enabled ? 1 : 0;

  auto res = editRes(files.text[0], cfg, width, height, sectors);
  if (!res) return std::unexpected(res.error());
  // In layout mode radialmenu.txt passes through unedited, and it is not packaged below.
  std::string txt = files.text[1];
  if (!cfg.LayoutOnly) {
    auto t = editTxt(files.text[1], cfg);
    if (!t) return std::unexpected(t.error());
    txt = std::move(*t);
  }
  auto scheme = editScheme(files.text[2], cfg.Theme);
  if (!scheme) return std::unexpected(scheme.error());

  std::unordered_map<std::string, std::string> content;
  content["addoninfo.txt"] = radialAddonInfo();
  // Layout mode ships only the layout and the scheme, so the radialmenu.txt that is otherwise
  // active stays in effect.
  if (cfg.LayoutOnly) {
    content[kRadialResPath] = *res;
    content[kRadialSchemePath] = *scheme;
  } else {
    const std::string* edited[] = {&*res, &txt, &*scheme};
    // A file is packaged when its edit changed it, or whenever the package already existed. In
    // that case the old package's files were the starting point, so an unchanged file must be
    // written again or the rebuild would drop it. On a first install, files identical to the
    // archive's are left out.
    for (size_t i = 0; i < 3; ++i)
      if (*edited[i] != files.text[i] || existed) content[kRadialFilePaths[i]] = *edited[i];
  }
  auto pkg = vpk::BuildVPK(content);
  if (!pkg) return fail_wrap("写入 addon 失败：", pkg.error());

  if (auto made = util::make_dirs(paths->addonPath.parent_path()); !made)
    return fail_wrap("创建 addons 目录失败：", made.error());
  if (auto w = util::write_file_atomic(paths->addonPath, *pkg); !w)
    return fail_wrap("写入 addon 失败：", w.error());
  // A failure to reorder addonlist.txt is only logged: the package is already written and the call
  // still reports success.
  if (auto r = addonlist::ensureAddonListFirst(gamePath, {kRadialPackageName}); !r)
    util::logf("[radial] could not put {} first in addonlist.txt: {}", kRadialPackageName, r.error().message);

  util::logf("[radial] wrote {} ({} files, {}x{}, {} sectors{})", paths->addonPath.string(), content.size(),
       width, height, enabled, cfg.LayoutOnly ? ", layout only" : "");
  return fmt::format("已生成 {}（画布 {}×{}，{} 个方位{}），重启游戏后生效", kRadialPackageName, width,
                     height, enabled, cfg.LayoutOnly ? "，布局模式" : "");
}

Result<std::string> removeRadialMenu(std::string_view gamePath) {
  auto paths = radialPaths(gamePath);
  if (!paths) return std::unexpected(paths.error());
  std::error_code ec;
  // Having nothing to remove is reported as a success message, not an error.
  if (!fs::exists(paths->addonPath, ec)) return std::string("未发现由本工具生成的快捷语音面板 addon");
  // fs::remove returns false when nothing was removed, and ec carries any filesystem error; either
  // case fails.
  if (!fs::remove(paths->addonPath, ec) || ec)
    return fail("删除 addon 失败：" + paths->addonPath.string() + ": " + ec.message());
  // As on install, a failure to clean up addonlist.txt is only logged.
  if (auto r = addonlist::removeAddonListEntries(gamePath, {kRadialPackageName}); !r)
    util::logf("[radial] could not remove {} from addonlist.txt: {}", kRadialPackageName, r.error().message);
  return std::string("已移除快捷语音面板 addon，重启游戏后不再覆盖轮盘资源");
}

}  // namespace quivlet::radial
