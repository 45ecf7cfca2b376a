// The whole scan over game folders and add-on packages made by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "addon/mymaps/mymaps.h"
#include "addon/mymaps/official.h"
#include "fixtures.h"

namespace quivlet::mymaps {
namespace {

using namespace mymapstest;
using Strings = std::vector<std::string>;

// Gives n distinct names, e.g. ("custom", 2) yields custom/tex0 and custom/tex1; the tests expect
// each as a reference materials/<name>.vmt.
std::vector<std::string> materialNames(const std::string& prefix, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + "/tex" + std::to_string(i));
  return v;
}

// Linear search by display title; nullptr when absent lets tests assert that a campaign was not
// produced.
const MyCampaignItem* find(const MyMapsResult& r, std::string_view title) {
  for (const MyCampaignItem& c : r.Campaigns)
    if (c.DisplayTitle == title) return &c;
  return nullptr;
}

TEST(MyMapsDetect, GroupsMapsIntoCampaigns) {
  Game g;
  // A script listing c1 and c2 with only c1 present, and an extra map it does not list.
  g.addon("camp.vpk", {{"missions/camp.txt", missionText("camp_a", "Camp A", {"c1", "C2"})},
                       {"maps/c1.bsp", mapNaming({})},
                       {"maps/extra.bsp", mapNaming({})},
                       {"addoninfo.txt", "\"AddonInfo\" {}"}});
  // Maps without any script: one campaign per package, named after it.
  g.addon("loose.vpk", {{"maps/solo.bsp", mapNaming({})}, {"maps/solo2.bsp", mapNaming({})}});
  // The same map in two packages belongs to the first in name order.
  g.addon("dup_b.vpk", {{"maps/dup.bsp", mapNaming({})}});
  // Added after dup_b but sorting first, so ownership of dup.bsp follows name order, not the order
  // packages were written.
  g.addon("dup_a.vpk", {{"maps/dup.bsp", mapNaming({})}});
  // A map listed by two scripts belongs to both campaigns.
  g.addon("shared.vpk", {{"missions/one.txt", missionText("shared_1", "Shared 1", {"s1", "s2"})},
                         {"missions/two.txt", missionText("shared_2", "Shared 2", {"s2"})},
                         {"maps/s1.bsp", mapNaming({})},
                         {"maps/s2.bsp", mapNaming({})}});

  // Given the executable path, the scan looks for add-ons in left4dead2/addons beside it, as
  // AddonDir shows.
  auto r = DetectMyMaps(g.exe());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->TotalVPKs, 5);
  EXPECT_EQ(r->AddonDir, (g.root() / "left4dead2/addons").string());
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(r->Warnings.empty()) << r->Warnings.front();
  Strings order;
  for (const MyCampaignItem& c : r->Campaigns) order.push_back(c.DisplayTitle);
  // Campaigns without script (empty identifier) first, in the order their maps sort.
  EXPECT_EQ(order, (Strings{"dup_a", "loose", "Camp A", "Shared 1", "Shared 2"}));
  EXPECT_EQ(r->CampaignCount, 5);

  const MyCampaignItem* camp = find(*r, "Camp A");
  ASSERT_TRUE(camp);
  EXPECT_EQ(camp->Identifier, "camp_a");
  EXPECT_EQ(camp->ScriptPath, "missions/camp.txt");
  EXPECT_EQ(camp->ScriptPkg, "camp.vpk");
  // extra.bsp is no chapter of the script but lives in the same package and joins this campaign;
  // "C2", listed but absent, appears lower-cased as missing.
  EXPECT_EQ(camp->Chapters, (Strings{"c1", "extra"}));
  EXPECT_EQ(camp->MissingMaps, (Strings{"c2"}));
  EXPECT_EQ(camp->OwnerVPKs, (Strings{"camp.vpk"}));
  // The campaign's own package always heads its required list here even though it provides no
  // references.
  EXPECT_EQ(camp->RequiredVPKs, (Strings{"camp.vpk"}));
  EXPECT_FALSE(camp->Official);

  const MyCampaignItem* loose = find(*r, "loose");
  ASSERT_TRUE(loose);
  // A campaign without a script has no identifier or script path, yet ScriptPkg still names the
  // package it came from.
  EXPECT_EQ(loose->Identifier, "");
  EXPECT_EQ(loose->ScriptPath, "");
  EXPECT_EQ(loose->ScriptPkg, "loose.vpk");
  EXPECT_EQ(loose->Chapters, (Strings{"solo", "solo2"}));
  EXPECT_TRUE(loose->MissingMaps.empty());

