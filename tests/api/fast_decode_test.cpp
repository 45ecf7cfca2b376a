// The fast decoder of large answers against the general decoder: the same records for the
// same answers, and the same error texts for answers that do not decode.
#include "api/fast_decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/client.h"
#include "api/maps_models.h"
#include "api/workshop_models.h"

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
  // The reference outcome is either "ok " plus the record dumped as JSON, or the error text. The
  // client core must produce this exact text for every body, valid or not.
  try {
    return "ok " + json(json::parse(body).get<T>()).dump();
  } catch (const std::exception& e) {
    // substr(0, 200) keeps the whole body when it is shorter. An empty body therefore ends the
    // text with ", body: " and nothing after it.
    return "failed to parse response: " + util::json_error_text(e) + ", body: " + body.substr(0, 200);
  }
}

// What the client core makes of it (the fast decoder first).
template <typename T>
std::string clientOutcome(const std::string& body) {
  // Value-initialised, so any field the decoders leave untouched stays zero. That keeps "ok" dumps
  // comparable with the general decoder's record.
  T target{};
  // The result's error message is compared verbatim with generalOutcome. When the fast path
  // declines, the general path must still yield the same record or the same text.
  auto r = decodeBody(body, target, true);
  if (!r) return r.error().message;
  return "ok " + json(target).dump();
}

template <typename T>
bool fastAccepts(const std::string& body) {
  // Reports only whether fastDecode took the body. There is no fallback here, so false means the
  // body was left to the general decoder.
  T target{};
  return fastDecode(body, target);
}

// The list is spliced in as raw text, not validated. The same helper therefore builds envelopes
// whose data is null, an object or malformed JSON.
std::string publicAnswer(const std::string& list) {
  return R"({"success":true,"data":)" + list + "}";
}

// A record the fast decoder takes, with a valid answer for it.
struct Decoded {
  // Label used in SCOPED_TRACE and failure messages.
  const char* name;
  // Instantiation of fastAccepts for this record type.
  bool (*fast)(const std::string&);
  // Instantiation of clientOutcome for this record type.
  std::string (*client)(const std::string&);
  // Instantiation of generalOutcome for this record type.
  std::string (*general)(const std::string&);
  // A valid answer the fast decoder must take. Each of its prefixes is also fed in as a truncated
  // body.
  std::string sample;
};
// Binds the three templates for T into plain function pointers, so one table can drive every
// record type without templates at the call sites.
template <typename T>
Decoded decoded(const char* name, std::string sample) {
  return {name, &fastAccepts<T>, &clientOutcome<T>, &generalOutcome<T>, std::move(sample)};
}

// Every sample is kept short because MalformedAndTruncatedAnswersKeepTheirErrorTexts checks each
// of its prefixes against each record type.
const Decoded kPublicList = decoded<PublicServersRawResponse>(
    "public list",
    publicAnswer(R"([{"name":"a","player_list":[{"name":"p","score":1,"duration":2.5}]},)"
                 R"({"map":"m"}])"));
const Decoded kGroup = decoded<GroupServersResponse>(
    "group servers", R"({"success":true,"data":{"group_name":"g","group_buttons":[{"text":"t"}],)"
                     R"("group_images":["i"],"servers":[{"name":"s","bots":1}]}})");
const Decoded kDetail = decoded<ServerDetailResponse>(
    "server detail", R"({"success":true,"data":{"name":"d","players_online":0,)"
                     R"("player_list":[{"name":"p"}],"players":{"online":3,"max":8}}})");
const Decoded kMaps = decoded<MapListResponse>(
    "map list", R"({"success":true,"data":[{"identifier":"m","codes":"c1,c2"}],"total":1})");
const Decoded kWorkshopQuery = decoded<WorkshopQueryResponse>(
    "workshop query", R"({"items":[{"id":"1","score":0.75,"tags":[{"tag":"Maps"}],"favorited":2}]})");
const Decoded kWorkshopItems = decoded<WorkshopItemsResponse>(
    "workshop items", R"({"items":[{"id":"1","file_url":null},{"id":"2","file_url":"u"}],)"
                      R"("total_count":2,"page":1,"per_page":20})");
const Decoded kUserFiles = decoded<WorkshopUserFilesResponse>(
    "workshop user files", R"({"items":[{"id":"1","score":1,"creator":"c"}],"total":1})");

