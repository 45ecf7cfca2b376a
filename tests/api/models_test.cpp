/*
 * Checks the answer records and their helpers. Lenient string lists turn any scalar or nested
 * value into text. A server's detail fills zero or absent counts from its nested "players" object.
 * Records written back out keep zero values, write null lists as null and omit certain empty keys.
 * Fields of the wrong type throw json::exception, and marshal escapes markup characters. The
 * streamed writer JsonOut must produce the same bytes as dumping the record's JSON tree, including
 * for text that is not UTF-8.
 */
#include "api/models.h"

#include <gtest/gtest.h>

#include "api/lenient.h"
#include "api/maps_models.h"
#include "api/workshop_models.h"

namespace quivlet::api {
namespace {

TEST(Lenient, StringArrayConversions) {
  StringArray a = json::parse(R"([1, "2", 3.0, true, null])").get<StringArray>();
  EXPECT_EQ(a.values, (std::vector<std::string>{"1", "2", "3", "true", "<nil>"}));
  struct Case {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {
      {"null", {}},
      {"[]", {}},
      {"[12, 7.6, 2.5, -0.4, false]", {"12", "8", "2", "-0", "false"}},
      {R"([{"b":1,"a":"x"}, [1, "y"]])", {"map[a:x b:1]", "[1 y]"}},
      {"[1e21]", {"1000000000000000000000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(json::parse(c.in).get<StringArray>().values, c.out) << c.in;
  EXPECT_THROW(json::parse(R"({"a":1})").get<StringArray>(), json::exception);
  EXPECT_THROW(json::parse(R"("12")").get<StringArray>(), json::exception);
  // Strings and numbers are both kept as text, and null gives an empty list.
  EXPECT_EQ(jsonStringOrNumberArray(json::parse(R"([3, "x"])")),
            (std::vector<std::string>{"3", "x"}));
  EXPECT_TRUE(jsonStringOrNumberArray(json(nullptr)).empty());
}

// The "players" object fills a count only when the own count is 0 or absent. Own 0 with players
// online 5 gives 5, while own 3 beats players 5. Max stays 0 when neither source has one. The
// nested object is never written back out.
TEST(Models, ServerDetailPlayersFallback) {
  struct Case {
    const char* in;
    int64_t online, max;
  } cases[] = {
      {R"({"players_online":0,"players":{"online":5}})", 5, 0},
      {R"({"players_online":3,"players":{"online":5,"max":9}})", 3, 9},
      {R"({"players":{"online":3,"max":8}})", 3, 8},
      {R"({"players_online":2,"players_max":4})", 2, 4},
      {R"({"players_online":2,"players":null})", 2, 0},
  };
  for (const auto& c : cases) {
    auto d = json::parse(c.in).get<ServerDetail>();
    EXPECT_EQ(d.PlayersOnline, c.online) << c.in;
    EXPECT_EQ(d.PlayersMax, c.max) << c.in;
    EXPECT_FALSE(json(d).contains("players")) << c.in;
  }
}

// The unknown key is dropped and the empty keywords omitted. Null player_list stays null, null
// online becomes false, and absent counts become 0. That leaves 16 keys.
TEST(Models, ZeroValuesNullListsAndOmittedKeys) {
  auto s = json::parse(R"({"name":"srv","unknown":1,"keywords":"","player_list":null,
                            "online":null})")
               .get<ServerBasic>();
  json out = s;
  EXPECT_FALSE(out.contains("unknown"));
  EXPECT_FALSE(out.contains("keywords"));
  EXPECT_TRUE(out["player_list"].is_null());
  EXPECT_EQ(out["online"], false);
  EXPECT_EQ(out["players_online"], 0);
  EXPECT_EQ(out.size(), 16u);
  s.Keywords = "coop";
  // Duration is held as raw JSON, so a number (12.5) and a null both pass through to the output
  // unchanged.
  s.PlayerList = std::vector<PlayerInfo>{{"p", 3, json(12.5)}, {"q", 0, json()}};
  out = s;
  EXPECT_EQ(out["keywords"], "coop");
  EXPECT_EQ(out["player_list"][0]["duration"], 12.5);
  EXPECT_TRUE(out["player_list"][1]["duration"].is_null());

  GroupFavOpData op;
  // A zero GroupFavOpData writes only favorite_count.
  EXPECT_EQ(json(op).dump(), R"({"favorite_count":0})");
  SteamUserData u = json::object().get<SteamUserData>();
  // An empty object still yields a nested user with an empty steamid, and null recent_games.
  EXPECT_EQ(json(u)["user"]["steamid"], "");
  EXPECT_TRUE(json(u)["recent_games"].is_null());
  GroupsResponse g = json::parse(R"({"success":true})").get<GroupsResponse>();
  // A missing data key is written back as null rather than omitted.
  EXPECT_TRUE(json(g)["data"].is_null());
}

// Each of these throws json::exception: a number for text, text for a bool, an object for a list,
// text for a count, and a list where a record is expected.
TEST(Models, WrongShapesFail) {
  for (const char* bad : {R"({"name":5})", R"({"online":"yes"})", R"({"player_list":{}})",
                          R"({"players_online":"3"})", "[]"}) {
    EXPECT_THROW(json::parse(bad).get<ServerBasic>(), json::exception) << bad;
  }
}

TEST(Models, MarshalEscapesMarkup) {
  EXPECT_EQ(util::marshal(json{{"t", "<a href=\"x\">&\u2028"}}),
            R"({"t":"\u003ca href=\"x\"\u003e\u0026\u2028"})");
}

}  // namespace
}  // namespace quivlet::api

namespace quivlet::api {
namespace {

// Large answers are written to the interface by JsonOut; every record must come out as the
// bytes of its JSON tree, whatever the answer held (zero values, nulls, omitted keys,
// numbers, other scripts, control characters, bytes that are not UTF-8).
template <typename T>
std::string tree_of(const std::string& answer) {
  // The replace error handler substitutes invalid UTF-8 instead of throwing. The streamed output
  // must match this dump byte for byte.
  return json(json::parse(answer).get<T>()).dump(-1, ' ', false, json::error_handler_t::replace);
}
template <typename T>
std::string streamed_of(const std::string& answer) {
  // write_json appends to text through JsonOut. The result is compared with the tree dump of the
  // same parsed record.
  std::string text;
  util::JsonOut out(text);
  write_json(out, json::parse(answer).get<T>());
  return text;
}

TEST(Models, StreamedRecordsMatchTheirTrees) {
  struct Case {
    const char* what;
    std::string answer;
    std::string (*tree)(const std::string&);
    std::string (*streamed)(const std::string&);
  };
  // The server exercises quotes, newline, tab, a control character, non-ASCII text, an unknown key
  // and a player with a fractional duration.
  const std::string server =
      R"({"server_key":"k1","server_address":"1.2.3.4:27015","index":3,"online":true,)"
      R"("name":"服务器 \"一\"\n\t\u0001","map":"c1m1_hotel","players_online":4,"players_max":8,)"
      R"("ping":35,"game_desc":"L4D2","version":"2.2.2.0","server_type":"d","environment":"l",)"
      R"("vac":1,"bots":0,"keywords":"coop,versus","unknown":[1,2],)"
      R"("player_list":[{"name":"玩家","score":12,"duration":345.5}]})";
  const std::string bare = R"({"name":"b","keywords":"","player_list":null,"ping":null})";
  const std::vector<Case> cases = {
      {"public group servers", R"({"success":true,"data":{"group_name":"组","servers":[)" + server +
                                   "," + bare + R"(],"group_buttons":[{"text":"t","url":"u"}],)"
                                   R"("group_images":null}})",
       tree_of<GroupServersResponse>, streamed_of<GroupServersResponse>},
      {"empty envelope", R"({})", tree_of<GroupServersResponse>, streamed_of<GroupServersResponse>},
      {"null data", R"({"success":false,"data":null})", tree_of<GroupServersResponse>,
       streamed_of<GroupServersResponse>},
      {"one server", server, tree_of<ServerBasic>, streamed_of<ServerBasic>},
      {"zero server", "{}", tree_of<ServerBasic>, streamed_of<ServerBasic>},
      {"map list", R"({"success":true,"total":2,"data":[{"chinese_name":"死亡中心",)"
                   R"("display_name":"Dead Center","identifier":"c1","codes":"c1m1,c1m2",)"
                   R"("download_link":"","image_url":"https://img/x.jpg"},{}]})",
       tree_of<MapListResponse>, streamed_of<MapListResponse>},
      {"map list without data", R"({"success":true,"data":null})", tree_of<MapListResponse>,
       streamed_of<MapListResponse>},
      {"workshop query", R"({"items":[{"id":"123","title":"A\u2028B","favorited":7,)"
                         R"("subscriptions":12345678901,"score":0.8125,)"
                         R"("tags":[{"tag":"Campaigns"}],"creator":"765","creator_name":"x"},)"
                         R"({"id":"5","score":1,"tags":null}]})",
       tree_of<WorkshopQueryResponse>, streamed_of<WorkshopQueryResponse>},
      {"workshop query, no items", R"({"items":null})", tree_of<WorkshopQueryResponse>,
       streamed_of<WorkshopQueryResponse>},
  };
  // The case label names the mismatching record.
  for (const Case& c : cases) EXPECT_EQ(c.streamed(c.answer), c.tree(c.answer)) << c.what;
  // Written field by field, not through a tree.
  EXPECT_EQ(util::record_key_order<ServerBasic>().size(), 17u);
  EXPECT_EQ(util::record_key_order<GroupServersData>().size(), 12u);
  EXPECT_EQ(util::record_key_order<WorkshopListItem>().size(), 9u);

  // Text that is not UTF-8 (a server name as the game sent it) is replaced the same way.
  ServerBasic s;
  // Invalid and truncated byte sequences in two fields must be replaced exactly as the tree dump
  // replaces them.
  s.Name = "bad\xff\xe4\xb8name";
  s.Keywords = "k\x80";
  std::string text;
  util::JsonOut out(text);
  write_json(out, s);
  EXPECT_EQ(text, json(s).dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace
}  // namespace quivlet::api
