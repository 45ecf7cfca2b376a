// Campaign detection ("my maps"): which campaigns the game and the installed add-on
// packages bring, and whether content an add-on campaign needs is missing.
//
// The scan works from the packages alone, in two phases:
//   1. every package of the add-on folder (at most 20 at once): its directory and its
//      mission scripts (first 1 MiB of each "missions/*.txt");
//   2. every map ("maps/*.bsp") found in phase 1 (at most 8 at once): the 1036-byte header
//      and lumps 0, 35, 40, 43 and 44 by positioned reads, giving the content it names and
//      the files it embeds.
// Maps are grouped into campaigns by the scripts that list them (else by their package);
// each reference of a campaign that neither the game nor the maps themselves provide must
// come from some installed package. Nothing is cached: each scan starts from the disk.
//
// A map path that several packages hold belongs to the first of them in file-name order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::mymaps {

struct MyCampaignItem {
  std::string Identifier;                // "identifier": the script's Name; "" without script
  std::string DisplayTitle;              // "displayTitle"
  std::string ScriptPath;                // "scriptPath": lower case; "" without script
  std::string ScriptPkg;                 // "scriptPkg": package, "left4dead2" or "update"
  std::vector<std::string> Chapters;     // "chapters": map names present, byte order
  std::vector<std::string> MissingMaps;  // "missingMaps": listed but absent, script order
  std::vector<std::string> OwnerVPKs;    // "ownerVpks": packages holding the maps, sorted
  std::vector<std::string> RequiredVPKs;  // "requiredVpks": owners + dependencies, sorted
  int OptionalCnt = 0;                   // "optionalCnt": providers under the threshold
  int RequiredRefs = 0;                  // "requiredRefs": refs not official nor embedded
  int MissingRefs = 0;                   // "missingRefs": of those, provided by nothing
  double MissingRate = 0;                // "missingRate": MissingRefs / RequiredRefs
  bool Missing = false;                  // "missing": ≥1 required, ≥5 missing, rate ≥ 3 %
  int RefCount = 0;                      // "refCount": distinct references of the maps
  bool Official = false;                 // "official"
};

struct MyMapsResult {
  std::string GamePath;                   // "gamePath"
  std::string AddonDir;                   // "addonDir"
  int TotalVPKs = 0;                      // "totalVpks"
  int OfficialPaths = 0;                  // "officialPaths"
  int CampaignCount = 0;                  // "campaignCount"
  std::vector<MyCampaignItem> Campaigns;  // "campaigns": official first
  int64_t ElapsedMS = 0;                  // "elapsedMs"
  std::vector<std::string> Warnings;      // "warnings"
};

// Both records are plain field lists (util/json_record.h); lists are always arrays, never
// null, even when empty.
template <class V>
void visit(V& v, MyCampaignItem& c) {
  v("identifier", c.Identifier);
  v("displayTitle", c.DisplayTitle);
  v("scriptPath", c.ScriptPath);
  v("scriptPkg", c.ScriptPkg);
  v("chapters", c.Chapters);
  v("missingMaps", c.MissingMaps);
  v("ownerVpks", c.OwnerVPKs);
  v("requiredVpks", c.RequiredVPKs);
  v("optionalCnt", c.OptionalCnt);
  v("requiredRefs", c.RequiredRefs);
  v("missingRefs", c.MissingRefs);
  v("missingRate", c.MissingRate);
  v("missing", c.Missing);
  v("refCount", c.RefCount);
  v("official", c.Official);
}
QUIVLET_JSON_RECORD(MyCampaignItem)

template <class V>
void visit(V& v, MyMapsResult& r) {
  v("gamePath", r.GamePath);
  v("addonDir", r.AddonDir);
  v("totalVpks", r.TotalVPKs);
  v("officialPaths", r.OfficialPaths);
  v("campaignCount", r.CampaignCount);
  v("campaigns", r.Campaigns);
  v("elapsedMs", r.ElapsedMS);
  v("warnings", r.Warnings);
}
QUIVLET_JSON_RECORD(MyMapsResult)

// (current, total, package name): current is the package's 1-based position in the sorted
// list, so calls arrive in any order, from several threads at once.
using progressFn = std::function<void(int current, int total, const std::string& name)>;

// Scans the add-on folder of the game whose executable is gameExePath.
// Errors: "游戏路径未设置，请先在启动页→菜单→本地路径中配置",
// "无法读取 addons 目录：%w（路径：%s）". Everything else is a warning in the result.
Result<MyMapsResult> DetectMyMaps(const std::string& gameExePath, const progressFn& progress = {});

}  // namespace quivlet::mymaps