  const MyCampaignItem* dup = find(*r, "dup_a");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->OwnerVPKs, (Strings{"dup_a.vpk"}));
  // dup_b.vpk yields no campaign because its only map was claimed by dup_a.vpk.
  EXPECT_EQ(find(*r, "dup_b"), nullptr);

  // s2 appears in both campaigns, so one map can belong to several scripts' campaigns.
  EXPECT_EQ(find(*r, "Shared 1")->Chapters, (Strings{"s1", "s2"}));
  EXPECT_EQ(find(*r, "Shared 2")->Chapters, (Strings{"s2"}));

  // The record as the interface receives it.
  nlohmann::json j = *r;
  // The serialised record uses camelCase keys, the form the interface reads.
  for (const char* key : {"gamePath", "addonDir", "totalVpks", "officialPaths", "campaignCount",
                          "campaigns", "elapsedMs", "warnings"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_TRUE(j["warnings"].is_array());
  const auto& first = j["campaigns"][0];
  // Each campaign object carries exactly 15 fields; adding or removing one changes what the
  // interface receives.
  EXPECT_EQ(first.size(), 15u);
  EXPECT_TRUE(first["missingMaps"].is_array());
  EXPECT_TRUE(first["missingRate"].is_number());
  // Index 2 is Camp A, after the two campaigns without scripts.
  EXPECT_EQ(j["campaigns"][2]["missingMaps"], nlohmann::json::array({"c2"}));
  EXPECT_EQ(j["campaigns"][2]["ownerVpks"], nlohmann::json::array({"camp.vpk"}));
}

TEST(MyMapsDetect, MissingContentThresholds) {
  struct Case {
    int referenced, provided;
    int missingRefs;
    bool missing;
  };
  // Missing needs at least 5 references nothing provides and at least 3 % of them.
  const std::vector<Case> cases = {
      {4, 0, 4, false}, {5, 0, 5, true}, {200, 195, 5, false}, {200, 194, 6, true},
      {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.referenced << " referenced, " << c.provided << " provided");
    Game g;
    auto mats = materialNames("custom", c.referenced);
    g.addon("map.vpk", {{"maps/m1.bsp", mapNaming(mats)}});
    std::unordered_map<std::string, std::string> pack;
    // Provided references come from a second package holding exactly those material files.
    for (int i = 0; i < c.provided; ++i) pack["materials/" + mats[i] + ".vmt"] = "vmt";
    // With nothing provided no second package is written, so the map package is the only one.
    if (!pack.empty()) g.addon("pack.vpk", pack);
    auto r = DetectMyMaps(g.exe());
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->Campaigns.size(), 1u);
    const MyCampaignItem& item = r->Campaigns[0];
    EXPECT_EQ(item.RefCount, c.referenced);
    EXPECT_EQ(item.RequiredRefs, c.referenced);
    EXPECT_EQ(item.MissingRefs, c.missingRefs);
    // The rate is missing over referenced, and 0 when nothing is referenced, avoiding a division
    // by zero.
    EXPECT_DOUBLE_EQ(item.MissingRate, c.referenced ? double(c.missingRefs) / c.referenced : 0.0);
    EXPECT_EQ(item.Missing, c.missing);
  }
}

