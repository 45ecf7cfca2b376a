/*
 * Tests the public-server list helpers: fuzzy matching with a span score, game-mode keys from
 * keyword strings, official map names, filtering, sorting, pagination and its JSON shape, and
 * decoding request parameters. A final test checks that processPublicServers gives exactly what
 * filter, then sort, then paginate give on a generated list. srv builds a ServerBasic from the
 * fields these helpers read. addresses reduces a result to its addresses so that order can be
 * compared.
 */
#include <gtest/gtest.h>

#include "servers/public_list.h"

namespace quivlet::servers {
namespace {

api::ServerBasic srv(std::string addr, std::string name, std::string map, int64_t players,
                     bool online = true, std::string keywords = "") {
  api::ServerBasic s;
  s.ServerAddress = std::move(addr);
  s.Name = std::move(name);
  s.Map = std::move(map);
  s.PlayersOnline = players;
  s.Online = online;
  s.Keywords = std::move(keywords);
  return s;
}

std::vector<std::string> addresses(const std::vector<api::ServerBasic>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.ServerAddress);
  return out;
}

// The query's characters are found in order, without case even for accented and non-Latin text.
// The span is last minus first matched index in characters, 0 for an empty query and -1 when a
// character is missing. Example: cm1 in c2m1_highway finds c at 0, m at 2 and 1 at 3, giving span
// 3.
TEST(MatchSpan, Table) {
  struct Case {
    const char* q;
    const char* text;
    int span;
  } cases[] = {
      {"c2m", "c2m1_highway", 2},
      {"cm1", "c2m1_highway", 3},
      {"", "anything", 0},
      {"x", "abc", -1},
      {"a", "bab", 0},
      {"ab", "a_b_ab", 2},  // greedy from the left
      {"HIGH", "c2m1_Highway", 3},
      {"死中", "死亡中心", 2},
      {"死亡中心x", "死亡中心", -1},
      {"ÉCOLE", "école", 4},
      {"abc", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(matchSpan(c.q, c.text), c.span) << c.q << " in " << c.text;
  auto s = srv("10.0.0.1:27015", "Zombie Land", "c2m1_highway", 1);
  // zl matches only the name Zombie Land, at indexes 0 and 7. 10.0 matches the address across
  // indexes 0 to 3.
  EXPECT_EQ(bestSpan("c2m", s), 2);
  EXPECT_EQ(bestSpan("zl", s), 7);
  EXPECT_EQ(bestSpan("10.0", s), 3);
  EXPECT_EQ(bestSpan("qq", s), -1);
}

// Judging by the rows, keywords are split on commas, trimmed and lowercased. teamversus and
// realismversus both give versus, and realism is chosen over coop when both appear. Mutation,
// scavenge, empty tags or a space inside a tag give unknown.
TEST(GameModeKey, Table) {
  struct Case {
    const char* keywords;
    const char* key;
  } cases[] = {
      {"", "unknown"},
      {"   ", "unknown"},
      {"coop,mutation", "coop"},
      {"mutation", "unknown"},
      {"mutations", "unknown"},
      {"TeamVersus, empty", "versus"},
      {" REALISMVERSUS ", "versus"},
      {"realism,coop", "realism"},
      {"survival", "survival"},
      {"scavenge,versus", "versus"},
      {"tags,,other", "unknown"},
      {"co op", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(getGameModeFilterKey(c.keywords), c.key) << c.keywords;
}

// Known map codes match in any case, but an extra suffix or an unknown campaign number fails.
// Display names, Chinese or English, must match exactly in case and spacing.
TEST(OfficialMaps, NamesAndCapitalisation) {
  for (const char* yes : {"c1m1_hotel", "C1M1_HOTEL", "c14m2_lighthouse", "死亡中心", "Dead Center",
                          "The Last Stand"})
    EXPECT_TRUE(isOfficialMap(yes)) << yes;
  for (const char* no : {"dead center", "DEAD CENTER", "c1m1_hotel2", "", "c15m1_x", "死亡中心 "})
    EXPECT_FALSE(isOfficialMap(no)) << no;
}

class Filters : public ::testing::Test {
 protected:
  std::vector<api::ServerBasic> list_ = {
      srv("a:1", "Alpha Coop", "c1m1_hotel", 4, true, "coop"),
      srv("b:1", "Bravo Versus", "custom_map", 0, true, "teamversus"),
      srv("c:1", "Charlie", "c2m1_highway", 3, false, "realism"),
      srv("d:1", "Delta", "my_campaign_1", 8, true, ""),
      srv("e:1", "Echo", "Dead Center", -1, true, "mutation"),
  };
  // The flags are passed in filterServers' order: online, empty, official map, third-party map,
  // then the mode list.
  std::vector<std::string> run(std::string_view q, bool on, bool empty, bool off, bool third,
                               std::vector<std::string> modes = {}) {
    return addresses(filterServers(list_, q, on, empty, off, third, modes));
  }
};

TEST_F(Filters, StateOriginModeAndSearch) {
  using V = std::vector<std::string>;
  EXPECT_EQ(run("", false, false, false, false), (V{"a:1", "b:1", "c:1", "d:1", "e:1"}));
  // Turning every flag on gives the full list again, since each pair of flags between them covers
  // every server here.
  EXPECT_EQ(run("", true, true, true, true), run("", false, false, false, false));
  EXPECT_EQ(run("", true, false, false, false), (V{"a:1", "d:1", "e:1"}));  // -1 players is "not 0"
  // e:1, with -1 players, passes both the online and the empty filter.
  EXPECT_EQ(run("", false, true, false, false), (V{"b:1", "c:1", "e:1"}));
  EXPECT_EQ(run("", false, false, true, false), (V{"a:1", "c:1", "e:1"}));
  EXPECT_EQ(run("", false, false, false, true), (V{"b:1", "d:1"}));
  // Mode names are trimmed and lowercased before comparing with each server's key.
  EXPECT_EQ(run("", false, false, false, false, {" Versus "}), (V{"b:1"}));
  // d:1 (no keywords) and e:1 (mutation) both have the key unknown.
  EXPECT_EQ(run("", false, false, false, false, {"unknown", "coop"}), (V{"a:1", "d:1", "e:1"}));
  // The query is trimmed and matched without case against the map name.
  EXPECT_EQ(run("  HOTEL ", false, false, false, false), (V{"a:1"}));
  EXPECT_EQ(run("c:", false, false, false, false), (V{"c:1"}));  // by address
  EXPECT_EQ(run("ca", true, false, false, false), (V{"d:1"}));   // my_campaign
}

TEST(SortServers, PlayersThenSpanStable) {
  std::vector<api::ServerBasic> list = {
      srv("1", "x", "c__2m", 5),   srv("2", "c2m", "zzz", 5), srv("3", "x", "cm1", 9),
      srv("4", "nomatch", "q", 5), srv("5", "c22m", "q", 1),
  };
  auto sorted = list;
  // Players come first, descending; among the three with 5 players a smaller span wins, so 2 (span
  // 2) precedes 1 (span 4), which precedes 4 (no match).
  sortServers(sorted, "players_desc", "c2m");
  EXPECT_EQ(addresses(sorted), (std::vector<std::string>{"3", "2", "1", "4", "5"}));
  sorted = list;
  // With an empty query the tied servers keep input order, so 1, 2 and 4 stay as given.
  sortServers(sorted, "players_asc", "");
  EXPECT_EQ(addresses(sorted), (std::vector<std::string>{"5", "1", "2", "4", "3"}));
  sorted = list;
  sortServers(sorted, "whatever", "c2m");
  // spans: 1→4, 2→2, 3→-1 (none), 4→-1, 5→3; -1 counts as 2^30 and sorts last
  EXPECT_EQ(addresses(sorted), (std::vector<std::string>{"2", "5", "1", "3", "4"}));
  sorted = list;
  // An unknown sort and a blank query leave the list untouched.
  sortServers(sorted, "", "  ");
  EXPECT_EQ(addresses(sorted), addresses(list));
  // "c2m" matches c2m1_highway with span 2, "cm1" with a wider span: it sorts after
  std::vector<api::ServerBasic> two = {srv("wide", "x", "c2m1_highway", 0),
                                       srv("tight", "x", "cm1", 0)};
  // tight's cm1 matches with span 2 and wide's c2m1_highway with span 3, so tight goes first.
  sortServers(two, "", "cm1");
  EXPECT_EQ(addresses(two), (std::vector<std::string>{"tight", "wide"}));
}

// The page is clamped into 1..TotalPages, a non-positive size becomes 50, and an empty list still
// has one page. Example: 10 items, page 9, size 4 gives 3 pages, page 3, starting at item 8 with 2
// servers.
TEST(Paginate, Table) {
  std::vector<api::ServerBasic> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(srv(std::to_string(i), "", "", 0));
  struct Case {
    size_t count;
    int64_t page, size;
    int64_t want_page, want_size, pages;
    size_t first, n;
  } cases[] = {
      {10, 1, 4, 1, 4, 3, 0, 4}, {10, 3, 4, 3, 4, 3, 8, 2},    {10, 9, 4, 3, 4, 3, 8, 2},
      {10, 0, 4, 1, 4, 3, 0, 4}, {10, -2, 0, 1, 50, 1, 0, 10}, {0, 5, 20, 1, 20, 1, 0, 0},
      {10, 2, 5, 2, 5, 2, 5, 5},
  };
  for (const auto& c : cases) {
    std::vector<api::ServerBasic> in(ten.begin(), ten.begin() + static_cast<long>(c.count));
    auto r = paginateServers(in, c.page, c.size);
    EXPECT_EQ(r.Page.Page, c.want_page) << c.page;
    EXPECT_EQ(r.Page.PageSize, c.want_size);
    EXPECT_EQ(r.Page.TotalPages, c.pages);
    EXPECT_EQ(r.Page.TotalCount, static_cast<int64_t>(c.count));
    ASSERT_EQ(r.Servers.size(), c.n);
    if (c.n) EXPECT_EQ(r.Servers[0].ServerAddress, std::to_string(c.first));
  }
  // The JSON form wraps the result in success and data, and an empty page serialises servers as
  // null rather than an empty array.
  nlohmann::json empty = paginateServers({}, 1, 10);
  EXPECT_TRUE(empty["data"]["servers"].is_null());
  EXPECT_EQ(empty["data"]["pagination"].dump(),
            R"({"page":1,"page_size":10,"total_count":0,"total_pages":1})");
  EXPECT_EQ(empty["success"], true);
}

TEST(Params, DecodeFromTheInterface) {
  // The interface sends camelCase names, and a null modes value decodes to an empty list.
  auto p = nlohmann::json::parse(R"({"page":2,"pageSize":30,"query":"q","sort":"players_desc",
    "showOnline":true,"showEmpty":false,"showOfficial":true,"showThird":false,"modes":["coop"]})")
               .get<PublicServersParams>();
  EXPECT_EQ(p.Page, 2);
  EXPECT_EQ(p.PageSize, 30);
  EXPECT_TRUE(p.ShowOnline && p.ShowOfficial && !p.ShowEmpty && !p.ShowThird);
  EXPECT_EQ(p.Modes, std::vector<std::string>{"coop"});
  auto d = nlohmann::json::parse(R"({"modes":null})").get<PublicServersParams>();
  EXPECT_TRUE(d.Modes.empty());
}

}  // namespace
}  // namespace quivlet::servers

namespace quivlet::servers {
namespace {

// The single-pass pipeline answers exactly what filter + sort + page answer, including
// servers that share an address and queries in other scripts.
TEST(ProcessPublicServers, SameAsTheStepByStepResult) {
  std::vector<api::ServerBasic> list;
  const char* names[] = {"Tank Rush", "夜猫子 战术", "ÉCOLE Zombie",
                         "tank",      "Night Owls",  "c1m fans"};
  const char* maps[] = {"c1m1_hotel", "Dead Center", "custom_tank", "死亡中心", "uf1_boulevard"};
  const char* kw[] = {"coop", "versus", "", "mutation", "TeamVersus,x", "realism"};
  for (int i = 0; i < 240; ++i) {
    api::ServerBasic s;
    s.ServerAddress = "10.0.0." + std::to_string(i % 150) + ":27015";  // duplicates past 150
    s.Name = std::string(names[i % 6]) + " " + std::to_string(i);
    s.Map = maps[(i * 7) % 5];
    s.Keywords = kw[(i * 5) % 6];
    // Every ninth server, starting with i=0, is offline.
    s.Online = i % 9 != 0;
    // Player counts cycle through 0 to 8, minus one when i is a multiple of 31. For i=0 that gives
    // -1, and for i=124 it gives (1612 % 9) - 1 = 0.
    s.PlayersOnline = (i * 13) % 9 - (i % 31 == 0 ? 1 : 0);
    list.push_back(s);
  }
  // The cases include a page past the end, a zero page size, searches in another script and with
  // accented case, and mode lists with padding and capitals.
  std::vector<PublicServersParams> cases = {
      {.Page = 1, .PageSize = 20},
      {.Page = 4, .PageSize = 15, .Query = "tank", .Sort = "players_desc"},
      {.Page = 2, .PageSize = 10, .Query = " 夜猫 ", .ShowOnline = true},
      {.Page = 99, .PageSize = 0, .Query = "école", .Sort = "players_asc", .ShowEmpty = true},
      {.Page = 1,
       .PageSize = 7,
       .Query = "10.0.0.1",
       .ShowOfficial = true,
       .Modes = {"versus", " COOP "}},
      {.Page = 3, .PageSize = 25, .Sort = "players_desc", .ShowThird = true, .Modes = {"unknown"}},
  };
  for (const auto& p : cases) {
    auto filtered = filterServers(list, p.Query, p.ShowOnline, p.ShowEmpty, p.ShowOfficial,
                                  p.ShowThird, p.Modes);
    sortServers(filtered, p.Sort, p.Query);
    // The reference result chains the three steps and converts through the same JSON form, so any
    // difference in order, page numbers or totals shows up.
    nlohmann::json expected = paginateServers(filtered, p.Page, p.PageSize);
    nlohmann::json got = processPublicServers(list, p);
    EXPECT_EQ(got, expected) << nlohmann::json(p).dump();
  }
}

}  // namespace
}  // namespace quivlet::servers
