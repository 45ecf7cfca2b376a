// Writing the user's design as ovnq-radialmenu.vpk, and removing it.
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "addon/addonlist/addonlist.h"
#include "addon/vpk/vpk.h"
#include "gamefiles/radial/radial.h"
#include "util/files.h"
#include "util/log.h"

namespace quivlet {

namespace fs = std::filesystem;

namespace {

std::string lineEndingOf(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// The edited radialmenu.res.
Result<std::string> editRes(const std::string& text, const RadialMenuConfig& cfg, int width,
                            int height,
                            const std::unordered_map<std::string, RadialSectorConfig>& sectors) {
  auto root = parseKV(text);
  if (!root) return fail("解析 radialmenu.res 失败：" + root.error().text());
  const kvNode* panelRoot = radialResWrapper(*root);
  if (!panelRoot) return fail("radialmenu.res 结构异常：找不到面板根节点");
  if (!panelRoot->Child("radialmenu")) return fail("radialmenu.res 结构异常：找不到 radialmenu 根面板");
  const std::string le = lineEndingOf(text);

  std::vector<kvEdit> edits;
  for (const kvNode& c : panelRoot->Children)
    if (kvToLower(c.Key).starts_with("ovnq")) edits.push_back(radialDeleteNodeEdit(text, c));

  auto setIfPresent = [&](const kvNode& panel, const char* key, const std::string& value) {
    kvValueEdit e = setValueEdit(panel.Child(key), value);
    if (e.ok) edits.push_back(toEdit(e));
  };
  for (const radialLabel& dir : kRadialDirections) {
    const kvNode* panel = panelRoot->Child(dir.key);
    if (!panel) continue;
    setIfPresent(*panel, "xpos", "c-" + std::to_string(width / 2));
    setIfPresent(*panel, "ypos", "c-" + std::to_string(height / 2));
    setIfPresent(*panel, "wide", std::to_string(width));
    setIfPresent(*panel, "tall", std::to_string(height));
    auto conf = sectors.find(dir.key);
    if (conf == sectors.end()) continue;
    if (!cfg.LayoutOnly) {
      const char* flag = conf->second.Enabled ? "1" : "0";
      setIfPresent(*panel, "visible", flag);
      setIfPresent(*panel, "enabled", flag);
    }
    std::vector<RadialPoint> shape = radialSanitizeShape(conf->second.Shape);
    if (conf->second.Enabled && shape.size() > 2 && panel->IsBlock) {
      for (const char* key : {"VisibleHotspot", "Hotspot"}) {
        auto poly = radialPolygonEdits(text, *panel, key, shape, le);
        edits.insert(edits.end(), poly.begin(), poly.end());
      }
    }
  }
  auto out = applyKVEdits(text, edits);
  if (!out) return fail_wrap("生成 radialmenu.res 失败：", out.error());
  return out;
}

// The edited radialmenu.txt (full mode).
Result<std::string> editTxt(const std::string& text, const RadialMenuConfig& cfg) {
  auto root = parseKV(text);
  if (!root) return fail("解析 radialmenu.txt 失败：" + root.error().text());
  if (cfg.Lists.empty()) return text;
  const kvNode* menu = radialFindNode(*root, "RadialMenu");
  if (!menu) return fail("radialmenu.txt 结构异常：找不到 RadialMenu 根块");
  const std::string le = lineEndingOf(text);

  // One change per entry: when the interface names an entry twice (or two list keys that
  // differ only in case), the later text or command wins instead of two edits colliding.
  struct pending {
    std::string text, command, label;
  };
  std::vector<const kvNode*> order;
  std::map<const kvNode*, pending> changes;
  for (const RadialListEdit& listEdit : cfg.Lists) {
    const kvNode* list = menu->Child(listEdit.Key);
    if (!list) continue;
    for (const RadialSectorText& s : listEdit.Sectors) {
      const kvNode* entry = list->Child(s.Key);
      if (!entry || !entry->IsBlock) continue;
      std::string name = radialDirectionName(s.Key);
      if (name.empty()) name = s.Key;
      std::string t = kvTrimSpace(s.Text);
      std::string c = kvTrimSpace(s.Command);
      if (!t.empty()) {
        if (auto v = radialValidateText(t); !v) return fail_wrap(name + " 文案：", v.error());
      }
      if (!c.empty()) {
        if (auto v = radialValidateText(c); !v) return fail_wrap(name + " 命令：", v.error());
      }
      if (!changes.count(entry)) order.push_back(entry);
      pending& p = changes[entry];
      if (!t.empty()) p.text = t;
      if (!c.empty()) p.command = c;
    }
  }
  std::vector<kvEdit> edits;
  for (const kvNode* entry : order) {
    const pending& p = changes[entry];
    if (!p.text.empty()) edits.push_back(radialSetOrInsertKV(text, *entry, "text", "label", p.text, le));
    if (!p.command.empty())
      edits.push_back(radialSetOrInsertKV(text, *entry, "command", "", p.command, le));
  }
  auto out = applyKVEdits(text, edits);
  if (!out) return fail_wrap("生成 radialmenu.txt 失败：", out.error());
  return out;
}

// The edited clientscheme.res (both modes).
Result<std::string> editScheme(const std::string& text, const RadialTheme& theme) {
  auto root = parseKV(text);
  if (!root) return fail("解析 clientscheme.res 失败：" + root.error().text());
  const kvNode* base = radialFindNode(*root, "BaseSettings");
  const std::string le = lineEndingOf(text);
  std::vector<kvEdit> edits = radialLegacyFontEdits(text, *root);
  const std::pair<const char*, const std::string*> pairs[] = {
      {"Rosetta.DefaultFgColor", &theme.DefaultFg},   {"Rosetta.DefaultBgColor", &theme.DefaultBg},
      {"Rosetta.ArmedBgColor", &theme.ArmedBg},       {"Rosetta.DisabledBgColor", &theme.DisabledBg},
      {"Rosetta.LineColor", &theme.LineColor},        {"Rosetta.DrawBorder", &theme.DrawBorder}};
  for (const auto& [key, raw] : pairs) {
    std::string value = kvTrimSpace(*raw);
    if (value.empty()) continue;
    if (auto v = radialValidateText(value); !v)
      return fail_wrap(fmt::format("配色 {}：", key), v.error());
    if (const kvNode* n = radialFindNode(*root, key)) {
      kvValueEdit e = setValueEdit(n, value);
      if (e.ok) edits.push_back(toEdit(e));
    } else if (base && base->IsBlock) {
      edits.push_back(radialSetOrInsertKV(text, *base, key, "", value, le));
    }
  }
  auto out = applyKVEdits(text, edits);
  if (!out) return fail_wrap("生成 clientscheme.res 失败：", out.error());
  return out;
}

}  // namespace

Result<std::string> applyRadialMenu(std::string_view gamePath, const RadialMenuConfig& cfg) {
  auto paths = radialPaths(gamePath);
  if (!paths) return std::unexpected(paths.error());
  std::error_code ec;
  const bool existed = fs::exists(paths->addonPath, ec);

  radialFiles files;
  if (cfg.LayoutOnly) {
    auto r = radialResolve(*paths);
    if (!r) return fail_wrap("读取轮盘资源失败：", r.error());
    files = std::move(*r);
  } else {
    const char* names[] = {"radialmenu.res", "radialmenu.txt", "clientscheme.res"};
    for (size_t i = 0; i < 3; ++i) {
      auto r = radialReadFile(*paths, kRadialFilePaths[i]);
      if (!r) return fail_wrap(fmt::format("读取 {} 失败：", names[i]), r.error());
      files.text[i] = std::move(*r);
    }
  }

  auto [width, height] = radialClampCanvas(cfg.Width, cfg.Height);
  std::unordered_map<std::string, RadialSectorConfig> sectors;
  for (const RadialSectorConfig& s : cfg.Sectors) sectors[s.Key] = s;
  int enabled = 0;
  for (const auto& [key, s] : sectors) enabled += s.Enabled ? 1 : 0;

  auto res = editRes(files.text[0], cfg, width, height, sectors);
  if (!res) return std::unexpected(res.error());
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
  if (cfg.LayoutOnly) {
    content[kRadialResPath] = *res;
    content[kRadialSchemePath] = *scheme;
  } else {
    const std::string* edited[] = {&*res, &txt, &*scheme};
    for (size_t i = 0; i < 3; ++i)
      if (*edited[i] != files.text[i] || existed) content[kRadialFilePaths[i]] = *edited[i];
  }
  auto pkg = BuildVPK(content);
  if (!pkg) return fail_wrap("写入 addon 失败：", pkg.error());

  if (auto made = make_dirs(paths->addonPath.parent_path()); !made)
    return fail_wrap("创建 addons 目录失败：", made.error());
  if (auto w = write_file_atomic(paths->addonPath, *pkg); !w)
    return fail_wrap("写入 addon 失败：", w.error());
  if (auto r = ensureAddonListFirst(gamePath, {kRadialPackageName}); !r)
    logf("[radial] could not put {} first in addonlist.txt: {}", kRadialPackageName, r.error().message);

  logf("[radial] wrote {} ({} files, {}x{}, {} sectors{})", paths->addonPath.string(), content.size(),
       width, height, enabled, cfg.LayoutOnly ? ", layout only" : "");
  return fmt::format("已生成 {}（画布 {}×{}，{} 个方位{}），重启游戏后生效", kRadialPackageName, width,
                     height, enabled, cfg.LayoutOnly ? "，布局模式" : "");
}

Result<std::string> removeRadialMenu(std::string_view gamePath) {
  auto paths = radialPaths(gamePath);
  if (!paths) return std::unexpected(paths.error());
  std::error_code ec;
  if (!fs::exists(paths->addonPath, ec)) return std::string("未发现由本工具生成的快捷语音面板 addon");
  if (!fs::remove(paths->addonPath, ec) || ec)
    return fail("删除 addon 失败：" + paths->addonPath.string() + ": " + ec.message());
  if (auto r = removeAddonListEntries(gamePath, {kRadialPackageName}); !r)
    logf("[radial] could not remove {} from addonlist.txt: {}", kRadialPackageName, r.error().message);
  return std::string("已移除快捷语音面板 addon，重启游戏后不再覆盖轮盘资源");
}

}  // namespace quivlet