TEST(MyMapsDetect, ProviderThreshold) {
  // A texture pack of 1,000 entries holding 20 of a campaign's references (2 %) is
  // optional; holding 30 (3 %) it is required.
  for (const auto& [held, required] : std::vector<std::pair<int, bool>>{{20, false}, {30, true}}) {
    SCOPED_TRACE(held);
    Game g;
    auto mats = materialNames("camp", 40);
    g.addon("camp.vpk", {{"missions/c.txt", missionText("c", "C", {"c1"})},
                         {"maps/c1.bsp", mapNaming(mats)}});
    std::unordered_map<std::string, std::string> pack;
    for (int i = 0; i < held; ++i) pack["materials/" + mats[i] + ".vmt"] = "v";
    // Pads texpack.vpk to exactly 1,000 entries, so 20 held gives 2 % and 30 gives 3 %.
    for (int i = held; i < 1000; ++i) pack["materials/other/t" + std::to_string(i) + ".vmt"] = "v";
    g.addon("texpack.vpk", pack);
    // Holding 1 of its 2 entries (50 %), small.vpk is required in both cases.
    g.addon("small.vpk", {{"materials/" + mats[39] + ".vmt", "v"}, {"a.txt", "a"}});  // 1 of 2

    auto r = DetectMyMaps(g.exe());
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->Campaigns.size(), 1u);
    const MyCampaignItem& item = r->Campaigns[0];
    EXPECT_EQ(item.RequiredRefs, 40);
    // E.g. held 20 gives 40 - 20 - 1 = 19: references in an optional package still count as
    // provided.
    EXPECT_EQ(item.MissingRefs, 40 - held - 1);
    if (required) {
      EXPECT_EQ(item.RequiredVPKs, (Strings{"camp.vpk", "small.vpk", "texpack.vpk"}));
      // OptionalCnt counts providing packages that stayed under the threshold and so were left out
      // of RequiredVPKs.
      EXPECT_EQ(item.OptionalCnt, 0);
    } else {
      EXPECT_EQ(item.RequiredVPKs, (Strings{"camp.vpk", "small.vpk"}));
      EXPECT_EQ(item.OptionalCnt, 1);
    }
  }
}

TEST(MyMapsDetect, OfficialAndEmbeddedContentIsNeverRequired) {
  Game g;
  // Official content: loose files, the main package, a DLC package; "addons" beside the
  // content folders is not official even when it holds a "_dir.vpk".
  g.file("left4dead2/materials/official/loose.vmt", "v");
  // Stored with upper-case letters and referenced in lower case by the map, so official paths
  // match without regard to case.
  g.file("left4dead2/sound/Music/Theme.WAV", "w");
  g.file("left4dead2/pak01_dir.vpk", *vpk::BuildVPK({{"materials/official/packed.vmt", "v"},
                                                {"models/official/crate.mdl", "m"}}));
  g.file("left4dead2_dlc1/pak01_dir.vpk", *vpk::BuildVPK({{"materials/dlc/wall.vmt", "v"}}));
  // An "addons" folder at the root is not a content folder, so custom/x stays unprovided.
  g.file("addons/fake_dir.vpk", *vpk::BuildVPK({{"materials/custom/x.vmt", "v"}}));
  // Only the unreadable "_dir.vpk" warns; pak01_000.vpk, a data volume, adds neither paths nor a
  // warning.
  g.file("left4dead2_dlc2/broken_dir.vpk", "not a package");
  g.file("left4dead2_dlc2/pak01_000.vpk", "data volume, not a directory");

  // Six texture names plus the model and the sound in the entity text give the 8 references
  // counted below; materials/own/embedded.vmt is the map's own embedded file.
  g.addon("camp.vpk",
          {{"maps/m1.bsp", mapNaming({"official/loose", "official/packed", "dlc/wall", "own/embedded",
                                      "custom/x", "custom/y"},
                                     {"materials/own/embedded.vmt"},
                                     "\"model\" \"official/crate\"\n\"message\" \"sound/music/theme.wav\"")}});
  auto r = DetectMyMaps(g.exe());
  ASSERT_TRUE(r) << r.error().message;
  // Two loose files, two entries of the main package and one of the DLC package; the root addons
  // package adds nothing.
  EXPECT_EQ(r->OfficialPaths, 2 + 2 + 1);
  EXPECT_EQ(r->Warnings, (Strings{"官方包 broken_dir.vpk 解析失败：不是有效的 VPK 文件"}));
  ASSERT_EQ(r->Campaigns.size(), 1u);
  const MyCampaignItem& item = r->Campaigns[0];
  EXPECT_EQ(item.RefCount, 8);
  // Official files and the map's embedded file are removed from what must be provided, leaving
  // only custom/x and custom/y.
  EXPECT_EQ(item.RequiredRefs, 2);  // custom/x and custom/y
  EXPECT_EQ(item.MissingRefs, 2);
  // Both required references are missing, yet 2 is under the five-reference minimum.
  EXPECT_FALSE(item.Missing);
}

