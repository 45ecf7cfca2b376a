/*
 * Installs and removes per-game font substitution for Steam games. For a Windows executable it
 * copies a stored hook DLL into the game folder under one of the proxy names, writes a YAML config
 * beside it and adds a Wine DLL override to the game's launch options. For a native game it writes
 * a fontconfig file and adds FONTCONFIG_FILE instead. Both may first build a merged font and point
 * every mapping at it. Launch-option edits go through a state file holding the text before and
 * after the last edit, so a later install or uninstall can restore the earlier text exactly.
 */
#include "gamefiles/fonts/font_mod.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "steam/discovery.h"
#include "steam/launch_options.h"
#include "steam/process_list.h"
#include "steam/text.h"
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"

namespace quivlet::fonts {

namespace fs = std::filesystem;
using nlohmann::json;

// Proxy names accepted for the hook DLL, all lower case; proxyDllName compares lowered input
// against them, and status, uninstall and ourAssignments walk them in this order, so status
// reports the first one found.
const std::vector<std::string> kFontModDLLNames = {"version.dll", "dinput8.dll", "dinput.dll",
                                                   "dsound.dll",  "d3d9.dll",    "d3d11.dll",
                                                   "ddraw.dll",   "winmm.dll",   "d3d8.dll"};

// Absent keys fall back to defaults (empty DLL name, merging off), and mappings or style that are
// missing or of the wrong JSON kind become empty mappings or a default style.
void from_json(const json& j, FontModConfig& v) {
  v.DllName = j.value("dllName", "");
  v.Mappings = j.contains("mappings") && j["mappings"].is_array()
                   ? j["mappings"].get<std::vector<FontMapping>>()
                   : std::vector<FontMapping>{};
  v.Style = j.contains("style") && j["style"].is_object() ? j["style"].get<FontModStyle>()
                                                          : FontModStyle{};
  v.MergeFont = j.value("mergeFont", false);
}

namespace {

// Only ASCII letters change; the cast to unsigned char keeps high UTF-8 bytes from reaching
// std::tolower as negative values.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Escapes the five XML special characters so family names and the fonts folder path can sit in
// fontconfig element text; all other bytes, UTF-8 included, pass unchanged.
std::string xmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Gives -1 for anything that is not a readable regular file, so callers can compare sizes without
// a separate existence check; an empty file gives 0.
int64_t fileSize(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return -1;
  auto n = fs::file_size(p, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

// Any filesystem error counts as absent.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The entries of a folder whose name equals `name` ignoring letter case: Wine finds DLLs
// that way, so "D3D9.DLL" and "d3d9.dll" are the same proxy to the game.
std::vector<fs::path> caselessMatches(const fs::path& dir, std::string_view name) {
  // A missing or unreadable folder leaves the error in ec and yields an empty list; the sort makes
  // the order independent of directory order.
  std::vector<fs::path> out;
  std::error_code ec;
  std::string want = lowerAscii(name);
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (lowerAscii(e.path().filename().string()) == want) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Year, month, day, underscore, hour, minute, second in local time, so backup names sort by time.
std::string localStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return buf;
}

// Unlike status and uninstall, install requires the game folder to exist before writing into it.
Result<fs::path> gameFolder(const std::string& exePath) {
  auto dir = steam::gameExeDir(exePath);
  if (!dir) return fail(dir.error().message);
  std::error_code ec;
  if (!fs::is_directory(*dir, ec)) return fail(fmt::format("游戏目录不存在: {}", *dir));
  return fs::path(*dir);
}

// --- launch options ----------------------------------------------------------------------

struct LaunchState {
  // before is the launch-options text our last edit started from; after is what that edit wrote.
  std::string before, after;
};

// A missing, malformed or wrongly typed state file yields nullopt, which callers treat as no
// earlier edit.
std::optional<LaunchState> readLaunchState(const fs::path& file) {
  auto text = util::read_file(file);
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object() || !j["before"].is_string() || !j["after"].is_string()) return std::nullopt;
  return LaunchState{j["before"], j["after"]};
}

// An empty config path means Steam was not found; an unset steamRunning skips the running check.
Result<> checkSteam(const FontModEnv& env) {
  if (env.localConfig.empty()) return fail(steam::kNoSteamConfig);
  if (env.steamRunning && env.steamRunning()) return fail(steam::kSteamRunning);
  return {};
}

// The options to edit from: the text before our last edit when the options still hold
// exactly what we wrote, else the current text.
Result<std::pair<std::string, std::string>> launchBase(const FontModEnv& env) {
  auto cur = steam::readLaunchOptionsFrom(env.localConfig);
  if (!cur) return fail(cur.error().message);
  auto state = readLaunchState(env.stateFile);
  // Example: state before "-novid", after "WINEDLLOVERRIDES=\"d3d9=n,b\" %command% -novid"; while
  // the options still equal after, base is "-novid", so reinstalling with another proxy name
  // replaces the old override rather than adding a second.
  std::string base = state && *cur == state->after ? state->before : *cur;
  return std::pair{*cur, base};
}

Result<> applyLaunchAssignment(const FontModEnv& env, std::string_view assignment) {
  auto got = launchBase(env);
  if (!got) return fail(got.error().message);
  auto [cur, base] = *got;
  // name is the variable up to and including '=', such as "WINEDLLOVERRIDES="; since our own
  // unchanged edit is already left out of base, a match here is a setting made outside this tool,
  // and install refuses rather than override it.
  std::string name(assignment.substr(0, assignment.find('=') + 1));
  if (base.find(name) != std::string::npos)
    return fail(fmt::format("启动项中已有 {}，请先在 Steam 启动选项里移除它再安装", name.substr(0, name.size() - 1)));
  std::string next = withLaunchAssignment(base, assignment);
  // Steam's file is written only on change, but the state file is always rewritten so its after
  // matches the current options.
  if (next != cur) {
    if (auto w = steam::writeLaunchOptionsTo(env.localConfig, next); !w) return w;
  }
  return util::write_file_atomic(env.stateFile, json{{"before", base}, {"after", next}}.dump(2) + "\n");
}

// Every assignment this tool may have added, for the current configuration file.
std::vector<std::string> ourAssignments(const FontModEnv& env) {
  // Includes the override for every proxy name, so an edit made with any of them is detected and
  // removed.
  std::vector<std::string> out{fontconfigAssignment(env.fontconfigFile)};
  for (const std::string& n : kFontModDLLNames) out.push_back(wineOverrideAssignment(n));
  return out;
}

// The launch options without our edit; nullopt when nothing of ours is there.
Result<std::optional<std::string>> launchWithoutOurs(const FontModEnv& env) {
  if (env.localConfig.empty()) return std::optional<std::string>{};
  auto cur = steam::readLaunchOptionsFrom(env.localConfig);
  if (!cur) return fail(cur.error().message);
  auto state = readLaunchState(env.stateFile);
  // When the options are still exactly what we wrote, the saved earlier text comes back verbatim;
  // the inequality keeps an edit that changed nothing from counting as a change.
  if (state && *cur == state->after && state->before != *cur) return std::optional{state->before};
  std::string next = *cur;
  // Otherwise each of our assignments is cut out wherever it now stands; nullopt when none was
  // there.
  for (const std::string& a : ourAssignments(env)) next = withoutLaunchAssignment(next, a);
  if (next == *cur) return std::optional<std::string>{};
  return std::optional{next};
}

// A plain substring test; no config file or an unreadable one reads as no edit of ours.
bool launchHasOurs(const FontModEnv& env) {
  if (env.localConfig.empty()) return false;
  auto cur = steam::readLaunchOptionsFrom(env.localConfig);
  if (!cur) return false;
  for (const std::string& a : ourAssignments(env))
    if (cur->find(a) != std::string::npos) return true;
  return false;
}

// --- merging -------------------------------------------------------------------------------

// Runs the merge when asked (every mapping then points at the merged family), else removes
// merged fonts left from earlier installs.
Result<> prepareFamilies(const fs::path& gameDir, FontModConfig& cfg, const FontModEnv& env) {
  if (!cfg.MergeFont) {
    // With merging off the keep set is empty, so every merged file listed in the manifest that
    // still exists is deleted.
    cleanupStaleFontMergeFiles(gameDir / "fonts", {});
    return {};
  }
  std::string target;
  // The merge uses only the first non-blank target, and every mapping, even one with another
  // target, is then pointed at the merged family.
  for (const FontMapping& m : cfg.Mappings) {
    std::string t(steam::trimSpace(m.To));
    if (!t.empty()) {
      target = t;
      break;
    }
  }
  if (target.empty()) return fail("启用字体合并但未选择目标字体");
  auto merged = mergeGameFonts(gameDir, target, env.merge);
  if (!merged) return fail(merged.error().message);
  for (FontMapping& m : cfg.Mappings) m.To = *merged;
  return {};
}

// cfg is taken by value because prepareFamilies rewrites its mappings; Steam is checked before any
// file is written, and the merge runs before rendering so the config names the merged family.
Result<std::string> installNative(const fs::path& gameDir, FontModConfig cfg, const FontModEnv& env) {
  if (auto s = checkSteam(env); !s) return fail(s.error().message);
  if (auto p = prepareFamilies(gameDir, cfg, env); !p) return fail(p.error().message);
  std::string conf = renderFontconfigFile(cfg.Mappings, cfg.Style, gameDir / "fonts");
  if (auto w = util::write_file_atomic(env.fontconfigFile, conf); !w)
    return fail_wrap("写入字体配置失败: ", w.error());
  if (auto a = applyLaunchAssignment(env, fontconfigAssignment(env.fontconfigFile)); !a) return fail(a.error().message);
  std::string msg = fmt::format("已安装字体替换配置到 {}（启动项 FONTCONFIG_FILE 生效）", env.fontconfigFile.string());
  // renderFontconfigFile uses only weight and italic, so size and quality are dropped with a
  // notice.
  if (cfg.Style.Size > 0 || cfg.Style.Quality > 0)
    msg += "；字号与渲染质量设置不适用于原生版游戏，已忽略";
  return msg;
}

// The proxy DLL name as sent (trimmed), when it is one of kFontModDLLNames in any case.
Result<std::string> proxyDllName(std::string_view sent) {
  // The name comes back trimmed but in its sent letter case: " D3D9.dll " gives "D3D9.dll",
  // accepted because its lowered form is "d3d9.dll".
  std::string name(steam::trimSpace(sent));
  if (name.empty()) return fail("未选择注入 DLL 名");
  if (std::find(kFontModDLLNames.begin(), kFontModDLLNames.end(), lowerAscii(name)) == kFontModDLLNames.end())
    return fail(fmt::format("不支持的注入名: {}", name));
  return name;
}

Result<std::string> installProton(const fs::path& gameDir, const std::string& name, FontModConfig cfg,
                                  const FontModEnv& env) {
  // The stored hook is read before the Steam check; a missing or empty file fails at once.
  auto hook = util::read_file(env.hookDll);
  if (!hook || hook->empty()) return fail(kNoHookDll);
  if (auto s = checkSteam(env); !s) return fail(s.error().message);
  if (auto p = prepareFamilies(gameDir, cfg, env); !p) return fail(p.error().message);

  fs::path dll = gameDir / name;
  const auto hookSize = static_cast<int64_t>(hook->size());
  // A file already under this name in any letter case must match the hook's byte size, taken as
  // sign of an earlier install; a differently sized DLL belonging to the game stops the install.
  for (const fs::path& found : caselessMatches(gameDir, name)) {
    int64_t size = fileSize(found);
    if (size != hookSize)
      return fail(fmt::format("目标目录已存在 {}（{} 字节），疑似非 FontMod 产物，为避免覆盖请改用其他注入名",
                              found.filename().string(), size));
  }
  // Runs only after every match passed, deleting copies spelled in another case so one file
  // remains for Wine's caseless lookup; the write below uses the exact name.
  for (const fs::path& found : caselessMatches(gameDir, name)) {  // ours, in another letter case
    std::error_code ec;
    if (found.filename() != name) fs::remove(found, ec);
  }
  if (auto w = util::write_file_atomic(dll, *hook); !w) return fail_wrap("写入注入 DLL 失败: ", w.error());

  fs::path yaml = gameDir / kFontModYAML;
  // An injected stamp replaces the clock when set; a failed backup is only logged and the install
  // goes on.
  if (present(yaml)) {
    std::string stamp = env.backupStamp ? env.backupStamp() : localStamp();
    std::error_code ec;
    fs::copy_file(yaml, gameDir / (std::string(kFontModYAML) + ".backup." + stamp),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) util::logf("[fonts] backing up FontMod.yaml failed: {}", ec.message());
  }
  if (auto w = util::write_file_atomic(yaml, renderFontModYAML(cfg)); !w)
    return fail_wrap("写入 FontMod.yaml 失败: ", w.error());
  // Launch options change last, once both files are in place.
  if (auto a = applyLaunchAssignment(env, wineOverrideAssignment(name)); !a) return fail(a.error().message);
  return fmt::format("已安装 FontMod 到 {}（注入 {}）", gameDir.string(), name);
}

}  // namespace

// --- rendering -----------------------------------------------------------------------------

std::string renderFontModYAML(const FontModConfig& cfg) {
  std::string out = "\xEF\xBB\xBF";
  out += "# FontMod 配置文件 —— 由 Tovanel Quivlet 「游戏字体替换」工具生成\n";
  out += "# 各项含义见 FontMod 的说明文档（README）中的配置一节\n";
  out += "# UTF-8 编码\n\n";
  out += "style: &default_style\n";
  // Zero or false style fields are left out of the anchor, and each font entry pulls it in through
  // the merge key; From and To are written unquoted.
  const FontModStyle& s = cfg.Style;
  if (s.Size != 0) out += fmt::format("  size: {}\n", s.Size);
  if (s.Weight != 0) out += fmt::format("  weight: {}\n", s.Weight);
  if (s.Italic) out += "  italic: true\n";
  if (s.Quality != 0) out += fmt::format("  quality: {}\n", s.Quality);
  out += "\nfonts:\n";
  for (const FontMapping& m : cfg.Mappings) {
    out += "  " + m.From + ":\n";
    out += "    replace: " + m.To + "\n";
    out += "    <<: *default_style\n";
  }
  out += "debug: false\n";
  return out;
}

// Maps an OpenType weight to fontconfig's scale, interpolating linearly between table points and
// rounding half up: 450 gives 80 + (50*20 + 50)/100 = 90. At or below 100 gives 0, above 1000
// gives 215.
int fontconfigWeight(int w) {
  // fontconfig's own table between OpenType weights and its scale, linear in between.
  static constexpr int kMap[][2] = {{100, 0},   {200, 40},  {300, 50},  {350, 55},
                                    {380, 75},  {400, 80},  {500, 100}, {600, 180},
                                    {700, 200}, {800, 205}, {900, 210}, {1000, 215}};
  if (w <= kMap[0][0]) return kMap[0][1];
  for (size_t i = 1; i < std::size(kMap); ++i) {
    if (w <= kMap[i][0]) {
      auto [x0, y0] = std::pair{kMap[i - 1][0], kMap[i - 1][1]};
      auto [x1, y1] = std::pair{kMap[i][0], kMap[i][1]};
      return y0 + ((w - x0) * (y1 - y0) + (x1 - x0) / 2) / (x1 - x0);
    }
  }
  return kMap[std::size(kMap) - 1][1];
}

std::string renderFontconfigFile(const std::vector<FontMapping>& mappings, const FontModStyle& style,
                                 const fs::path& fontsDir) {
  // The game renames Tahoma before asking, and draws characters above U+00FF with
  // "WenQuanYi Zen Hei": both are covered unless a mapping names them itself.
  std::vector<FontMapping> rules;
  auto has = [&](std::string_view fam) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const FontMapping& r) { return lowerAscii(r.From) == lowerAscii(fam); });
  };
  // Blank sides are skipped and duplicate sources, compared case-insensitively, keep their first
  // target.
  for (const FontMapping& m : mappings) {
    std::string from(steam::trimSpace(m.From)), to(steam::trimSpace(m.To));
    if (from.empty() || to.empty() || has(from)) continue;
    rules.push_back({from, to});
  }
  // Only rules from the caller produce the added aliases; the Tahoma twin takes that rule's
  // target, the WenQuanYi rule the first rule's.
  size_t given = rules.size();
  for (size_t i = 0; i < given; ++i)
    if (lowerAscii(rules[i].From) == "tahoma" && !has("Bitstream Vera Sans"))
      rules.push_back({"Bitstream Vera Sans", rules[i].To});
  if (given > 0 && !has("WenQuanYi Zen Hei")) rules.push_back({"WenQuanYi Zen Hei", rules[0].To});

  std::string out =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<!-- Tovanel Quivlet: game font substitution, read by the game through FONTCONFIG_FILE. -->\n"
      "<fontconfig>\n";
  // Adds the game's fonts folder to the search path so a merged family resolves without being
  // installed system-wide.
  out += "  <dir>" + xmlEscape(fontsDir.string()) + "</dir>\n";
  for (const FontMapping& r : rules) {
    out += "  <match target=\"pattern\">\n";
    out += "    <test name=\"family\" qual=\"any\" ignore-blanks=\"true\"><string>" + xmlEscape(r.From) +
           "</string></test>\n";
    out += "    <edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>" + xmlEscape(r.To) +
           "</string></edit>\n";
    // Weight and slant are assigned inside every match, so they apply to each substituted family.
    if (style.Weight > 0)
      out += fmt::format("    <edit name=\"weight\" mode=\"assign\" binding=\"strong\"><int>{}</int></edit>\n",
                         fontconfigWeight(style.Weight));
    if (style.Italic)
      out += "    <edit name=\"slant\" mode=\"assign\" binding=\"strong\"><const>italic</const></edit>\n";
    out += "  </match>\n";
  }
  // The system configuration is included after our rules so ordinary fonts still resolve;
  // ignore_missing keeps a system without that file from failing.
  out += "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n";
  return out;
}

