// The community and cloud clients against a scripted loopback server: answers decoded into
// their records (null versus empty, lenient id lists, keys left out), the feedback form's
// own error handling, and escaping of user data in paths and queries.
#include <gtest/gtest.h>

#include <mutex>

#include "api/cloud_endpoints.h"
#include "api/maps_endpoints.h"
#include "net/loopback_server.h"

namespace quivlet::api {
namespace {

using quivlet::testing::LoopbackServer;

// A loopback HTTP server answers every GET, POST and DELETE with the scripted body, status and
// content type, and records each request's target and body. The mutex is needed because the
// handler runs on the server's thread while the test sets answers and reads targets.
class Scripted : public ::testing::Test {
 protected:
  void SetUp() override {
    auto answer = [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(mu_);
      target_ = q.target;
      body_ = q.body;
      r.status = status_;
      r.set_content(answer_, type_);
    };
    srv_.server().Get(".*", answer);
    srv_.server().Post(".*", answer);
    srv_.server().Delete(".*", answer);
    // The client points at the server's base URL, with the default transport and a fresh cookie
    // jar for each test.
    c_ = Client{.BaseURL = srv_.start(),
                .transport = net::default_transport(),
                .jar = std::make_shared<net::CookieJar>()};
  }
  // Sets the answer for every later request until it is replaced.
  void reply(std::string body, int status = 200, std::string type = "application/json") {
    std::lock_guard lock(mu_);
    answer_ = std::move(body);
    status_ = status;
    type_ = std::move(type);
  }
  std::string target() {
    std::lock_guard lock(mu_);
    return target_;
  }