TEST(MyMapsDetect, OfficialCampaigns) {
  Game g;
  // credits.txt and a script without keys produce no campaign, as the four titles below show.
  g.file("left4dead2/pak01_dir.vpk",
         *vpk::BuildVPK({{"missions/campaign1.txt", missionText("L4D2C1", "#Dead_Center", {"c1m1_hotel", "c1m2_streets"})},
                    {"missions/campaign10.txt", missionText("L4D2C10", "#Death_Toll", {"c10m1_caves"})},
                    {"missions/campaign2.txt", missionText("L4D2C2", "#Old_Title", {"c2m1_highway"})},
                    {"missions/credits.txt", missionText("credits", "Credits", {"credits"})},
                    {"missions/campaign4.txt", "no keys here"}}));
  g.file("update/pak01_dir.vpk",
         *vpk::BuildVPK({{"missions/campaign2.txt", missionText("L4D2C2", "#Dark_Carnival", {"c2m1_highway"})},
                    {"missions/campaign3.txt", missionText("L4D2C3", "#Swamp_Fever", {"c3m1_plankcountry"})}}));
  // Chapters are found as loose maps in any content folder, including DLC and update, matched
  // without regard to case; the .nav file is not a map.
  g.file("left4dead2/maps/c1m1_hotel.bsp", "x");
  g.file("left4dead2/maps/c1m1_hotel.nav", "x");
  g.file("left4dead2_dlc1/maps/C2M1_Highway.BSP", "x");
  g.file("update/maps/c10m1_caves.bsp", "x");

  auto r = DetectMyMaps(g.exe());
  ASSERT_TRUE(r) << r.error().message;
  // Official packages and loose files are not counted among add-on packages.
  EXPECT_EQ(r->TotalVPKs, 0);
  Strings titles;
  for (const MyCampaignItem& c : r->Campaigns) titles.push_back(c.DisplayTitle);
  // Campaign number order; update's campaign2 replaces the base one in its place.
  EXPECT_EQ(titles, (Strings{"#Dead_Center", "#Dark_Carnival", "#Death_Toll", "#Swamp_Fever"}));
  const MyCampaignItem& c1 = r->Campaigns[0];
  EXPECT_TRUE(c1.Official);
  EXPECT_EQ(c1.Identifier, "L4D2C1");
  // For official campaigns ScriptPkg names the content folder holding the script.
  EXPECT_EQ(c1.ScriptPkg, "left4dead2");
  EXPECT_EQ(c1.ScriptPath, "missions/campaign1.txt");
  EXPECT_EQ(c1.Chapters, (Strings{"c1m1_hotel"}));
  EXPECT_EQ(c1.MissingMaps, (Strings{"c1m2_streets"}));
  EXPECT_EQ(r->Campaigns[1].ScriptPkg, "update");
  EXPECT_EQ(r->Campaigns[1].Chapters, (Strings{"c2m1_highway"}));
  EXPECT_EQ(r->Campaigns[2].Chapters, (Strings{"c10m1_caves"}));
  EXPECT_EQ(r->Campaigns[3].MissingMaps, (Strings{"c3m1_plankcountry"}));
  // An official campaign requires no package, even when its maps are missing.
  EXPECT_EQ(r->Campaigns[3].RequiredVPKs, Strings{});
}

