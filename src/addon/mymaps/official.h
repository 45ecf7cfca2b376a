// The game's own content: the paths it ships (in its "_dir.vpk" packages and as loose
// files), its map files, and its campaigns.
//
//   game root          the parent of the executable's folder when that parent has a
//                      "left4dead2" folder, else the executable's folder
//   official paths     every entry of every "*_dir.vpk" (any case) in the root and in its
//                      direct sub-folders other than "addons"; every file below the content
//                      folder's sound, scenes, materials, models, scripts, particles,
//                      resource, expressions, media, maps and cfg folders (content folder:
//                      root/"left4dead2", or the executable's folder when that is missing)
//   official maps      the ".bsp" files in the "maps" folders of left4dead2,
//                      left4dead2_dlc1-3 and update (in the executable's folder)
//   official campaigns "missions/campaign*.txt" in left4dead2 and update's pak01_dir.vpk
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "addon/mymaps/mymaps.h"

namespace quivlet::mymaps {

struct officialPaths {
  std::unordered_set<std::string> paths;  // lower case, "/" separators
  std::vector<std::string> warnings;      // "官方包 %s 解析失败：%v"
};

// The game root as described above, from the executable's folder.
std::filesystem::path officialGameRoot(const std::filesystem::path& exeDir);

officialPaths collectOfficialPaths(const std::filesystem::path& exeDir);

// Map names (lower case, no extension) of the official map folders under gameDir.
std::unordered_set<std::string> collectOfficialMaps(const std::filesystem::path& gameDir);

// One item per official mission script, in campaign number order, left4dead2's first and
// update's replacing scripts of the same path in place.
std::vector<MyCampaignItem> collectOfficialCampaigns(const std::filesystem::path& gameDir);

}  // namespace quivlet::mymaps
