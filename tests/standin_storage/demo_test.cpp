// The stand-in as scripts/run.sh starts it for a first look: its status says "demo", and its
// sample game servers answer the program's own A2S engine on loopback with their records.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "a2s/engine.h"
#include "standin.h"

namespace quivlet {
namespace {

using json = nlohmann::json;

json status(const std::string& base) {
  // The port is whatever follows the last colon of the base URL. The host is always loopback.
  httplib::Client c("127.0.0.1", std::stoi(base.substr(base.rfind(':') + 1)));
  auto r = c.Get("/wp-json/l4d2/v2/status");
  EXPECT_TRUE(r && r->status == 200);
  // When the request fails, a test failure is already recorded and a null json is returned, so
  // callers' checks fail instead of throwing on parse.
  return r ? json::parse(r->body) : json();
}

json publicServers(const std::string& base) {
  httplib::Client c("127.0.0.1", std::stoi(base.substr(base.rfind(':') + 1)));
  // include_players=1 makes each record carry player_list, which the later test compares with live
  // player answers. Only the "data" member is returned.
  auto r = c.Get("/wp-json/l4d2/v2/public-servers?include_players=1");
  EXPECT_TRUE(r && r->status == 200);
  return r ? json::parse(r->body)["data"] : json();
}

TEST(StandinDemo, StatusSaysDemoOnlyInDemoMode) {
  for (bool demo : {false, true}) {
    standin::Standin s(standin::defaultDataDir());
    s.setDemo(demo);
    std::string base = s.start();
    ASSERT_FALSE(base.empty());
    json data = status(base)["data"];
    EXPECT_EQ(data.contains("demo"), demo) << data.dump();
    if (demo) EXPECT_EQ(data["demo"], true);
    EXPECT_TRUE(data["last_cron_run"].is_string());
  }
}

TEST(StandinDemo, SampleGameServersAnswerLiveQueries) {
  standin::Standin s(standin::defaultDataDir());
  // The sample game servers are started before the HTTP side, and the three addresses they return
  // are what the public list must contain.
  std::vector<std::string> addresses = s.startGameServers(3);
  ASSERT_EQ(addresses.size(), 3u);
  std::string base = s.start();
  ASSERT_FALSE(base.empty());

  // The public list names the sample servers in place of the first online records.
  json list = publicServers(base);
  ASSERT_TRUE(list.is_array()) << list.dump().substr(0, 200);
  std::vector<json> named;
  // Matches records by exact address. Each address must appear once, so the number of matches
  // equals the number of servers.
  for (const json& server : list)
    for (const std::string& a : addresses)
      if (server["server_address"] == a) named.push_back(server);
  ASSERT_EQ(named.size(), addresses.size());

  a2s::Engine engine;
  for (const json& record : named) {
    std::string address = record["server_address"];
    ASSERT_TRUE(address.starts_with("127.0.0.1:")) << address;
    // A live A2S info query over loopback must agree field by field with the record the HTTP list
    // gave.
    a2s::ServerQueryResult r = engine.query(address);
    ASSERT_TRUE(r.Online) << address;
    EXPECT_EQ(r.Name, record["name"]);
    EXPECT_EQ(r.Map, record["map"]);
    EXPECT_EQ(r.PlayersMax, record["players_max"]);
    EXPECT_EQ(r.PlayersOnline, record["players_online"]);
    std::vector<a2s::A2SPlayer> players = engine.query_players(address);
    ASSERT_EQ(players.size(), record["player_list"].size()) << address;
    // Player names are compared by position, so the answer must list players in the record's
    // order.
    for (size_t i = 0; i < players.size(); ++i) EXPECT_EQ(players[i].Name, record["player_list"][i]["name"]);
  }
}

}  // namespace
}  // namespace quivlet