  LoopbackServer srv_;
  Client c_;
  std::mutex mu_;
  std::string answer_ = "{}", type_ = "application/json", target_, body_;
  int status_ = 200;
};

// Records keep null and empty apart when turned back into JSON: a null map entry stays null and an
// empty list stays empty. Unknown keys such as "x" are dropped, and success false with no data
// gives data null. A value of the wrong type fails with the parse prefix, and the raw body is
// appended.
TEST_F(Scripted, KeyedAnswersKeepNullApartFromEmpty) {
  reply(R"({"success":true,"data":{"tags_map":{"a":null,"b":[],"c":["x"]},"tag_colors":null}})");
  auto tags = GetMapTags(c_, {});
  ASSERT_TRUE(tags) << tags.error().message;
  EXPECT_EQ(
      json(*tags).dump(),
      R"({"data":{"tag_colors":null,"tags_map":{"a":null,"b":[],"c":["x"]}},"success":true})");

  reply(
      R"({"success":true,"data":{"m1":null,"m2":{"status":"ok","chinese_name":"名","last_time_updated":17,"x":1}}})");
  auto status = GetMapStatus(c_);
  ASSERT_TRUE(status);
  EXPECT_EQ(json(*status)["data"].dump(),
            R"({"m1":null,"m2":{"chinese_name":"名","last_time_updated":17,"status":"ok"}})");

  reply(R"({"success":false})");
  auto marks = GetMarks(c_);
  ASSERT_TRUE(marks);
  EXPECT_EQ(json(*marks).dump(), R"({"data":null,"success":false})");

  reply(R"({"success":true,"data":{"tags_map":{"a":5}}})");
  auto bad = GetMapTags(c_, {"a"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("failed to parse response: ")) << bad.error().message;
  EXPECT_TRUE(
      bad.error().message.ends_with(R"(, body: {"success":true,"data":{"tags_map":{"a":5}}})"));
}

// Id lists accept mixed JSON. Numbers become texts, with 3.0 giving "3" and 7.6 rounding to "8";
// true becomes "true", and null becomes "<nil>". An empty before object is left out, a missing
// removed list stays null, and a missing count becomes 0.
TEST_F(Scripted, RecordsDecodeTheirOwnKeysOnly) {
  reply(
      R"({"success":true,"data":{"entries":[{"id":"e","added":[{"name":"n","ids":[1,"2",3.0,7.6,true,null],"before":{},"after":{"v":2}}],"updated":[]}],"count":1}})");
  auto history = GetPackHistory(c_, 0);
  ASSERT_TRUE(history) << history.error().message;
  json e = json(*history)["data"]["entries"][0];
  EXPECT_EQ(e["added"][0]["ids"], json({"1", "2", "3", "8", "true", "<nil>"}));
  EXPECT_FALSE(e["added"][0].contains("before")) << "an empty object is left out";
  EXPECT_EQ(e["added"][0]["after"], json::parse(R"({"v":2})"));
  EXPECT_EQ(e["updated"], json::array());
  EXPECT_TRUE(e["removed"].is_null());
  EXPECT_EQ(e["added_count"], 0);

  reply(
      R"({"success":true,"data":[{"id":1,"code":"C","created_at":"t","folders":[{"name":"a","count":0,"maps":[]},{"name":"b","count":2,"maps":["x","y"]}]}]})");
  // In share folders a zero count and an empty maps list are left out, so folder a keeps only its
  // name.
  auto shares = ListShares(c_);
  ASSERT_TRUE(shares);
  EXPECT_EQ(json(*shares)["data"][0]["folders"].dump(),
            R"([{"name":"a"},{"count":2,"maps":["x","y"],"name":"b"}])");

  reply(R"({"success":true,"data":{"ratings":{"m":{"map_id":"m","count":3,"avg":4.33}}}})");
  // Ids are joined with a comma and form-encoded, so the comma becomes %2C and the space becomes
  // +.
  auto ratings = GetRatings(c_, {"m", "n o"});
  ASSERT_TRUE(ratings);
  EXPECT_EQ(target(), "/wp-json/l4d2/v2/maps/ratings?map_ids=m%2Cn+o");
  EXPECT_DOUBLE_EQ(ratings->Data.Ratings->items.at("m").Avg, 4.33);
}

// The feedback form decodes any JSON answer as a record, even a 403. A non-JSON page fails with
// the parse prefix and only its first 200 bytes. An empty body also fails to parse, an unreachable
// port gives the connection-error text, and a malformed base URL fails while the request is built.
TEST_F(Scripted, FeedbackAnswersAreRecordsWhateverTheStatus) {
  MapFeedbackInput in{"m", "t", "s", "bug", "内容", "maps"};
  reply(R"({"code":"rest_forbidden","message":"Sorry","data":{"status":403}})", 403);
  auto refused = SubmitFeedback(c_, in);
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_FALSE(refused->Success);
  EXPECT_EQ(refused->Data, json::parse(R"({"status":403})"));

  std::string page = "<html>" + std::string(300, 'x') + "</html>";
  reply(page, 502, "text/html");
  auto html = SubmitFeedback(c_, in);
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().message.starts_with("failed to parse response: "));
  EXPECT_TRUE(html.error().message.ends_with(", body: " + page.substr(0, 200)));

  reply("", 200);
  EXPECT_TRUE(SubmitFeedback(c_, in).error().message.starts_with("failed to parse response: "));

  Client offline = c_;
  offline.BaseURL = "http://127.0.0.1:1";
  EXPECT_EQ(SubmitFeedback(offline, in).error().message, "连接错误");
  offline.BaseURL = "http://[::1";
  EXPECT_TRUE(
      SubmitFeedback(offline, in).error().message.starts_with("failed to create request: "));
}

// The share code is trimmed and percent-encoded as a path segment, with the space as %20. The
// server-share URL's l4d2_share value is used as it stands, without being encoded again. Query
// values are form-encoded, with &, = and space escaped. GetComments leaves out a limit of -1 and
// an empty guest key, and an id too large for a double to hold exactly stays exact in the path.
TEST_F(Scripted, UserDataIsEscaped) {
  reply(R"({"success":true,"data":{"folders":null}})");
  ASSERT_TRUE(ResolveShare(c_, " a/b c?d "));
  EXPECT_EQ(target(), "/wp-json/l4d2/v2/maps/favorites/share/resolve/a%2Fb%20c%3Fd");
  ASSERT_TRUE(ResolveServerFavShare(c_, "https://s.example/x?l4d2_share=%E7%A0%81"));
  EXPECT_EQ(target(), "/wp-json/l4d2/v2/servers/favorites/share/resolve/%E7%A0%81");
  ASSERT_TRUE(RemoveFavItem(c_, {7, "a&b=c d"}));
  EXPECT_EQ(target(), "/wp-json/l4d2/v1/maps/favorites/items?folder_id=7&map_id=a%26b%3Dc+d");
  ASSERT_TRUE(GetComments(c_, "m m", -1, ""));
  EXPECT_EQ(target(), "/wp-json/l4d2/v2/maps/comments?map_id=m+m");
  ASSERT_TRUE(DeleteFilterPreset(c_, 9007199254740993));
  EXPECT_EQ(target(), "/wp-json/l4d2/v1/filter-presets/9007199254740993");
}

}  // namespace
}  // namespace quivlet::api