bool isWindowsGameExe(std::string_view exePath) {
  // Only a case-insensitive ".exe" suffix decides between the Windows and native paths.
  return exePath.size() >= 4 && lowerAscii(exePath.substr(exePath.size() - 4)) == ".exe";
}

// Already present: unchanged. "" gives "A %command%", "-x" gives "A %command% -x" (text without
// %command% is taken as game arguments), and "B %command%" gives "A B %command%".
std::string withLaunchAssignment(std::string_view options, std::string_view assignment) {
  if (options.find(assignment) != std::string_view::npos) return std::string(options);
  std::string a(assignment);
  if (options.find("%command%") != std::string_view::npos) return a + " " + std::string(options);
  if (steam::trimSpace(options).empty()) return a + " %command%";
  return a + " %command% " + std::string(options);
}

// Only the first occurrence and one following space go; "A %command%" becomes "", so no bare
// %command% is left.
std::string withoutLaunchAssignment(std::string_view options, std::string_view assignment) {
  std::string out(options);
  size_t pos = out.find(assignment);
  if (pos == std::string::npos) return out;
  size_t end = pos + assignment.size();
  if (end < out.size() && out[end] == ' ') ++end;
  out.erase(pos, end - pos);
  if (steam::trimSpace(out) == "%command%") return "";
  return out;
}

