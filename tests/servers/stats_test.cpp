/*
 * Exercises the statistics helpers with fixed tables. Map names are cleaned, and raw map rows are
 * filtered, merged under their cleaned name, sorted, optionally halved and cut to a limit, or
 * ranked against a previous period. Server rows are ranked, given their configured names and
 * filtered. The raw helper turns inline tuples into api::RawMapStat rows, so each case fits on one
 * line.
 */
#include "servers/stats.h"

#include <gtest/gtest.h>

namespace quivlet::servers {
namespace {

// The cases show that ASCII and full-width spaces are trimmed, the name is cut at the first square
// or 【】 bracket, and it is cut at a colon together with the digits just before it, so "a12b3:x"
// gives "a12b". Digits without a colon stay, and "[only]" leaves an empty name.
TEST(NormalizeMapName, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Dead Center 1: Hotel", "Dead Center"},
      {"  My Map [v1.2]", "My Map"},
      {"地图【v2】", "地图"},
      {"Map 12:30 x", "Map"},
      {"a12b3:x", "a12b"},
      {"c1m1_hotel", "c1m1_hotel"},
      {"[only]", ""},
      {"No Colon 1 2", "No Colon 1 2"},
      {"  spaced  ", "spaced"},
      {"Two [a] 3: b", "Two"},
      {"\u3000全角\u3000", "全角"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeMapName(c.in), c.out) << c.in;
}

std::vector<api::RawMapStat> raw(std::vector<std::tuple<std::string, std::string, int64_t>> rows) {
  std::vector<api::RawMapStat> out;
  for (auto& [v, d, n] : rows) out.push_back({v, d, n});
  return out;
}

TEST(MapStats, OfficialSkippedMergedHalvedAndLimited) {
  auto stats = raw({{"c1m1_hotel", "死亡中心", 100},  // official display name
                    {"c2m1_highway", "Custom", 90},   // official key
                    {"x_1", "Frozen [v2]", 10},
                    {"x_2", "Frozen 2: Ice", 15},  // merged under "Frozen"
                    {"r", "彩虹螺旋", 41},
                    {"t", "Tank挑战", 30},
                    {"e", "", 99},
                    {"y", "Yellow", 20}});
  // Of eight rows, the official display name, the official key and the empty display name are
  // dropped, and the two Frozen rows merge to 10 + 15 = 25, which leaves four. A limit of 0
  // returns all four.
  auto all = processMapStatsWithLimit(stats, 0, false);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (TopMapStat{"彩虹螺旋", 41, std::nullopt}));
  EXPECT_EQ(all[1].TotalCount, 30);
  EXPECT_EQ(all[2], (TopMapStat{"Frozen", 25, std::nullopt}));
  // With halving, Frozen still shows 25 while 彩虹螺旋 falls from 41 to 20, so Frozen now leads: the
  // order and the limit of 2 are applied after halving.
  auto halved = processMapStatsWithLimit(stats, 2, true);
  ASSERT_EQ(halved.size(), 2u);
  EXPECT_EQ(halved[0], (TopMapStat{"Frozen", 25, std::nullopt}));
  EXPECT_EQ(halved[1], (TopMapStat{"彩虹螺旋", 20, std::nullopt}));  // 41 / 2, remainder dropped
}

// The previous period ranks M0 to M24 as 1 to 25, but only its top 21 count. M4 goes from 5th to
// 2nd for +3, M0 from 1st to 3rd for -2 and M20 from 21st to 5th for +16. New and M21 (22nd) get
// no rank change.
TEST(MapStats, RankChanges) {
  std::vector<std::tuple<std::string, std::string, int64_t>> cur, prev;
  for (int i = 0; i < 25; ++i)
    prev.emplace_back("p" + std::to_string(i), "M" + std::to_string(i), 1000 - i);
  // current: M4 (prev position 5) is now 2nd; "New" is first; M21 was 22nd (outside prev top 21)
  cur = {
      {"n", "New", 500}, {"a", "M4", 400}, {"b", "M0", 300}, {"c", "M21", 200}, {"d", "M20", 100}};
  auto top = processMapStatsWithRankChange(raw(cur), raw(prev));
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0].RankChange, std::nullopt);
  EXPECT_EQ(top[1].RankChange, 3);
  EXPECT_EQ(top[2].RankChange, -2);
  EXPECT_EQ(top[3].RankChange, std::nullopt);
  EXPECT_EQ(top[4].RankChange, 21 - 5);
  // The JSON form uses snake_case keys and writes a missing rank change as null.
  nlohmann::json j = top[0];
  EXPECT_EQ(j.dump(), R"({"rank_change":null,"stat_value":"New","total_count":500})");

  std::vector<std::tuple<std::string, std::string, int64_t>> many;
  for (int i = 0; i < 30; ++i) many.emplace_back("k", "Map" + std::to_string(i), 100 - i);
  EXPECT_EQ(processMapStatsWithRankChange(raw(many), {}).size(), 21u);
}

TEST(ServerStats, AllowedNamesAndTopTen) {
  std::vector<api::RawServerStat> stats;
  for (int i = 0; i < 14; ++i) stats.push_back({"s" + std::to_string(i), i * 10});
  std::unordered_map<std::string, std::string> names = {{"s13", "Thirteen"}, {"s12", ""}};
  // With no allowed set, the ten largest counts are kept, s13 down to s4, and s12's empty name
  // falls back to its address.
  auto top = processServerStats(stats, names, nullptr);
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0], (TopServerStat{"s13", "Thirteen", 130, false}));
  EXPECT_EQ(top[1].ServerName, "s12");  // empty name: the address
  EXPECT_EQ(top[9].ServerAddress, "s4");
  std::unordered_set<std::string> allowed = {"s1", "s2", "nope"};
  // "nope" has no stats, so only s1 and s2 remain, largest count first.
  auto only = processServerStats(stats, names, &allowed);
  ASSERT_EQ(only.size(), 2u);
  EXPECT_EQ(only[0].ServerAddress, "s2");
}

}  // namespace
}  // namespace quivlet::servers
