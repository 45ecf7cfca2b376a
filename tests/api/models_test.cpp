#include "api/models.h"

#include <gtest/gtest.h>

#include "api/lenient.h"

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
  EXPECT_EQ(jsonStringOrNumberArray(json::parse(R"([3, "x"])")),
            (std::vector<std::string>{"3", "x"}));
  EXPECT_TRUE(jsonStringOrNumberArray(json(nullptr)).empty());
}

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
  s.PlayerList = std::vector<PlayerInfo>{{"p", 3, json(12.5)}, {"q", 0, json()}};
  out = s;
  EXPECT_EQ(out["keywords"], "coop");
  EXPECT_EQ(out["player_list"][0]["duration"], 12.5);
  EXPECT_TRUE(out["player_list"][1]["duration"].is_null());

  GroupFavOpData op;
  EXPECT_EQ(json(op).dump(), R"({"favorite_count":0})");
  SteamUserData u = json::object().get<SteamUserData>();
  EXPECT_EQ(json(u)["user"]["steamid"], "");
  EXPECT_TRUE(json(u)["recent_games"].is_null());
  GroupsResponse g = json::parse(R"({"success":true})").get<GroupsResponse>();
  EXPECT_TRUE(json(g)["data"].is_null());
}

TEST(Models, WrongShapesFail) {
  for (const char* bad : {R"({"name":5})", R"({"online":"yes"})", R"({"player_list":{}})",
                          R"({"players_online":"3"})", "[]"}) {
    EXPECT_THROW(json::parse(bad).get<ServerBasic>(), json::exception) << bad;
  }
}

TEST(Models, MarshalEscapesMarkup) {
  EXPECT_EQ(marshal(json{{"t", "<a href=\"x\">&\u2028"}}),
            R"({"t":"\u003ca href=\"x\"\u003e\u0026\u2028"})");
}

}  // namespace
}  // namespace quivlet::api