std::string launchOptionValue(std::string_view value) {
  // Values of only these characters stay bare; any other value, the empty one included, is
  // double-quoted with ", \, $ and ` backslash-escaped, so "/a b" becomes "\"/a b\"".
  bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-./:,=+@%", c);
  });
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string fontconfigAssignment(const fs::path& file) {
  return "FONTCONFIG_FILE=" + launchOptionValue(file.string());
}

std::string wineOverrideAssignment(std::string_view dllName) {
  // "D3D9.DLL" gives WINEDLLOVERRIDES="d3d9=n,b": Wine tries the native DLL in the game folder
  // before its builtin.
  std::string stem = lowerAscii(dllName);
  if (stem.size() > 4 && stem.ends_with(".dll")) stem.resize(stem.size() - 4);
  return "WINEDLLOVERRIDES=\"" + stem + "=n,b\"";
}

// Needs the 64-byte DOS header starting with MZ, follows the 32-bit offset at 0x3C to the PE
// signature, and requires the file header's machine field to be 0x014C and its DLL characteristic
// bit 0x2000 to be set.
Result<> checkWin32Dll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(fmt::format("读取文件失败: {}", file.string()));
  char head[0x40] = {};
  in.read(head, sizeof head);
  const std::string notDll = fmt::format("所选文件不是 32 位 Windows DLL: {}", file.string());
  if (in.gcount() < 0x40 || head[0] != 'M' || head[1] != 'Z') return fail(notDll);
  uint32_t peOffset;
  std::memcpy(&peOffset, head + 0x3C, 4);
  in.seekg(peOffset);
  unsigned char pe[24] = {};
  in.read(reinterpret_cast<char*>(pe), sizeof pe);
  if (in.gcount() < 24 || std::memcmp(pe, "PE\0\0", 4) != 0) return fail(notDll);
  unsigned machine = pe[4] | (pe[5] << 8);
  unsigned characteristics = pe[22] | (pe[23] << 8);
  if (machine != 0x014C || !(characteristics & 0x2000)) return fail(notDll);
  return {};
}

