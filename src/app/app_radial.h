// Bound methods of the radial menu studio (gamefiles/radial).
//
// clang-format off
//   GetRadialMenuState(gamePath)          → RadialMenuState of the files in effect: the
//                                           enabled add-ons in load order, then the game
//   GetRadialMenuDefaultLayout(gamePath)  → RadialMenuState of the game's own files
//   ApplyRadialMenu(gamePath, config)     → message; writes addons/ovnq-radialmenu.vpk and
//                                           puts it first in addonlist.txt
//   RemoveRadialMenu(gamePath)            → message; deletes the package and its line
//
// RadialMenuState JSON: {"gameDir","addonPath","installed","width","height",
//   "sectors":[{"key","name","enabled","shape":[{"x","y"}],"labelText"}],
//   "lists":[{"key","label","conditions":[..],"sectors":[{"key","text","command"}]}],
//   "theme":{"defaultFg","defaultBg","armedBg","disabledBg","lineColor","drawBorder"}}
// RadialMenuConfig JSON: {"width","height","layoutOnly","lists":[{"key","sectors":[..]}],
//   "sectors":[{"key","enabled","shape":[{"x","y"}]}],"theme":{..}}
// clang-format on
#pragma once

#include <string>

#include "gamefiles/radial/radial.h"
#include "util/error.h"

namespace quivlet::app {

class App;

Result<radial::RadialMenuState> GetRadialMenuState(App& app, std::string gamePath);
Result<radial::RadialMenuState> GetRadialMenuDefaultLayout(App& app, std::string gamePath);
Result<std::string> ApplyRadialMenu(App& app, std::string gamePath, radial::RadialMenuConfig config);
Result<std::string> RemoveRadialMenu(App& app, std::string gamePath);

}  // namespace quivlet::app
