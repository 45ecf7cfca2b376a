// The requests each endpoint sends: paths, escaping, optional query keys, bodies.
#include <gtest/gtest.h>

#include <mutex>

#include "api/servers_endpoints.h"
#include "net/loopback_server.h"

namespace quivlet::api {
namespace {

using quivlet::testing::LoopbackServer;

// What the loopback server last received: the request method, the target exactly as sent (path
// plus raw query), the Content-Type header and the body.
struct Seen {
  std::string method, target, type, body;
};

class Endpoints : public ::testing::Test {
 protected:
  // One handler serves GET, POST and DELETE on every path. The handlers are registered before
  // start() returns the base URL that the client is built on.
  void SetUp() override {
    // seen_ is written here and read through last(), with mu_ held on both sides. The test code
    // never touches seen_ directly.
    auto record = [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(mu_);
      seen_ = {q.method, q.target, q.get_header_value("Content-Type"), q.body};
      // answer_ is read when each request arrives, so a test can change it between calls.
      // GroupFavoriteBodies does this to give each call its own reply.
      r.set_content(answer_, "application/json");
    };
    srv_.server().Get(".*", record);
    srv_.server().Post(".*", record);
    srv_.server().Delete(".*", record);
    client_ = Client{.BaseURL = srv_.start(),
                     .transport = net::default_transport(),
                     .jar = std::make_shared<net::CookieJar>()};
  }
  // Returns a copy taken under the lock, so each EXPECT compares a settled snapshot of the last
  // request.
  Seen last() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  LoopbackServer srv_;
  Client client_;
  std::mutex mu_;
  Seen seen_;
  // A success envelope with null data. Every GET endpoint in PathsAndQueries must accept it, or
  // has_value() fails for that case.
  std::string answer_ = R"({"success":true,"data":null})";
};

// Every call must succeed and send a body-less GET whose raw target matches exactly. The cases pin
// the escaping: a space in a path segment becomes %20 and a slash inside a group name becomes %2F,
// so it stays one segment. Non-ASCII text becomes its UTF-8 bytes in percent form, and a colon in
// a query value becomes %3A. A space in a query value becomes "+". An empty filter and a false
// refresh leave their keys out, and when both are present filter comes before refresh.
TEST_F(Endpoints, PathsAndQueries) {
  struct Case {
    std::function<bool(const Client&)> call;
    const char* target;
  } cases[] = {
      {[](const Client& c) { return GetStatus(c).has_value(); }, "/wp-json/l4d2/v2/status"},
      {[](const Client& c) { return GetGroups(c).has_value(); }, "/wp-json/l4d2/v2/groups"},
      {[](const Client& c) { return GetGroupServers(c, "My Group/二").has_value(); },
       "/wp-json/l4d2/v2/groups/My%20Group%2F%E4%BA%8C/servers?include_players=1"},
      {[](const Client& c) { return GetGroupServerAddresses(c, "a b").has_value(); },
       "/wp-json/l4d2/v2/groups/a%20b/servers/addresses"},
      {[](const Client& c) { return GetPublicServers(c).has_value(); },
       "/wp-json/l4d2/v2/public-servers?include_players=1"},
      {[](const Client& c) { return GetPublicServerAddresses(c).has_value(); },
       "/wp-json/l4d2/v2/public-servers/addresses"},
      {[](const Client& c) { return GetServerDetail(c, "1.2.3.4:27015").has_value(); },
       "/wp-json/l4d2/v2/servers/detail?address=1.2.3.4%3A27015"},
      {[](const Client& c) { return GetTopStats(c).has_value(); }, "/wp-json/l4d2/v2/stats/top"},
      {[](const Client& c) { return GetPublicGroupPanel(c).has_value(); },
       "/wp-json/l4d2/v2/groups/public-panel"},
      {[](const Client& c) { return GetGroupFavorites(c).has_value(); },
       "/wp-json/l4d2/v1/groups/favorites"},
      {[](const Client& c) { return GetSteamFriends(c, "", false).has_value(); },
       "/wp-json/l4d2/v1/steam/friends"},
      {[](const Client& c) { return GetSteamFriends(c, "online", false).has_value(); },
       "/wp-json/l4d2/v1/steam/friends?filter=online"},
      {[](const Client& c) { return GetSteamFriends(c, "", true).has_value(); },
       "/wp-json/l4d2/v1/steam/friends?refresh=1"},
      {[](const Client& c) { return GetSteamFriends(c, "in game", true).has_value(); },
       "/wp-json/l4d2/v1/steam/friends?filter=in+game&refresh=1"},
      {[](const Client& c) { return GetSteamUser(c, "7656").has_value(); },
       "/wp-json/l4d2/v1/steam/user?steamid=7656"},
  };
  for (const auto& c : cases) {
    // The expected target is streamed into the failure message, so a failing case names itself.
    EXPECT_TRUE(c.call(client_)) << c.target;
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().target, c.target);
    EXPECT_TRUE(last().body.empty());
  }
}

TEST_F(Endpoints, GroupFavoriteBodies) {
  answer_ = R"({"success":true,"data":{"removed":true,"favorite_count":4}})";
  auto removed = RemoveGroupFavorite(client_, "组 <1>");
  ASSERT_TRUE(removed);
  EXPECT_EQ(last().method, "DELETE");
  EXPECT_EQ(last().target, "/wp-json/l4d2/v1/groups/favorites");
  EXPECT_EQ(last().type, "application/json");
  EXPECT_EQ(last().body, R"({"group_name":"组 \u003c1\u003e"})");
  // dump() writes object keys in sorted order, so the expected text lists data before success and
  // favorite_count before removed.
  EXPECT_EQ(json(*removed).dump(),
            R"({"data":{"favorite_count":4,"removed":true},"success":true})");

  answer_ = R"({"success":true,"data":{"added":true,"favorite_count":5}})";
  ASSERT_TRUE(AddGroupFavorite(client_, "g"));
  EXPECT_EQ(last().method, "POST");
  EXPECT_EQ(last().body, R"({"group_name":"g"})");
}

// The unknown "bogus" key is ignored. The counts, absent as own fields, come from the nested
// "players" object. For the current user, "roles" is not kept in the record and so is missing from
// its output.
TEST_F(Endpoints, AnswersAreDecodedIntoTheirRecords) {
  answer_ =
      R"({"success":true,"data":{"server_address":"a","players":{"online":3,"max":8},"bogus":1}})";
  auto d = GetServerDetail(client_, "a");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Data.PlayersOnline, 3);
  EXPECT_EQ(d->Data.PlayersMax, 8);
  answer_ = R"({"success":true,"data":["1.1.1.1:1","2.2.2.2:2"]})";
  auto a = GetPublicServerAddresses(client_);
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->Data);
  EXPECT_EQ(a->Data->size(), 2u);
  answer_ = R"({"name":"Alice","email":"a@x","avatar_url":"u","roles":["x"]})";
  auto me = GetCurrentUser(client_);
  ASSERT_TRUE(me);
  EXPECT_EQ(json(*me).dump(), R"({"avatar_url":"u","email":"a@x","name":"Alice"})");
}

}  // namespace
}  // namespace quivlet::api
