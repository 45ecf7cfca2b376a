// Bound methods of the game font tools: the installed font list, installing a font for the
// user, and the game's font substitution (gamefiles/fonts/font_mod.h).
//
// clang-format off
//   ListInstalledFonts()            -> [{"name","localized"}] sorted by name (never an error)
//   SelectFontFile()                -> path | "" (cancelled)
//   InstallFontFile(path)           -> "已安装字体 …" | error
//   GetFontModDLLNames()            -> the nine proxy DLL names
//   GetFontModStatus(exe)           -> FontModStatus | error
//   InstallFontMod(exe, config)     -> success message | error ("fontmerge:progress" events)
//   UninstallFontMod(exe)           -> null | error
//   SelectFontModDLL()              -> size of the stored DLL | 0 (cancelled) | error
//   OpenGameExeDir(exe)             -> null | error
// clang-format on
#pragma once

#include <string>
#include <vector>

#include "gamefiles/fonts/font_mod.h"
#include "gamefiles/fonts/font_names.h"
#include "util/error.h"

namespace quivlet::app {

class App;

std::vector<fonts::FontFamily> ListInstalledFonts(App& app);
Result<std::string> SelectFontFile(App& app);
Result<std::string> InstallFontFile(App& app, const std::string& path);

std::vector<std::string> GetFontModDLLNames(App& app);
Result<fonts::FontModStatus> GetFontModStatus(App& app, const std::string& exe);
Result<std::string> InstallFontMod(App& app, const std::string& exe, const fonts::FontModConfig& cfg);
Result<void> UninstallFontMod(App& app, const std::string& exe);
Result<int64_t> SelectFontModDLL(App& app);
Result<void> OpenGameExeDir(App& app, const std::string& exe);

// The environment the methods use: the user's folders, Steam's configuration, the app's
// stop flag and progress events. Tests replace it.
extern std::function<fonts::FontModEnv(App&)> fontModEnvFor;

}  // namespace quivlet::app