// Hook DLL, fontconfig file and state file share one folder under the application's data
// directory; merge options keep their defaults.
FontModEnv defaultFontModEnv() {
  FontModEnv env;
  fs::path dir = util::home_data_dir() / "fontmod";
  env.hookDll = dir / "FontMod.dll";
  env.fontconfigFile = dir / "fonts.conf";
  env.stateFile = dir / "launch-options.json";
  env.localConfig = steam::steamLocalConfigFile();
  env.steamRunning = [] { return steam::isSteamRunning(); };
  return env;
}

Result<FontModStatus> fontModStatus(const std::string& exePath, const FontModEnv& env) {
  auto dir = steam::gameExeDir(exePath);
  if (!dir) return fail(dir.error().message);
  fs::path gameDir(*dir);
  FontModStatus st;
  // The kind follows the executable's extension alone, not what is installed.
  st.Kind = isWindowsGameExe(exePath) ? "proton" : "native";
  int64_t hook = fileSize(env.hookDll);
  st.HookDll = hook > 0;
  st.HookDllSize = std::max<int64_t>(hook, 0);
  st.ConfigFile = env.fontconfigFile.string();
  // Any proxy name present in any letter case marks the hook install, without the size check
  // uninstall applies.
  for (const std::string& n : kFontModDLLNames) {
    if (!caselessMatches(gameDir, n).empty()) {
      st.Installed = true;
      st.DllName = n;
      st.Mechanism = "fontmod";
      break;
    }
  }
  st.HasYaml = present(gameDir / kFontModYAML);
  st.LaunchOptions = launchHasOurs(env);
  // The fontconfig mechanism is reported only when no proxy DLL was found.
  if (!st.Installed && present(env.fontconfigFile)) {
    st.Installed = true;
    st.Mechanism = "fontconfig";
  }
  return st;
}

