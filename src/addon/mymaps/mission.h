// Mission scripts: the KeyValues text files under "missions/" that name a campaign and
// list its maps. They are not parsed as a tree; the three keys are found at the start of
// any line, quoted or not:
//
//   "Name"          "my_campaign"       first match, 1-64 characters
//   "DisplayTitle"  "My Campaign"       first match, 1-128 characters
//   "Map"           "mycamp_01"         every match, [A-Za-z0-9_-.]{1,64}, lower-cased,
//                                       each kept once in first-seen order
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quivlet::mymaps {

struct missionScript {
  std::string Path;  // internal path of the script, lower case
  std::string Pkg;   // package file name, or the official folder name
  std::string Name;
  std::string DisplayTitle;
  std::vector<std::string> Maps;
};

// Nothing when the text has no Name, no DisplayTitle and no Map.
std::optional<missionScript> parseMissionScript(std::string_view path, std::string_view pkg,
                                                std::string_view text);

// "missions/campaign12.txt" → 12: the base name without a trailing ".txt" and a leading
// "campaign" (both exact case) as a decimal integer; 1,073,741,824 when it is not one.
int64_t campaignIndexOf(std::string_view path);

}  // namespace quivlet::mymaps
