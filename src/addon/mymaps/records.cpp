/*
 * Writes the two result records as JSON objects with the same camelCase keys their visit lists
 * use. The campaigns vector nests through the MyCampaignItem overload, which argument-dependent
 * lookup finds. This gives callers one object shape whichever path serializes the records.
 */
#include "addon/mymaps/mymaps.h"

namespace quivlet::mymaps {

void to_json(nlohmann::json& j, const MyCampaignItem& c) {
  j = nlohmann::json{
      {"identifier", c.Identifier},     {"displayTitle", c.DisplayTitle},
      {"scriptPath", c.ScriptPath},     {"scriptPkg", c.ScriptPkg},
      {"chapters", c.Chapters},         {"missingMaps", c.MissingMaps},
      {"ownerVpks", c.OwnerVPKs},       {"requiredVpks", c.RequiredVPKs},
      {"optionalCnt", c.OptionalCnt},   {"requiredRefs", c.RequiredRefs},
      {"missingRefs", c.MissingRefs},   {"missingRate", c.MissingRate},
      {"missing", c.Missing},           {"refCount", c.RefCount},
      {"official", c.Official},
  };
}

void to_json(nlohmann::json& j, const MyMapsResult& r) {
  j = nlohmann::json{
      {"gamePath", r.GamePath},
      {"addonDir", r.AddonDir},
      {"totalVpks", r.TotalVPKs},
      {"officialPaths", r.OfficialPaths},
      {"campaignCount", r.CampaignCount},
      {"campaigns", r.Campaigns},
      {"elapsedMs", r.ElapsedMS},
      {"warnings", r.Warnings},
  };
  // Lists are always arrays, never null, even when empty.
  for (const char* key : {"campaigns", "warnings"})
    if (!j[key].is_array()) j[key] = nlohmann::json::array();
}

}  // namespace quivlet::mymaps