Result<std::string> installFontMod(const std::string& exePath, FontModConfig cfg, const FontModEnv& env) {
  auto gameDir = gameFolder(exePath);
  if (!gameDir) return fail(gameDir.error().message);
  // Native games ignore DllName; for Windows games the proxy name is checked before the mappings.
  if (!isWindowsGameExe(exePath)) {
    if (cfg.Mappings.empty()) return fail("未配置任何字体替换规则");
    return installNative(*gameDir, std::move(cfg), env);
  }
  auto name = proxyDllName(cfg.DllName);
  if (!name) return fail(name.error().message);
  if (cfg.Mappings.empty()) return fail("未配置任何字体替换规则");
  return installProton(*gameDir, *name, std::move(cfg), env);
}

Result<> uninstallFontMod(const std::string& exePath, const FontModEnv& env) {
  auto dir = steam::gameExeDir(exePath);
  if (!dir) return fail(dir.error().message);
  fs::path gameDir(*dir);
  // Work out the launch options first: while Steam runs nothing is touched.
  auto restored = launchWithoutOurs(env);
  if (!restored) return fail(restored.error().message);
  // Steam blocks uninstall only when the launch options must be rewritten.
  if (*restored && env.steamRunning && env.steamRunning()) return fail(steam::kSteamRunning);

  bool removed = false;
  int64_t hook = fileSize(env.hookDll);
  for (const std::string& n : kFontModDLLNames) {
    for (const fs::path& found : caselessMatches(gameDir, n)) {
      std::error_code ec;
      // Only proxy files the same size as the stored hook are deleted, so with no stored hook none
      // are.
      if (hook > 0 && fileSize(found) == hook) removed |= fs::remove(found, ec);
    }
  }
  std::error_code ec;
  removed |= fs::remove(gameDir / kFontModYAML, ec);
  removed |= fs::remove(env.fontconfigFile, ec);
  // Merged fonts are removed every time but do not count toward removed.
  removeFontMergeArtifacts(gameDir);
  if (*restored) {
    if (auto w = steam::writeLaunchOptionsTo(env.localConfig, **restored); !w) return w;
    removed = true;
  }
  // The state file goes every time, so a later install starts from the current options.
  fs::remove(env.stateFile, ec);
  if (!removed) return fail("未发现 FontMod 相关文件（可能本工具未在此安装）");
  return {};
}

Result<int64_t> storeFontModDll(const fs::path& source, const FontModEnv& env) {
  // The source is validated before its bytes are stored; the stored size is returned.
  if (auto c = checkWin32Dll(source); !c) return fail(c.error().message);
  auto bytes = util::read_file(source);
  if (!bytes) return fail(bytes.error().message);
  if (auto w = util::write_file_atomic(env.hookDll, *bytes); !w)
    return fail_wrap("保存 FontMod DLL 失败: ", w.error());
  return static_cast<int64_t>(bytes->size());
}

}  // namespace quivlet::fonts
