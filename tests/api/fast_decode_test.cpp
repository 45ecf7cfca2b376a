// The fast decoder of large answers against the general decoder: the same records for the
// same answers, and the same error texts for answers that do not decode.
#include "api/fast_decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/client.h"

namespace quivlet::api {
namespace {

std::string readFixture(const char* name) {
  std::ifstream in(std::string(QUIVLET_SOURCE_DIR) + "/tools/standin/data/" + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the general decoder alone makes of a GET answer: the record as JSON, or the error.
template <typename T>
std::string generalOutcome(const std::string& body) {
  try {
    return "ok " + json(json::parse(body).get<T>()).dump();
  } catch (const std::exception& e) {
    return "failed to parse response: " + util::json_error_text(e) + ", body: " + body.substr(0, 200);
  }
}

// What the client core makes of it (the fast decoder first).
template <typename T>
std::string clientOutcome(const std::string& body) {
  T target{};
  auto r = decodeBody(body, target, true);
  if (!r) return r.error().message;
  return "ok " + json(target).dump();
}

template <typename T>
bool fastAccepts(const std::string& body) {
  T target{};
  return fastDecode(body, target);
}

std::string publicAnswer(const std::string& list) {
  return R"({"success":true,"data":)" + list + "}";
}

TEST(FastDecode, FixturesDecodeToTheSameRecords) {
  // The stand-in service's lists, answered as the service answers them.
  const std::string publicList = publicAnswer(readFixture("public_servers.json"));
  ASSERT_GT(publicList.size(), 1000u);
  PublicServersRawResponse fast;
  ASSERT_TRUE(fastDecode(publicList, fast));
  auto general = json::parse(publicList).get<PublicServersRawResponse>();
  ASSERT_TRUE(fast.Data && general.Data);
  ASSERT_EQ(fast.Data->size(), general.Data->size());
  EXPECT_TRUE(fast.Success);
  for (size_t i = 0; i < general.Data->size(); ++i)
    ASSERT_EQ(json((*fast.Data)[i]).dump(), json((*general.Data)[i]).dump()) << "server " << i;

  json groups = json::parse(readFixture("groups.json"));
  ASSERT_FALSE(groups.empty());
  for (const json& g : groups) {
    const std::string body = json{{"success", true}, {"data", g}}.dump();
    GroupServersResponse fastGroup;
    ASSERT_TRUE(fastDecode(body, fastGroup)) << g["group_name"];
    auto generalGroup = json::parse(body).get<GroupServersResponse>();
    ASSERT_TRUE(fastGroup.Data.Servers && generalGroup.Data.Servers);
    EXPECT_FALSE(fastGroup.Data.Servers->empty());
    EXPECT_EQ(json(fastGroup).dump(), json(generalGroup).dump());
  }
}

TEST(FastDecode, LenientAndStrictFieldsAsTheGeneralDecoder) {
  struct Case {
    const char* label;
    std::string data;  // the "data" list of a public list answer
    bool fast;         // the fast decoder takes it (else the general one decides)
  } cases[] = {
      {"missing keys give zero values", R"([{"name":"a"},{}])", true},
      {"nulls give zero values", R"([{"name":null,"players_online":null,"online":null,)"
                                 R"("player_list":null,"keywords":null}])", true},
      {"null element is a zero record", R"([null,{"name":"b"}])", true},
      {"unknown keys of every kind are ignored",
       R"([{"extra":{"a":[1,{"b":null}],"c":"\u00e9"},"name":"x","more":[true,false,-1.5e3]}])",
       true},
      {"keys in another order", R"([{"bots":2,"name":"z","server_key":"k","vac":1}])", true},
      {"repeated key keeps the last value", R"([{"name":"first","name":"last"}])", true},
      {"escaped key", R"([{"na\u006de":"escaped"}])", true},
      {"fraction cut toward zero", R"([{"players_online":3.7,"ping":-2.9,"bots":1e2}])", true},
      {"integer beyond the signed range", R"([{"ping":18446744073709551615}])", true},
      {"duration of any kind", R"([{"player_list":[{"name":"p","duration":"12s"},)"
                               R"({"duration":[1,{"x":null}]},{"duration":7},{"duration":-3},)"
                               R"({"duration":2.5},{"duration":null},{},null]}])", true},
      {"texts with escapes", R"([{"name":"\"q\"\\\n\t\u0001\ud83d\ude00","map":"地图"}])", true},
      {"null data", "null", true},
      {"empty list", "[]", true},
      // Wrong types are errors of the general decoder: the fast one leaves them to it.
      {"number sent as text", R"([{"players_online":"3"}])", false},
      {"text sent as number", R"([{"name":5}])", false},
      {"bool sent as number", R"([{"online":1}])", false},
      {"bool sent as text", R"([{"online":"true"}])", false},
      {"list sent as object", R"([{"player_list":{}}])", false},
      {"data sent as object", R"({"name":"x"})", false},
      {"server sent as list", R"([[1]])", false},
      {"null player name", R"([{"player_list":[{"name":null,"score":"1"}]}])", false},
      {"minus zero duration", R"([{"player_list":[{"duration":-0.0}]}])", false},
      {"number too large for the records", R"([{"ping":1e300}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string body = publicAnswer(c.data);
    EXPECT_EQ(fastAccepts<PublicServersRawResponse>(body), c.fast);
    EXPECT_EQ(clientOutcome<PublicServersRawResponse>(body),
              generalOutcome<PublicServersRawResponse>(body));
  }
  // The same rules hold inside a group's answer.
  const std::string group =
      R"({"success":true,"data":{"group_name":"组","unknown":1,"group_buttons":null,)"
      R"("group_images":["a",null],"servers":[{"name":"s","players_max":"8"}]}})";
  EXPECT_FALSE(fastAccepts<GroupServersResponse>(group));
  EXPECT_EQ(clientOutcome<GroupServersResponse>(group), generalOutcome<GroupServersResponse>(group));
}

TEST(FastDecode, MalformedAndTruncatedAnswersKeepTheirErrorTexts) {
  EXPECT_EQ(clientOutcome<PublicServersRawResponse>(""),
            "failed to parse response: parse error at line 1, column 1: syntax error while parsing "
            "value - unexpected end of "
            "input; expected '[', '{', or a literal, body: ");
  const std::string valid = publicAnswer(
      R"([{"name":"a","player_list":[{"name":"p","score":1,"duration":2.5}]},{"map":"m"}])");
  std::vector<std::string> bodies = {
      "{",
      "null",
      "[]",
      "<html>502 Bad Gateway</html>",
      valid + " x",
      valid + "}",
      R"({"success":true,"data":[{"unknown":tru}]})",
      R"({"success":true,"data":[{"unknown":[1 2]}]})",
      R"({"success":true,"data":[{"unknown":01}]})",
      "{\"success\":true,\"data\":[{\"name\":\"a\nb\"}]}",
      "{\"success\":true,\"data\":[{\"name\":\"\xff\"}]}",
      R"({"success":true,"data":[{"name":"\ud800"}]})",
      R"({"success":true,"data":[{"name":"\x"}]})",
      R"({"success":true "data":[]})",
      R"({"success":true,"data":[],})",
  };
  // Every cut of a valid answer.
  for (size_t n = 0; n < valid.size(); ++n) bodies.push_back(valid.substr(0, n));
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(clientOutcome<PublicServersRawResponse>(body),
              generalOutcome<PublicServersRawResponse>(body));
    EXPECT_EQ(clientOutcome<GroupServersResponse>(body), generalOutcome<GroupServersResponse>(body));
  }
  // A long answer cut short reports its first 200 bytes.
  const std::string big = publicAnswer(readFixture("public_servers.json"));
  const std::string cut = big.substr(0, big.size() / 2);
  std::string text = clientOutcome<PublicServersRawResponse>(cut);
  EXPECT_EQ(text, generalOutcome<PublicServersRawResponse>(cut));
  EXPECT_TRUE(text.starts_with("failed to parse response: "));
  EXPECT_TRUE(text.ends_with(", body: " + cut.substr(0, 200)));
}

}  // namespace
}  // namespace quivlet::api
