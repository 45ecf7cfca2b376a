// Bound methods of the character names tool (gamefiles/names).
//
// clang-format off
//   GetGameNameState(gamePath)                      → GameNameState JSON:
//       {"gameDir","language","installed","addonPath","tokenFiles":[..],"subtitleFiles":[..],
//        "replaceHud","replaceSubtitles","items":[{"id","group","code","value"}]}
//   ApplyGameNames(gamePath, [{"id","value"}], replaceHud, replaceSubtitles) → message;
//       writes addons/ovnq-character-names.vpk, registers it, places compiled subtitles
//   RemoveGameNames(gamePath)                       → message; package, list line and
//       subtitle overrides go, the game folder is as before
//   OpenGameAddonsDir(gamePath)                     → null; shows the add-ons folder
// clang-format on
#pragma once

#include <string>
#include <vector>

#include "gamefiles/names/names.h"
#include "util/error.h"

namespace quivlet::app {

class App;

Result<names::GameNameState> GetGameNameState(App& app, std::string gamePath);
Result<std::string> ApplyGameNames(App& app, std::string gamePath, std::vector<names::GameNameEdit> edits,
                                   bool replaceHud, bool replaceSubtitles);
Result<std::string> RemoveGameNames(App& app, std::string gamePath);
Result<> OpenGameAddonsDir(App& app, std::string gamePath);

}  // namespace quivlet::app