TEST(MyMapsDetect, FailuresAndWarnings) {
  {
    // An empty path is refused before any folder is touched.
    auto r = DetectMyMaps("");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "游戏路径未设置，请先在启动页→菜单→本地路径中配置");
  }
  {
    TempDir tmp;
    tmp.write("game/left4dead2.exe", "MZ");
    // A missing addons folder fails the whole scan; the message carries the system error text and
    // the expected path.
    auto r = DetectMyMaps((tmp.path() / "game/left4dead2.exe").string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "无法读取 addons 目录：No such file or directory（路径：" +
                  (tmp.path() / "game/left4dead2/addons").string() + "）");
  }

  Game g;
  g.file("left4dead2/addons/bad.vpk", "junk that is no package");
  g.file("left4dead2/addons/readme.txt", "not a package");
  // Neither this file nor the folder named folder.vpk is counted: TotalVPKs 2 is bad.vpk and
  // Maps.VPK only.
  g.file("left4dead2/addons/cover.vpk.jpg", "picture");
  fs::create_directories(g.root() / "left4dead2/addons/folder.vpk");
  std::string shortMap = mapNaming({}).substr(0, 100);
  std::string lzma = "LZMA" + mapNaming({}).substr(4);
  std::string notBSP = "IBSP" + mapNaming({}).substr(4);
  std::vector<Lump> lumps{{kLumpEntities, worldspawn(), kLZMAMark}};
  for (Lump& l : textureLumps({"brick/a"})) lumps.push_back(l);
  g.addon("Maps.VPK", {{"maps/short.bsp", shortMap},
                       {"maps/lz.bsp", lzma},
                       {"maps/q3.bsp", notBSP},
                       {"maps/packed.bsp", makeBSP(lumps)},
                       {"maps/ok.bsp", mapNaming({"brick/b"})}});
  auto r = DetectMyMaps(g.exe());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->TotalVPKs, 2);
  EXPECT_EQ(r->Warnings, (Strings{
                             "bad.vpk：解析失败（不是有效的 VPK 文件）",
                             "maps/lz.bsp：BSP 为整体 LZMA 压缩，暂不支持",
                             "maps/packed.bsp：lump 0 为 LZMA 压缩，已跳过",
                             "maps/q3.bsp：不是 BSP 文件（ident=\"IBSP\"）",
                             "maps/short.bsp：BSP 头部长度不足（100 字节，至少需要 1036）",
                         }));
  ASSERT_EQ(r->Campaigns.size(), 1u);
  const MyCampaignItem& item = r->Campaigns[0];
  EXPECT_EQ(item.DisplayTitle, "Maps.VPK");  // only a lower-case ".vpk" is taken off
  // Maps that could not be read are still chapters of the package's campaign.
  EXPECT_EQ(item.Chapters, (Strings{"lz", "ok", "packed", "q3", "short"}));
  // The two references are brick/a from packed.bsp, whose entity lump was skipped, and brick/b
  // from ok.bsp.
  EXPECT_EQ(item.RefCount, 2);  // maps that could not be read contribute nothing
}

TEST(MyMapsDetect, ProgressCoversEveryPackageOnce) {
  Game g;
  // Names p100 to p144 share a length, so name order equals numeric order.
  for (int i = 0; i < 45; ++i)
    g.addon("p" + std::to_string(100 + i) + ".vpk", {{"maps/m" + std::to_string(i) + ".bsp", mapNaming({})}});
  // Sorting last, the unreadable package is number 46: it still reports progress.
  g.file("left4dead2/addons/zz_bad.vpk", "junk");
  // The lock keeps the sets consistent should the callback be invoked from more than one thread.
  std::mutex mu;
  std::multiset<int> currents;
  std::set<std::string> names;
  std::set<int> totals;
  auto r = DetectMyMaps(g.exe(), [&](int current, int total, const std::string& name) {
    std::lock_guard lock(mu);
    currents.insert(current);
    totals.insert(total);
    names.insert(name);
    // Progress numbers follow name order: current 1 is p100.vpk, current 45 p144.vpk.
    EXPECT_EQ(name, current == 46 ? "zz_bad.vpk" : "p" + std::to_string(99 + current) + ".vpk");
  });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(currents.size(), 46u);
  // The multiset count shows each number from 1 to 46 was reported exactly once.
  for (int i = 1; i <= 46; ++i) EXPECT_EQ(currents.count(i), 1u) << i;
  EXPECT_EQ(totals, std::set<int>{46});
  EXPECT_EQ(names.size(), 46u);
  EXPECT_EQ(r->Campaigns.size(), 45u);
}

TEST(MyMapsDetect, GameRootForOfficialPaths) {
  // An executable in a sub-folder of the install: the parent holding "left4dead2" is the
  // root, and its content folder's loose files count.
  TempDir tmp;
  tmp.write("install/left4dead2/materials/a.vmt", "v");
  tmp.write("install/bin/left4dead2.exe", "MZ");
  // The folder holding "left4dead2" is the root, whether the path given is that folder or a
  // sub-folder of it.
  EXPECT_EQ(officialGameRoot(tmp.path() / "install/bin"), tmp.path() / "install");
  EXPECT_EQ(officialGameRoot(tmp.path() / "install"), tmp.path() / "install");
  auto paths = collectOfficialPaths(tmp.path() / "install/bin");
  // Loose official files are keyed by their path relative to the content folder.
  EXPECT_EQ(paths.paths, (std::unordered_set<std::string>{"materials/a.vmt"}));
}

}  // namespace
}  // namespace quivlet::mymaps