// Every record the fast decoder handles. Each malformed or truncated body is run through all seven
// entries.
const Decoded* const kAllDecoded[] = {&kPublicList, &kGroup,          &kDetail,   &kMaps,
                                      &kWorkshopQuery, &kWorkshopItems, &kUserFiles};

// The fast decoder takes the body (or not) and the client core's outcome is the general
// decoder's.
void expectSameOutcome(const Decoded& as, const std::string& body, bool fast) {
  SCOPED_TRACE(as.name);
  EXPECT_EQ(as.fast(body), fast);
  EXPECT_EQ(as.client(body), as.general(body));
}

// The fast decoder takes the body and makes the general decoder's record.
template <typename T>
void expectSameRecord(const std::string& body) {
  // Unlike expectSameOutcome, this requires fast acceptance. ASSERT_TRUE returns from this helper
  // on refusal, so the dump comparison runs only for accepted bodies.
  T fast{};
  ASSERT_TRUE(fastDecode(body, fast)) << body.substr(0, 200);
  EXPECT_EQ(json(fast).dump(), json(json::parse(body).get<T>()).dump());
}

TEST(FastDecode, FixturesDecodeToTheSameRecords) {
  // The stand-in service's lists, answered as the service answers them.
  const std::string publicList = publicAnswer(readFixture("public_servers.json"));
  // Guards against an empty or missing fixture, which would leave the envelope malformed and the
  // later checks meaningless.
  ASSERT_GT(publicList.size(), 1000u);
  PublicServersRawResponse fast;
  ASSERT_TRUE(fastDecode(publicList, fast));
  auto general = json::parse(publicList).get<PublicServersRawResponse>();
  ASSERT_TRUE(fast.Data && general.Data);
  // Compared server by server, so a mismatch reports the index of the first differing server.
  ASSERT_EQ(fast.Data->size(), general.Data->size());
  EXPECT_TRUE(fast.Success);
  for (size_t i = 0; i < general.Data->size(); ++i)
    ASSERT_EQ(json((*fast.Data)[i]).dump(), json((*general.Data)[i]).dump()) << "server " << i;

  json groups = json::parse(readFixture("groups.json"));
  ASSERT_FALSE(groups.empty());
  for (const json& g : groups) {
    // Each group in the fixture is wrapped in its own success envelope and decoded as a separate
    // answer.
    const std::string body = json{{"success", true}, {"data", g}}.dump();
    GroupServersResponse fastGroup;
    ASSERT_TRUE(fastDecode(body, fastGroup)) << g["group_name"];
    auto generalGroup = json::parse(body).get<GroupServersResponse>();
    ASSERT_TRUE(fastGroup.Data.Servers && generalGroup.Data.Servers);
    EXPECT_FALSE(fastGroup.Data.Servers->empty());
    EXPECT_EQ(json(fastGroup).dump(), json(generalGroup).dump());
  }

  // A server's detail as the service answers it: with its "players" object, which fills
  // counts that are 0 or absent.
  const json servers = json::parse(readFixture("public_servers.json"));
  // i % 3 rotates three variants. At 0 the own online count is 0, at 1 the own max is removed, and
  // at 2 both own counts are kept. Only the first two take a value from "players" (5 and 12), so
  // only they are checked.
  for (size_t i = 0; i < servers.size(); ++i) {
    SCOPED_TRACE(i);
    json d = servers[i];
    d["players"] = {{"online", 5}, {"max", 12}};
    if (i % 3 == 0) d["players_online"] = 0;
    if (i % 3 == 1) d.erase("players_max");
    const std::string body = json{{"success", true}, {"data", d}}.dump();
    expectSameRecord<ServerDetailResponse>(body);
    ServerDetailResponse fastDetail;
    ASSERT_TRUE(fastDecode(body, fastDetail));
    if (i % 3 == 0) {
      EXPECT_EQ(fastDetail.Data.PlayersOnline, 5);
    } else if (i % 3 == 1) {
      EXPECT_EQ(fastDetail.Data.PlayersMax, 12);
    }
  }

  // The map catalogue (its entries carry keys the list does not keep) and the workshop's
  // item lists.
  const json community = json::parse(readFixture("community.json"));
  ASSERT_FALSE(community["maps"].empty());
  // total is set from the map count, so it always agrees with the list it accompanies.
  expectSameRecord<MapListResponse>(
      json{{"success", true}, {"data", community["maps"]}, {"total", community["maps"].size()}}
          .dump());
  json items = json::parse(readFixture("workshop.json"))["items"];
  ASSERT_FALSE(items.empty());
  // The same fixture items serve two record types that differ only in their paging keys.
  expectSameRecord<WorkshopUserFilesResponse>(json{{"items", items}, {"total", 70}}.dump());
  expectSameRecord<WorkshopItemsResponse>(
      json{{"items", items}, {"total_count", 7}, {"page", 1}, {"per_page", 20}}.dump());
  // The workshop query record expects each tag as an object with "tag" and "display_name". The
  // fixture's plain tag texts are rewrapped before that record is checked.
  for (json& item : items) {
    json tags = json::array();
    for (const json& t : item["tags"]) tags.push_back({{"tag", t}, {"display_name", t}});
    item["tags"] = tags;
  }
  expectSameRecord<WorkshopQueryResponse>(json{{"items", items}}.dump());
}

