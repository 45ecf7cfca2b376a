// Font substitution for the game: the font families the game asks for are swapped for
// families the player picks, optionally merged first with the Chinese face (font_merge.h).
// Two mechanisms, chosen by the game's executable:
//
// Windows build under Proton (left4dead2.exe): the FontMod hook, a 32-bit DLL the player
// picks once (stored as ~/.quivlet/fontmod/FontMod.dll; its byte length is the mark by which
// a proxy DLL in the game folder is recognised as ours), written into the game folder under
// one of kFontModDLLNames, plus the hook's configuration "FontMod.yaml":
//
//   \xEF\xBB\xBF# FontMod 配置文件 —— 由 Tovanel Quivlet 「游戏字体替换」工具生成
//   # <pointer to the hook's documentation>
//   # UTF-8 编码
//   <empty>
//   style: &default_style
//     size: N / weight: N / italic: true / quality: N     (each only when set)
//   <empty>
//   fonts:
//     <From>:
//       replace: <To>
//       <<: *default_style
//   debug: false
//
// A previous FontMod.yaml is copied to "FontMod.yaml.backup.YYYYMMDD_HHMMSS" (local time)
// before each overwrite and never deleted. Wine prefers its own version.dll, so the game's
// Steam launch options get WINEDLLOVERRIDES="<name>=n,b".
//
// Native build (hl2.sh / hl2_linux): the game looks fonts up through fontconfig, which reads
// the file named by FONTCONFIG_FILE. The program writes ~/.quivlet/fontmod/fonts.conf (our
// family rules, the game folder's "fonts" folder, then the system configuration) and puts
// FONTCONFIG_FILE=<file> in front of %command% in the launch options. Only weight and slant
// can be expressed there; size and quality overrides are reported as not applicable.
//
// Launch options: ~/.quivlet/fontmod/launch-options.json {"before", "after"} remembers the
// options before and after our edit, so that removing restores the earlier text byte for
// byte when nobody changed it meanwhile (otherwise only our own assignment is taken out).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "gamefiles/fonts/font_merge.h"
#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::fonts {

struct FontMapping {
  std::string From, To;
};
struct FontModStyle {
  int Size = 0, Weight = 0, Quality = 0;  // 0: no override
  bool Italic = false;
};
struct FontModConfig {
  std::string DllName;
  std::vector<FontMapping> Mappings;
  FontModStyle Style;
  bool MergeFont = false;
};
struct FontModStatus {
  bool Installed = false;
  std::string DllName;
  bool HasYaml = false;
  std::string Kind;           // "proton" (Windows build) or "native"
  std::string Mechanism;      // what is installed: "fontmod", "fontconfig" or ""
  bool HookDll = false;       // a FontMod DLL was given to the program
  int64_t HookDllSize = 0;
  std::string ConfigFile;     // the fontconfig file of the native mechanism
  bool LaunchOptions = false; // our assignment is in the launch options
};
template <class V>
void visit(V& v, FontMapping& r) {
  v("from", r.From);
  v("to", r.To);
}
QUIVLET_JSON_RECORD(FontMapping)
template <class V>
void visit(V& v, FontModStyle& r) {
  v("size", r.Size);
  v("weight", r.Weight);
  v("quality", r.Quality);
  v("italic", r.Italic);
}
QUIVLET_JSON_RECORD(FontModStyle)
// Read leniently: a "mappings" that is not a list or a "style" that is not an object counts
// as absent (configurations written by older versions).
void from_json(const nlohmann::json& j, FontModConfig& v);
template <class V>
void visit(V& v, FontModStatus& r) {
  v("installed", r.Installed);
  v("dllName", r.DllName);
  v("hasYaml", r.HasYaml);
  v("kind", r.Kind);
  v("mechanism", r.Mechanism);
  v("hookDll", r.HookDll);
  v("hookDllSize", r.HookDllSize);
  v("configFile", r.ConfigFile);
  v("launchOptions", r.LaunchOptions);
}
QUIVLET_JSON_RECORD(FontModStatus)

extern const std::vector<std::string> kFontModDLLNames;
inline constexpr char kFontModYAML[] = "FontMod.yaml";
inline constexpr char kNoHookDll[] =
    "尚未提供 FontMod DLL：请先选择下载好的 FontMod 32 位 DLL 文件，本程序不附带该文件";

std::string renderFontModYAML(const FontModConfig& cfg);
// fontconfig's weight scale for an OpenType weight (100–1000), interpolated the way
// fontconfig converts between the two.
int fontconfigWeight(int openTypeWeight);
std::string renderFontconfigFile(const std::vector<FontMapping>& mappings, const FontModStyle& style,
                                 const std::filesystem::path& fontsDir);

// Whether the executable is the Windows build (its name ends in ".exe").
bool isWindowsGameExe(std::string_view exePath);

// Launch-option text: `assignment` (NAME=value) put in front of %command% (which is added
// when the options have none), and taken out again.
std::string withLaunchAssignment(std::string_view options, std::string_view assignment);
std::string withoutLaunchAssignment(std::string_view options, std::string_view assignment);
// A value as the launch options' shell reads it: bare when plain, else double-quoted.
std::string launchOptionValue(std::string_view value);
std::string fontconfigAssignment(const std::filesystem::path& file);
std::string wineOverrideAssignment(std::string_view dllName);

// Whether a file is a 32-bit (i386) Windows DLL; the reason when not.
Result<> checkWin32Dll(const std::filesystem::path& file);

// Where the mechanism keeps its files and how it reaches Steam and the merge tool.
struct FontModEnv {
  std::filesystem::path hookDll;         // the stored FontMod DLL
  std::filesystem::path fontconfigFile;  // the native mechanism's configuration
  std::filesystem::path stateFile;       // launch-options state
  std::filesystem::path localConfig;     // Steam's localconfig.vdf; empty: Steam not found
  std::function<bool()> steamRunning;
  FontMergeOptions merge;
  std::function<std::string()> backupStamp;  // local time "YYYYMMDD_HHMMSS"
};
// The user's folders and Steam's configuration of the active account.
FontModEnv defaultFontModEnv();

Result<FontModStatus> fontModStatus(const std::string& exePath, const FontModEnv& env);
Result<std::string> installFontMod(const std::string& exePath, FontModConfig cfg, const FontModEnv& env);
Result<> uninstallFontMod(const std::string& exePath, const FontModEnv& env);
// Copies the player's FontMod DLL to env.hookDll; returns its size.
Result<int64_t> storeFontModDll(const std::filesystem::path& source, const FontModEnv& env);

}  // namespace quivlet::fonts
