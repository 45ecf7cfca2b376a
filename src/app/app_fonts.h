// Bound methods of the game font tools: the installed font list, installing a font for the
// user, and the game's font substitution.
//
//   ListInstalledFonts()            -> [{"name","localized"}] sorted by name (never an error)
//   SelectFontFile()                -> path | "" (cancelled)
//   InstallFontFile(path)           -> "已安装字体 …" | error
#pragma once

#include <string>
#include <vector>

#include "gamefiles/fonts/font_names.h"
#include "util/error.h"

namespace quivlet {

class App;

std::vector<FontFamily> ListInstalledFonts(App& app);
Result<std::string> SelectFontFile(App& app);
Result<std::string> InstallFontFile(App& app, const std::string& path);

}  // namespace quivlet