// A case with fast true must be taken by the fast decoder and give the general record. With false,
// the fast decoder must decline, and the client still ends with exactly the general decoder's
// error or record. The cases show the pattern: missing keys, nulls, unknown keys, repeated keys
// (the last wins), escaped keys and fractions cut toward zero are all handled. Wrong types, minus
// zero, values the records cannot hold and a null player name are declined.
TEST(FastDecode, LenientAndStrictFieldsAsTheGeneralDecoder) {
  struct Case {
    const char* label;
    const Decoded& as;
    std::string body;
    bool fast;  // the fast decoder takes it (else the general one decides)
  } cases[] = {
      {"missing keys give zero values", kPublicList, publicAnswer(R"([{"name":"a"},{}])"), true},
      {"nulls give zero values", kPublicList,
       publicAnswer(R"([{"name":null,"players_online":null,"online":null,)"
                    R"("player_list":null,"keywords":null}])"),
       true},
      {"null element is a zero record", kPublicList, publicAnswer(R"([null,{"name":"b"}])"), true},
      {"unknown keys of every kind are ignored", kPublicList,
       publicAnswer(
           R"([{"extra":{"a":[1,{"b":null}],"c":"\u00e9"},"name":"x","more":[true,false,-1.5e3]}])"),
       true},
      {"keys in another order", kPublicList,
       publicAnswer(R"([{"bots":2,"name":"z","server_key":"k","vac":1}])"), true},
      {"records with their keys in different orders", kPublicList,
       publicAnswer(R"([{"bots":2,"name":"z"},{"name":"y","bots":3},{"vac":1,"bots":4,"name":"x"}])"),
       true},
      {"repeated key keeps the last value", kPublicList,
       publicAnswer(R"([{"name":"first","name":"last"}])"), true},
      {"null after a value of the same key", kPublicList,
       publicAnswer(R"([{"name":"first","ping":3,"player_list":[{}],"name":null,"ping":null,)"
                    R"("player_list":null}])"),
       true},
      {"escaped key", kPublicList, publicAnswer(R"([{"na\u006de":"escaped"}])"), true},
      {"escaped unknown key", kPublicList, publicAnswer(R"([{"n\u0061me2":1,"name":"n"}])"), true},
      {"fraction cut toward zero", kPublicList,
       publicAnswer(R"([{"players_online":3.7,"ping":-2.9,"bots":1e2}])"), true},
      {"integer beyond the signed range", kPublicList,
       publicAnswer(R"([{"ping":18446744073709551615}])"), true},
      {"duration of any kind", kPublicList,
       publicAnswer(R"([{"player_list":[{"name":"p","duration":"12s"},)"
                    R"({"duration":[1,{"x":null}]},{"duration":7},{"duration":-3},)"
                    R"({"duration":2.5},{"duration":null},{},null]}])"),
       true},
      {"texts with escapes", kPublicList,
       publicAnswer(R"([{"name":"\"q\"\\\n\t\u0001\ud83d\ude00","map":"地图"}])"), true},
      {"null data", kPublicList, publicAnswer("null"), true},
      {"empty list", kPublicList, publicAnswer("[]"), true},
      // Wrong types are errors of the general decoder: the fast one leaves them to it.
      {"number sent as text", kPublicList, publicAnswer(R"([{"players_online":"3"}])"), false},
      {"text sent as number", kPublicList, publicAnswer(R"([{"name":5}])"), false},
      {"bool sent as number", kPublicList, publicAnswer(R"([{"online":1}])"), false},
      {"bool sent as text", kPublicList, publicAnswer(R"([{"online":"true"}])"), false},
      {"list sent as object", kPublicList, publicAnswer(R"([{"player_list":{}}])"), false},
      {"data sent as object", kPublicList, publicAnswer(R"({"name":"x"})"), false},
      {"server sent as list", kPublicList, publicAnswer(R"([[1]])"), false},
      {"null player name", kPublicList,
       publicAnswer(R"([{"player_list":[{"name":null,"score":"1"}]}])"), false},
      {"minus zero duration", kPublicList, publicAnswer(R"([{"player_list":[{"duration":-0.0}]}])"),
       false},
      {"number too large for the records", kPublicList, publicAnswer(R"([{"ping":1e300}])"), false},
      // A group's answer.
      {"group with a number sent as text", kGroup,
       R"({"success":true,"data":{"group_name":"组","unknown":1,"group_buttons":null,)"
       R"("group_images":["a",null],"servers":[{"name":"s","players_max":"8"}]}})",
       false},
      {"group named twice keeps the last object", kGroup,
       R"({"success":true,"data":{"group_name":"a","page_title":"t"},"data":{"group_name":"b"}})",
       true},
      {"group null after an object", kGroup,
       R"({"success":true,"data":{"group_name":"a"},"data":null})", true},
      // A server's detail and its "players" fallback.
      {"counts from players", kDetail,
       R"({"success":true,"data":{"players":{"online":4,"max":8},"name":"d"}})", true},
      {"own counts before players", kDetail,
       R"({"success":true,"data":{"players_online":2,"players":{"online":4,"max":8},)"
       R"("players_max":6}})",
       true},
      {"players with nulls, fractions and unknown keys", kDetail,
       R"({"success":true,"data":{"players":{"online":null,"max":7.9,"x":[1]}}})", true},
      {"players named twice: the last counts", kDetail,
       R"({"success":true,"data":{"players":{"online":4},"players":{"max":8}}})", true},
      {"escaped players key", kDetail,
       R"({"success":true,"data":{"pl\u0061yers":{"online":4}}})", true},
      {"null players", kDetail, R"({"success":true,"data":{"players":null,"ping":3}})", true},
      {"null detail", kDetail, R"({"success":true,"data":null})", true},
      {"players sent as list", kDetail, R"({"success":true,"data":{"players":[4,8]}})", false},
      {"player count sent as text", kDetail,
       R"({"success":true,"data":{"players":{"online":"4"}}})", false},
      {"detail count sent as text", kDetail, R"({"success":true,"data":{"ping":"4"}})", false},
      {"detail sent as list", kDetail, R"({"success":true,"data":[]})", false},
      // The map list.
      {"map list with nulls and missing keys", kMaps,
       R"({"success":true,"data":[{"identifier":"m","codes":null},{},null],"total":null})", true},
      {"null map list", kMaps, R"({"success":null,"data":null})", true},
      {"map total sent as text", kMaps, R"({"success":true,"data":[],"total":"3"})", false},
      {"map codes sent as number", kMaps, R"({"success":true,"data":[{"codes":5}]})", false},
      {"map list sent as object", kMaps, R"({"success":true,"data":{"identifier":"m"}})", false},
      // The workshop's item lists (no envelope).
      {"query with whole-number score, nulls and missing keys", kWorkshopQuery,
       R"({"items":[{"id":"1","score":1,"tags":null},{"score":null,"tags":[null,{}]},{}]})", true},
      {"query score as large integer", kWorkshopQuery,
       R"({"items":[{"score":18446744073709551615},{"score":-9007199254740993}]})", true},
      {"query score beyond every integer type", kWorkshopQuery,
       R"({"items":[{"score":123456789012345678901234}]})", false},
      {"query without items", kWorkshopQuery, R"({"page":1})", true},
      {"query score sent as text", kWorkshopQuery, R"({"items":[{"score":"0.5"}]})", false},
      {"query score sent as bool", kWorkshopQuery, R"({"items":[{"score":true}]})", false},
      {"query score minus zero", kWorkshopQuery, R"({"items":[{"score":-0.0}]})", false},
      {"query score too large", kWorkshopQuery, R"({"items":[{"score":1e400}]})", false},
      {"query favourites sent as text", kWorkshopQuery, R"({"items":[{"favorited":"12"}]})", false},
      {"query tag sent as text", kWorkshopQuery, R"({"items":[{"tags":["Maps"]}]})", false},
      {"items with file url null, missing or a text", kWorkshopItems,
       R"({"items":[{"file_url":null},{},{"file_url":"u","file_url":null},{"file_url":"v"}],)"
       R"("total_count":3.5})",
       true},
      {"items file url sent as number", kWorkshopItems, R"({"items":[{"file_url":5}]})", false},
      {"items time sent as text", kWorkshopItems, R"({"items":[{"time_updated":"1"}]})", false},
      {"items answer sent as list", kWorkshopItems, R"([{"items":[]}])", false},
      {"user files with fractional scores", kUserFiles,
       R"({"items":[{"score":2.5},{"score":-1e-7},{"score":0}],"total":null})", true},
      {"user files total sent as text", kUserFiles, R"({"items":[],"total":"1"})", false},
  };
  // SCOPED_TRACE adds the case label to any failure reported from inside expectSameOutcome.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectSameOutcome(c.as, c.body, c.fast);
  }
}

