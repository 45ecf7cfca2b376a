// Bound method of campaign detection (scan in src/addon/mymaps).
//
// clang-format off
//   ScanMyMaps(gamePath) → MyMapsResult {"gamePath","addonDir","totalVpks","officialPaths",
//                          "campaignCount","campaigns","elapsedMs","warnings"}
//   emits "mymaps:progress" {"current","total","name"} once per package of the add-on
//   folder, in any order. Fails only for an empty game path or an unreadable add-on folder.
// clang-format on
#pragma once

#include <string>

#include "addon/mymaps/mymaps.h"
#include "util/error.h"

namespace quivlet::app {

class App;

Result<mymaps::MyMapsResult> ScanMyMaps(App& app, std::string gamePath);

}  // namespace quivlet::app