// Bodies that do not decode must produce the general decoder's error text exactly, byte for byte,
// whichever record was asked for.
TEST(FastDecode, MalformedAndTruncatedAnswersKeepTheirErrorTexts) {
  // The empty body is pinned to the literal message, not only compared, so the shared error format
  // itself cannot drift.
  EXPECT_EQ(clientOutcome<PublicServersRawResponse>(""),
            "failed to parse response: parse error at line 1, column 1: syntax error while parsing "
            "value - unexpected end of "
            "input; expected '[', '{', or a literal, body: ");
  // Each body here is tried against every record type, not only the one it resembles. Some, such
  // as "null" or "[]", are valid JSON of the wrong shape.
  std::vector<std::string> bodies = {
      "{",
      "null",
      "[]",
      "<html>502 Bad Gateway</html>",
      kPublicList.sample + " x",
      kPublicList.sample + "}",
      R"({"success":true,"data":[{"unknown":tru}]})",
      R"({"success":true,"data":[{"unknown":[1 2]}]})",
      R"({"success":true,"data":[{"unknown":01}]})",
      "{\"success\":true,\"data\":[{\"name\":\"a\nb\"}]}",
      "{\"success\":true,\"data\":[{\"name\":\"\xff\"}]}",
      R"({"success":true,"data":[{"name":"\ud800"}]})",
      R"({"success":true,"data":[{"name":"\x"}]})",
      R"({"success":true "data":[]})",
      R"({"success":true,"data":[],})",
      // Faults in keys: raw control character, bad escape, bad UTF-8 (known and unknown keys).
      "{\"success\":true,\"da\tta\":[]}",
      R"({"success":true,"d\ata":[]})",
      "{\"success\":true,\"\xc3\":[]}",
      R"({"items":[{"id":"1",}]})",
      R"({"items":[{"id":"1","score":1.}]})",
      R"({"items":[{"file_url":nul}]})",
      R"({"success":true,"data":{"players":{"online":4,}}})",
  };
  // Every cut of each record's valid answer, for every record.
  for (const Decoded* as : kAllDecoded)
    for (size_t n = 0; n < as->sample.size(); ++n) bodies.push_back(as->sample.substr(0, n));
  // The number of checks is bodies times seven. Every prefix of every sample, from the empty
  // string up to one byte short, is included.
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    for (const Decoded* as : kAllDecoded) {
      SCOPED_TRACE(as->name);
      EXPECT_EQ(as->client(body), as->general(body));
    }
  }
  // Each record's valid answer is taken by the fast decoder.
  for (const Decoded* as : kAllDecoded) EXPECT_TRUE(as->fast(as->sample)) << as->name;
  // A long answer cut short reports its first 200 bytes.
  const std::string big = publicAnswer(readFixture("public_servers.json"));
  // Half of the large fixture cuts the document mid-record. The error must still end with the
  // first 200 bytes of the cut body, not of the whole answer.
  const std::string cut = big.substr(0, big.size() / 2);
  std::string text = clientOutcome<PublicServersRawResponse>(cut);
  EXPECT_EQ(text, generalOutcome<PublicServersRawResponse>(cut));
  EXPECT_TRUE(text.starts_with("failed to parse response: "));
  EXPECT_TRUE(text.ends_with(", body: " + cut.substr(0, 200)));
}

}  // namespace
}  // namespace quivlet::api
