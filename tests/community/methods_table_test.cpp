// Every bound method of the map community, cloud favourites, filter presets and workshop
// proxy, called through the method table against the in-process stand-in service: the
// request each one sends (method, path, query, body) and the answer the interface gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>

#include "api/auth.h"
#include "app/app.h"
#include "recording_transport.h"
#include "standin.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using testing::RecordingTransport;

// Path prefixes for the community v1 and v2 APIs and the workshop API.
const std::string V1 = "/wp-json/l4d2/v1", V2 = "/wp-json/l4d2/v2",
                  WS = "/wp-json/l4d2-workshop/v1";
// The guest key that anonymous steps send in place of a login.
const std::string kGuest = "g0123456789abcdef01234567";
// The message workshop member calls return without a session, before any request is sent.
constexpr char kLoginText[] = "请先登录后使用收藏夹功能";

using Vars = std::map<std::string, std::string>;

// One bound-method call and the request it must produce. The optional check runs on a successful
// answer; a non-empty error requires a failure instead.
struct Step {
  const char* name;
  std::string args;                 // JSON array; "$NAME" is replaced from the captured values
  const char* method;               // the HTTP method sent
  std::string target;               // path and query after the base URL
  std::optional<std::string> body;  // exact JSON body ("*": any), or none (no body, no type)
  std::function<void(const json&, Vars&)> check = {};  // on the answer, when it succeeds
  std::string error = {};  // the answer is an error starting with this text
};

// Replaces every "$NAME" with its captured value. std::map visits keys in sorted order, so a
// captured name that is a prefix of another would be replaced inside the longer one first.
std::string expand(std::string s, const Vars& vars) {
  for (const auto& [k, v] : vars)
    for (size_t pos; (pos = s.find("$" + k)) != std::string::npos;) s.replace(pos, k.size() + 1, v);
  return s;
}

class CommunityMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("quivlet-community-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quivlet-test-bus", 1);
    service_ = std::make_unique<standin::Standin>(standin::defaultDataDir());
    base_ = service_->start();
    ASSERT_FALSE(base_.empty());
    rec_ = std::make_shared<RecordingTransport>(net::default_transport());
    app_.auth = api::NewAuthManager(
        api::AuthOptions{.BaseURL = base_, .Transport = rec_, .JarPath = home_ / "session.json"});
  }
  // The service is stopped before the temporary home, including the session file, is deleted.
  void TearDown() override {
    service_.reset();
    fs::remove_all(home_);
  }

  Result<json> call(std::string_view name, const json& args) {
    return app_.methods.call(bridge::method_id(name), args);
  }
  void login() { ASSERT_TRUE(call("Login", {"alice", "alice-pass"})); }
  void logout() { ASSERT_TRUE(call("Logout", json::array())); }

  // Steps run in order, and a check may store ids or codes in vars_ for later steps, so reordering
  // steps can break the expansion. Each call's arguments, target and body are expanded before they
  // are compared with what the recorder saw.
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      std::string args = expand(s.args, vars_);
      SCOPED_TRACE(std::string(s.name) + " " + args);
      size_t before = rec_->count();
      auto answer = call(s.name, json::parse(args));
      // Each bound method must map to exactly one HTTP request, with no retries or extra lookups.
      ASSERT_EQ(rec_->count(), before + 1) << "one request per call";
      net::HttpRequest sent = rec_->last();
      EXPECT_EQ(sent.method, s.method);
      ASSERT_TRUE(sent.url.starts_with(base_));
      EXPECT_EQ(sent.url.substr(base_.size()), expand(s.target, vars_));
      // "*" skips the comparison for bodies that hold a timestamp, but such a body must still be
      // sent as JSON.
      if (s.body) {
        if (*s.body != "*") {
          EXPECT_EQ(sent.body, expand(*s.body, vars_));
        }
        EXPECT_EQ(testing::headerOf(sent, "Content-Type"), "application/json");
      } else {
        EXPECT_EQ(sent.body, "");
        EXPECT_EQ(testing::headerOf(sent, "Content-Type"), "");
      }
      // HTTP errors surface as "[HTTP status] " followed by the body, so steps match on that
      // prefix.
      if (!s.error.empty()) {
        ASSERT_FALSE(answer) << answer->dump();
        EXPECT_TRUE(answer.error().message.starts_with(s.error)) << answer.error().message;
      } else {
        ASSERT_TRUE(answer) << answer.error().message;
        if (s.check) s.check(*answer, vars_);
      }
    }
  }

  fs::path home_;
  std::unique_ptr<standin::Standin> service_;
  std::string base_;
  std::shared_ptr<RecordingTransport> rec_;
  app::App app_;
  Vars vars_;
};

// As a guest with no login: catalogue reads, writes identified by the guest key, and a member-only
// marks call that the service refuses with 401.
TEST_F(CommunityMethods, MapCatalogueAsGuest) {
  run({
      {"GetMapList", "[]", "GET", V2 + "/maps", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["success"], true);
         EXPECT_EQ(a["total"], 6);
         ASSERT_EQ(a["data"].size(), 6u);
         EXPECT_EQ(a["data"][5]["display_name"], "City 17 <L4D2>");
         // Six keys means any fields beyond the record's own are dropped.
         EXPECT_EQ(a["data"][0].size(), 6u) << "only the record's keys";
       }},
      {"GetMapTags", "[[]]", "GET", V2 + "/maps/tags", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["tags_map"].size(), 6u);
         EXPECT_EQ(a["data"]["tags_map"]["suicide_blitz_2"], json::array()) << "empty, not null";
         EXPECT_EQ(a["data"]["tag_colors"]["经典"], "#e6a23c");
       }},
      {"GetMapTags", R"([["diescraper","city_17"]])", "GET",
       V2 + "/maps/tags?map_ids=diescraper%2Ccity_17", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["tags_map"].size(), 2u); }},
      {"GetTagDefs", "[]", "GET", V2 + "/maps/tag-defs", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"][3]["tag_name"], "高难度"); }},
      {"GetMapStatus", "[]", "GET", V2 + "/maps/status", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_TRUE(a["data"]["warcelona"].is_null());
         EXPECT_EQ(a["data"]["diescraper"]["chinese_name"], "摩天大楼");
         EXPECT_EQ(a["data"]["diescraper"]["last_time_updated"], 1735603200);
       }},
      {"GetComments", R"(["dead_before_dawn", 0, ""])", "GET",
       V2 + "/maps/comments?map_id=dead_before_dawn", std::nullopt,
       [](const json& a, Vars&) {
         ASSERT_EQ(a["data"]["comments"].size(), 2u);
         EXPECT_EQ(a["data"]["comments"][0]["my_liked"], 0);
         EXPECT_EQ(a["data"]["comments"][1]["parent_id"], 1);
       }},
      {"GetComments", R"(["dead_before_dawn", 1, ")" + kGuest + R"("])", "GET",
       V2 + "/maps/comments?guest_key=" + kGuest + "&limit=1&map_id=dead_before_dawn", std::nullopt,
       [](const json& a, Vars&) {
         ASSERT_EQ(a["data"]["comments"].size(), 1u);
         EXPECT_EQ(a["data"]["comments"][0]["my_liked"], 1);
         EXPECT_EQ(a["data"]["comments"][0]["like_count"], 1);
       }},
      {"GetPackHistory", "[0]", "GET", V2 + "/maps/pack-history", std::nullopt,
       [](const json& a, Vars&) {
         const json& e = a["data"]["entries"];
         ASSERT_EQ(e.size(), 2u);
         EXPECT_EQ(e[0]["added"][0]["ids"], json({"3001", "3002"})) << "numbers become texts";
         EXPECT_EQ(e[1]["added"][0]["ids"], json({"1001", "1002"}));
         EXPECT_EQ(e[1]["removed"][0]["ids"], json::array()) << "null ids: empty list";
         EXPECT_TRUE(e[1]["updated"].is_null()) << "null list stays null";
         EXPECT_EQ(e[0]["removed"], json::array()) << "empty list stays empty";
         EXPECT_EQ(e[0]["updated"][0]["before"]["version"], "3.5");
         EXPECT_FALSE(e[1]["added"][0].contains("before")) << "left out when empty";
         EXPECT_EQ(e[0]["added_count"], 1);
       }},
      {"GetPackHistory", "[1]", "GET", V2 + "/maps/pack-history?limit=1", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["entries"].size(), 1u);
         EXPECT_EQ(a["data"]["count"], 2);
       }},
      {"GetPackHistory", "[-3]", "GET", V2 + "/maps/pack-history", std::nullopt},
      {"GetRatings", "[[]]", "GET", V2 + "/maps/ratings?map_ids=", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["ratings"]["dead_before_dawn"]["avg"], 4.5);
         EXPECT_EQ(a["data"]["ratings"]["dead_before_dawn"]["count"], 2);
       }},
      {"GetRatings", R"([["diescraper"]])", "GET", V2 + "/maps/ratings?map_ids=diescraper",
       std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["ratings"].size(), 1u);
         EXPECT_EQ(a["data"]["ratings"]["diescraper"]["avg"], 3.0);
       }},
      {"SubmitComment",
       R"([{"item_id":"diescraper","content":"电梯没问题","parent_id":3,"user_name":"路人乙","guest_key":")" +
           kGuest + R"("}])",
       "POST", V1 + "/maps/comments",
       R"({"content":"电梯没问题","guest_key":")" + kGuest +
           R"(","item_id":"diescraper","parent_id":3,"user_name":"路人乙"})",
       [](const json& a, Vars& v) {
         EXPECT_EQ(a["success"], true);
         EXPECT_EQ(a["data"]["comment"]["is_mine"], 1);
         v["GUESTCOMMENT"] = std::to_string(a["data"]["id"].get<int>());
       }},
      {"ToggleCommentLike", R"([{"comment_id":3,"guest_key":")" + kGuest + R"("}])", "POST",
       V1 + "/maps/comments/like", R"({"comment_id":3,"guest_key":")" + kGuest + R"("})",
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["liked"], true); }},
      {"SetRating", R"([{"map_id":"urban_flight","rating":4,"rater_key":")" + kGuest + R"("}])",
       "POST", V1 + "/maps/ratings",
       R"({"map_id":"urban_flight","rater_key":")" + kGuest + R"(","rating":4})",
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["count"], 1); }},
      {"GetMapProfile", R"([")" + kGuest + R"("])", "GET", V1 + "/maps/profile?guest_key=" + kGuest,
       std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["profile"]["name"], "路人乙");
         EXPECT_EQ(a["data"]["profile"]["comment_count"], 2);
         EXPECT_EQ(a["data"]["comments"][0]["map_name"], "黎明前的死亡");
       }},
      // A refusal of the feedback form is answered as a record, not an error.
      {"SubmitFeedback",
       R"([{"map_id":"diescraper","map_title":"摩天大楼","map_subtitle":"","feedback_type":"link","feedback_content":"链接失效","source_page":"maps"}])",
       "POST", V1 + "/maps/feedback",
       R"({"feedback_content":"链接失效","feedback_type":"link","map_id":"diescraper","map_subtitle":"","map_title":"摩天大楼","source_page":"maps"})",
       [](const json& a, Vars&) {
         EXPECT_EQ(a["success"], false);
         EXPECT_EQ(a["data"]["status"], 403);
       }},
      {"GetMarks", "[]", "GET", V1 + "/maps/marks", std::nullopt, {}, "[HTTP 401] {\"code\":"},
      {"ResolveShare",
       R"(["  https://site.example/maps?l4d2_share=NOPE  "])",
       "GET",
       V2 + "/maps/favorites/share/resolve/NOPE",
       std::nullopt,
       {},
       "[HTTP 404] "},
      {"ResolveShare",
       R"(["https://site.example/maps?other=1"])",
       "GET",
       V2 + "/maps/favorites/share/resolve/https:%2F%2Fsite.example%2Fmaps%3Fother=1",
       std::nullopt,
       {},
       "[HTTP 404] "},
  });
}

// Logs in first, so the cookie jar carries the session for every step. Community writes come
// first, then map favourites and shares, server favourites and shares, and filter presets, with
// ids captured along the way.
TEST_F(CommunityMethods, MemberCommunityAndCloudData) {
  login();
  run({
      {"SubmitFeedback",
       R"([{"map_id":"diescraper","map_title":"t","map_subtitle":"s","feedback_type":"link","feedback_content":"链接 <失效> & 慢","source_page":"maps"}])",
       "POST", V1 + "/maps/feedback",
       R"({"feedback_content":"链接 \u003c失效\u003e \u0026 慢","feedback_type":"link","map_id":"diescraper","map_subtitle":"s","map_title":"t","source_page":"maps"})",
       [](const json& a, Vars&) { EXPECT_EQ(a["success"], true); }},
      {"SubmitFeedback",
       R"([{"map_id":"","map_title":"","map_subtitle":"","feedback_type":"","feedback_content":"","source_page":""}])",
       "POST", V1 + "/maps/feedback",
       R"({"feedback_content":"","feedback_type":"","map_id":"","map_subtitle":"","map_title":"","source_page":""})",
       [](const json& a, Vars&) {
         EXPECT_EQ(a["success"], false);
         EXPECT_EQ(a["data"]["message"], "反馈内容不能为空");
       }},
      {"SetMark", R"([{"map_id":"diescraper","mark":"played"}])", "POST", V1 + "/maps/marks",
       R"({"map_id":"diescraper","mark":"played"})"},
      {"GetMarks", "[]", "GET", V1 + "/maps/marks", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["played"], json({"diescraper"}));
         EXPECT_EQ(a["data"]["liked"], json::array());
       }},
      {"SetMark", R"([{"map_id":"diescraper","mark":"none"}])", "POST", V1 + "/maps/marks",
       R"({"map_id":"diescraper","mark":"none"})"},
      {"SubmitComment", R"([{"item_id":"diescraper","content":"我也遇到了","parent_id":3}])",
       "POST", V1 + "/maps/comments",
       R"({"content":"我也遇到了","item_id":"diescraper","parent_id":3})",
       [](const json& a, Vars& v) {
         EXPECT_EQ(a["data"]["comment"]["user_name"], "Alice");
         v["MINE"] = std::to_string(a["data"]["id"].get<int>());
       }},
      {"DeleteComment",
       R"([{"comment_id":3}])",
       "POST",
       V1 + "/maps/comments/delete",
       R"({"comment_id":3})",
       {},
       "[HTTP 403] "},
      {"DeleteComment", R"([{"comment_id":$MINE}])", "POST", V1 + "/maps/comments/delete",
       R"({"comment_id":$MINE})",
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["deleted"], true); }},
      {"ToggleCommentLike", R"([{"comment_id":3}])", "POST", V1 + "/maps/comments/like",
       R"({"comment_id":3})"},
      {"SetRating", R"([{"map_id":"diescraper","rating":5}])", "POST", V1 + "/maps/ratings",
       R"({"map_id":"diescraper","rating":5})",
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["avg"], 4.0); }},
      {"GetMapProfile", R"([""])", "GET", V1 + "/maps/profile", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["profile"]["name"], "Alice");
         EXPECT_EQ(a["data"]["profile"]["likes_received"], 1);
         ASSERT_EQ(a["data"]["comments"].size(), 2u);
         EXPECT_EQ(a["data"]["comments"][1]["deleted"], 1);
       }},

      // Map favourites and shares.
      {"GetFavorites", "[]", "GET", V1 + "/maps/favorites", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["folders"], json::array()); }},
      {"CreateFavFolder", R"([{"name":"周末"}])", "POST", V1 + "/maps/favorites/folders",
       R"({"name":"周末"})",
       [](const json& a, Vars& v) { v["FOLDER"] = std::to_string(a["data"]["id"].get<int>()); }},
      {"RenameFavFolder", R"([$FOLDER, {"name":"周末 & 假期"}])", "POST",
       V1 + "/maps/favorites/folders/$FOLDER", R"({"name":"周末 \u0026 假期"})"},
      {"AddFavItem", R"([{"folder_id":$FOLDER,"map_id":"diescraper"}])", "POST",
       V1 + "/maps/favorites/items", R"({"folder_id":$FOLDER,"map_id":"diescraper"})"},
      {"AddFavItem", R"([{"folder_id":$FOLDER,"map_id":"city_17"}])", "POST",
       V1 + "/maps/favorites/items", R"({"folder_id":$FOLDER,"map_id":"city_17"})"},
      {"RemoveFavItem", R"([{"folder_id":$FOLDER,"map_id":"city_17"}])", "DELETE",
       V1 + "/maps/favorites/items?folder_id=$FOLDER&map_id=city_17", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["removed"], true); }},
      {"GetFavorites", "[]", "GET", V1 + "/maps/favorites", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["folders"][0]["name"], "周末 & 假期");
         EXPECT_EQ(a["data"]["folders"][0]["maps"], json({"diescraper"}));
       }},
      {"CreateShare", R"([{"folder_ids":[$FOLDER]}])", "POST", V1 + "/maps/favorites/share",
       R"({"folder_ids":[$FOLDER]})",
       [](const json& a, Vars& v) {
         v["CODE"] = a["data"]["code"];
         v["SHARE"] = std::to_string(a["data"]["id"].get<int>());
       }},
      {"ListShares", "[]", "GET", V1 + "/maps/favorites/share", std::nullopt,
       [](const json& a, Vars& v) {
         ASSERT_EQ(a["data"].size(), 1u);
         EXPECT_EQ(a["data"][0]["code"], v["CODE"]);
         EXPECT_EQ(a["data"][0]["folders"][0], json::parse(R"({"count":1,"name":"周末 & 假期"})"))
             << "no maps key when the service sends none";
       }},
      {"ResolveShare", R"(["https://site.example/share?x=1&l4d2_share=$CODE#top"])", "GET",
       V2 + "/maps/favorites/share/resolve/$CODE", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["folders"][0]["maps"], json({"diescraper"}));
       }},
      {"ResolveShare", R"(["\u3000 $CODE \n"])", "GET", V2 + "/maps/favorites/share/resolve/$CODE",
       std::nullopt},
      {"DeleteShare", "[$SHARE]", "DELETE", V1 + "/maps/favorites/share/$SHARE", std::nullopt},
      {"DeleteFavFolder", "[$FOLDER]", "DELETE", V1 + "/maps/favorites/folders/$FOLDER",
       std::nullopt, [](const json& a, Vars&) { EXPECT_EQ(a["data"]["deleted"], true); }},

      // Server favourites and shares.
      {"GetServerFavorites", "[]", "GET", V1 + "/servers/favorites", std::nullopt},
      {"CreateServerFavFolder", R"([{"name":"常玩"}])", "POST", V1 + "/servers/favorites/folders",
       R"({"name":"常玩"})",
       [](const json& a, Vars& v) { v["SF"] = std::to_string(a["data"]["id"].get<int>()); }},
      {"RenameServerFavFolder", R"([$SF, "常玩 2"])", "POST", V1 + "/servers/favorites/folders/$SF",
       R"({"name":"常玩 2"})"},
      {"AddServerFavItem", R"([{"folder_id":$SF,"server_id":"192.0.2.10:27015"}])", "POST",
       V1 + "/servers/favorites/items", R"({"folder_id":$SF,"server_id":"192.0.2.10:27015"})"},
      {"BulkUpdateServerFav",
       R"([{"folder_id":$SF,"server_ids":["192.0.2.11:27015","192.0.2.12:27015"],"action":"add"}])",
       "POST", V1 + "/servers/favorites/bulk",
       R"({"action":"add","folder_id":$SF,"server_ids":["192.0.2.11:27015","192.0.2.12:27015"]})",
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["count"], 3); }},
      {"RemoveServerFavItem", R"([$SF, "192.0.2.11:27015"])", "DELETE",
       V1 + "/servers/favorites/items?folder_id=$SF&server_id=192.0.2.11%3A27015", std::nullopt},
      {"CreateServerFavShare", R"([{"folder_ids":[$SF]}])", "POST", V1 + "/servers/favorites/share",
       R"({"folder_ids":[$SF]})",
       [](const json& a, Vars& v) {
         v["SCODE"] = a["data"]["code"];
         v["SSHARE"] = std::to_string(a["data"]["id"].get<int>());
       }},
      {"ListServerFavShares", "[]", "GET", V1 + "/servers/favorites/share", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"][0]["folders"][0]["count"], 2); }},
      {"ResolveServerFavShare", R"(["http://x.example/?l4d2_share=$SCODE"])", "GET",
       V2 + "/servers/favorites/share/resolve/$SCODE", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["data"]["folders"][0]["servers"],
                   json({"192.0.2.10:27015", "192.0.2.12:27015"}));
       }},
      {"DeleteServerFavShare", "[$SSHARE]", "DELETE", V1 + "/servers/favorites/share/$SSHARE",
       std::nullopt},
      {"DeleteServerFavFolder", "[$SF]", "DELETE", V1 + "/servers/favorites/folders/$SF",
       std::nullopt},

      // Filter presets.
      {"GetFilterPresets", "[]", "GET", V1 + "/filter-presets", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"], json::array()); }},
      {"CreateFilterPreset",
       R"([{"name":"有人","sort_order":"players_desc","show_online":true,"show_empty":false,"show_official":false,"show_third":true,"selected_modes":null}])",
       "POST", V1 + "/filter-presets",
       R"({"name":"有人","selected_modes":null,"show_empty":false,"show_official":false,"show_online":true,"show_third":true,"sort_order":"players_desc"})",
       [](const json& a, Vars& v) {
         EXPECT_EQ(a["data"]["show_third"], true);
         v["PRESET"] = std::to_string(a["data"]["id"].get<int>());
       }},
      {"UpdateFilterPreset",
       R"([$PRESET, {"name":"战役","sort_order":"ping_asc","show_online":false,"show_empty":true,"show_official":false,"show_third":false,"selected_modes":["coop"]}])",
       "POST", V1 + "/filter-presets/$PRESET",
       R"({"name":"战役","selected_modes":["coop"],"show_empty":true,"show_official":false,"show_online":false,"show_third":false,"sort_order":"ping_asc"})",
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["selected_modes"], json({"coop"})); }},
      {"DeleteFilterPreset", "[$PRESET]", "DELETE", V1 + "/filter-presets/$PRESET", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["data"]["deleted"], true); }},
      {"DeleteFilterPreset",
       "[$PRESET]",
       "DELETE",
       V1 + "/filter-presets/$PRESET",
       std::nullopt,
       {},
       "[HTTP 404] "},
  });
}

// Workshop browsing needs no login. Zero page and count and empty texts are left out of the query,
// and the remaining parameters come in alphabetical order.
TEST_F(CommunityMethods, WorkshopBrowsing) {
  run({
      {"WorkshopQuery", R"([0, 0, "", "", 0, "", ""])", "GET", WS + "/query", std::nullopt,
       [](const json& a, Vars&) {
         ASSERT_EQ(a["items"].size(), 7u);
         EXPECT_EQ(a["items"][0]["id"], "3100000001") << "most subscribed first";
         EXPECT_EQ(a["items"][0]["tags"][0],
                   json::parse(R"({"display_name":"战役","tag":"Campaigns"})"));
       }},
      {"WorkshopQuery", R"([1, 2, "remix", "toprated", -1, "Campaigns", "Versus"])", "GET",
       WS + "/query?days=-1&excluded_tags=Versus&num=2&page=1&search=remix&sort=toprated&tags="
            "Campaigns",
       std::nullopt, [](const json& a, Vars&) { EXPECT_EQ(a["items"].size(), 1u); }},
      {"WorkshopQuery", R"([0, 0, "", "", -5, "", ""])", "GET", WS + "/query", std::nullopt},
      {"WorkshopQuery", R"([0, 0, "", "lastupdated", 7, "", ""])", "GET",
       WS + "/query?days=7&sort=lastupdated", std::nullopt,
       [](const json& a, Vars&) {
         ASSERT_EQ(a["items"].size(), 3u);
         EXPECT_EQ(a["items"][0]["id"], "3100000006");
       }},
      {"WorkshopDetail", R"(["3100000010"])", "GET", WS + "/detail?id=3100000010", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["children_ids"], json({"3100000001", "3100000002", "3100000006"}));
         EXPECT_TRUE(a["file_url"].is_null());
         EXPECT_EQ(a["is_collection"], true);
         EXPECT_EQ(a["children"].size(), 3u);
         EXPECT_EQ(a["children_total_count"], 3);
         EXPECT_EQ(a["children_page_items"].size(), 2u);
       }},
      {"WorkshopDetail", R"(["3100000006"])", "GET", WS + "/detail?id=3100000006", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["required_items"][0]["id"], "3100000005");
         EXPECT_TRUE(a["file_url"].is_string());
         EXPECT_EQ(a["children_ids"], json::array());
         EXPECT_EQ(a["file_size_human"], "150.0 MB");
       }},
      {"WorkshopDetail",
       R"(["999"])",
       "GET",
       WS + "/detail?id=999",
       std::nullopt,
       {},
       "[HTTP 404] "},
      {"WorkshopGetItems", R"([["3100000003","nope","3100000001"], 0, 0])", "POST", WS + "/items",
       R"({"ids":["3100000003","nope","3100000001"]})",
       [](const json& a, Vars&) { EXPECT_EQ(a["total_count"], 2); }},
      {"WorkshopGetItems", R"([["3100000003","3100000001"], 2, 1])", "POST", WS + "/items",
       R"({"ids":["3100000003","3100000001"],"page":2,"per_page":1})",
       [](const json& a, Vars&) { EXPECT_EQ(a["items"][0]["id"], "3100000001"); }},
      {"WorkshopGetItems", R"([[], 0, 0])", "POST", WS + "/items", R"({"ids":[]})",
       [](const json& a, Vars&) { EXPECT_EQ(a["items"], json::array()); }},
      {"WorkshopGetItems",
       R"([null, 0, 0])",
       "POST",
       WS + "/items",
       R"({"ids":null})",
       {},
       "[HTTP 400] "},
      {"WorkshopGetComments", R"(["3100000001", 2, 2])", "GET",
       WS + "/comments?count=2&id=3100000001&page=2", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["comments"].size(), 1u);
         EXPECT_EQ(a["total_count"], 3);
         EXPECT_EQ(a["comments"][0]["author"], "Ellis");
       }},
      {"WorkshopGetUserInfo", R"(["76561198000000102"])", "GET",
       WS + "/user-info?steamid=76561198000000102", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["user"]["personaname"], "模型作者");
         EXPECT_FALSE(a["user"].contains("gameextrainfo"));
         EXPECT_FALSE(a["user"].contains("timecreated"));
       }},
      {"WorkshopGetUserInfo", R"(["76561198000000101"])", "GET",
       WS + "/user-info?steamid=76561198000000101", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["user"]["timecreated"], 1300000000); }},
      {"WorkshopGetUserFiles", R"(["76561198000000101", 0, 0, "collections"])", "GET",
       WS + "/user-files?steamid=76561198000000101&type=collections", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a["total"], 1); }},
      {"WorkshopGetUserFiles", R"(["76561198000000101", 1, 2, ""])", "GET",
       WS + "/user-files?num=2&page=1&steamid=76561198000000101", std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["total"], 4);
         EXPECT_EQ(a["items"].size(), 2u);
       }},
  });
  // Browsing sends no cookies, even with a session.
  login();
  ASSERT_TRUE(call("WorkshopDetail", {"3100000001"}));
  // The recorded request carries no cookie jar even though a session exists.
  EXPECT_EQ(rec_->last().jar, nullptr);
}

// Workshop member data: folders renamed with PUT, imports, item paging, and removals sent as
// DELETE with a JSON body. Install records follow, then share resolution after logout.
TEST_F(CommunityMethods, WorkshopMemberData) {
  login();
  // The current time is taken before the calls, so the recorded install timestamp can be held
  // within 5 seconds of it.
  int64_t now = std::time(nullptr);
  run({
      {"WsFavList", "[]", "GET", WS + "/favorites/folders", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a, json::array()); }},
      {"WsFavCreate", R"(["模组"])", "POST", WS + "/favorites/folders", R"({"name":"模组"})",
       [](const json& a, Vars& v) { v["WF"] = std::to_string(a.get<int64_t>()); }},
      {"WsFavRename", R"([$WF, "模组 <2>"])", "PUT", WS + "/favorites/folders/$WF",
       R"({"name":"模组 \u003c2\u003e"})", [](const json& a, Vars&) { EXPECT_TRUE(a.is_null()); }},
      {"WsFavAdd", R"([$WF, "3100000003"])", "POST", WS + "/favorites/items",
       R"({"folder_id":$WF,"item_id":"3100000003"})"},
      {"WsFavImport",
       R"([$WF, "https://steam.example.invalid/sharedfiles/filedetails/?id=3100000010"])", "POST",
       WS + "/favorites/import",
       R"({"folder_id":$WF,"url":"https://steam.example.invalid/sharedfiles/filedetails/?id=3100000010"})",
       [](const json& a, Vars&) {
         EXPECT_EQ(a, json::parse(R"({"added_count":3,"total_found":3})"));
       }},
      {"WsFavGetItems", "[$WF, 1, 2]", "GET", WS + "/favorites/items/$WF?page=1&per_page=2",
       std::nullopt,
       [](const json& a, Vars&) {
         EXPECT_EQ(a["total_count"], 4);
         EXPECT_EQ(a["items"].size(), 2u);
       }},
      {"WsFavGetItems", "[$WF, 0, 0]", "GET", WS + "/favorites/items/$WF", std::nullopt},
      {"WsFavRemove", R"([$WF, ["3100000003"]])", "DELETE", WS + "/favorites/items",
       R"({"folder_id":$WF,"item_ids":["3100000003"]})"},
      {"WsFavRemove", "[$WF, null]", "DELETE", WS + "/favorites/items",
       R"({"folder_id":$WF,"item_ids":null})"},
      {"WsFavRemove", "[$WF, []]", "DELETE", WS + "/favorites/items",
       R"({"folder_id":$WF,"item_ids":[]})"},
      {"WsFavList", "[]", "GET", WS + "/favorites/folders", std::nullopt,
       [](const json& a, Vars&) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0]["name"], "模组 <2>");
         EXPECT_EQ(a[0]["items"], json({"3100000001", "3100000002", "3100000006"}));
       }},
      {"WsShareCreate", "[[$WF]]", "POST", WS + "/share", R"({"folder_ids":[$WF]})",
       [](const json& a, Vars& v) { v["WCODE"] = a.get<std::string>(); }},
      {"WsShareCreate", "[[$WF]]", "POST", WS + "/share", R"({"folder_ids":[$WF]})"},
      {"WsShareCreate",
       "[null]",
       "POST",
       WS + "/share",
       R"({"folder_ids":null})",
       {},
       "[HTTP 400] "},
      {"WsShareList", "[]", "GET", WS + "/share", std::nullopt,
       [](const json& a, Vars& v) {
         ASSERT_EQ(a.size(), 2u);
         EXPECT_EQ(a[0]["code"], v["WCODE"]);
         EXPECT_EQ(a[0]["folders"][0], json::parse(R"({"count":3,"name":"模组 <2>"})"));
         v["WSHARE2"] = std::to_string(a[1]["id"].get<int>());
       }},
      {"WsShareDelete", "[$WSHARE2]", "DELETE", WS + "/share/$WSHARE2", std::nullopt},
      {"WsInstallRecord",
       R"(["3100000001", "abc123", 1024, "https://files.example.invalid/a.vpk"])", "POST",
       WS + "/installs", std::string("*"),
       [&](const json& a, Vars&) {
         EXPECT_TRUE(a.is_null());
         json body = json::parse(rec_->last().body);
         int64_t ts = body["installed_ts"];
         EXPECT_NEAR(static_cast<double>(ts), static_cast<double>(now), 5.0);
         body["installed_ts"] = 0;
         EXPECT_EQ(rec_->last().body.substr(0, 40), R"({"content_hash":"abc123","installed_ts":)");
         EXPECT_EQ(
             body.dump(),
             R"({"content_hash":"abc123","installed_ts":0,"item_id":"3100000001","size_bytes":1024,"source_url":"https://files.example.invalid/a.vpk"})");
       }},
      {"WsInstallRecord", R"(["local/pack one", "def456", 2048, ""])", "POST", WS + "/installs",
       std::string("*")},
      {"WsInstallList", "[]", "GET", WS + "/installs", std::nullopt,
       [](const json& a, Vars&) {
         ASSERT_EQ(a.size(), 2u);
         EXPECT_EQ(a[0]["item_id"], "3100000001");
         EXPECT_EQ(a[1]["sort_order"], 1);
         EXPECT_FALSE(a[0].contains("source_url")) << "only the record's keys";
       }},
      {"WsInstallSaveOrder", R"([["local/pack one", "3100000001"]])", "POST",
       WS + "/installs/order", R"({"item_ids":["local/pack one","3100000001"]})"},
      {"WsInstallList", "[]", "GET", WS + "/installs", std::nullopt,
       [](const json& a, Vars&) { EXPECT_EQ(a[0]["item_id"], "local/pack one"); }},
      {"WsInstallForget", R"(["local/pack one"])", "DELETE", WS + "/installs/local%2Fpack%20one",
       std::nullopt},
      {"WsInstallForget",
       R"(["local/pack one"])",
       "DELETE",
       WS + "/installs/local%2Fpack%20one",
       std::nullopt,
       {},
       "[HTTP 404] "},
  });

  // Share codes resolve without a login, with no cookies sent.
  logout();
  // After logout a share code still resolves. The answer uses the short keys v, f, n and i, and no
  // cookies go with the request.
  run({{"WsShareResolve", R"(["$WCODE"])", "GET", WS + "/share/resolve/$WCODE", std::nullopt,
        [](const json& a, Vars&) {
          EXPECT_EQ(a["v"], 1);
          EXPECT_EQ(a["f"][0]["n"], "模组 <2>");
          EXPECT_EQ(a["f"][0]["i"].size(), 3u);
        }},
       {"WsShareResolve",
        R"(["no/such code"])",
        "GET",
        WS + "/share/resolve/no%2Fsuch%20code",
        std::nullopt,
        {},
        "[HTTP 404] "}});
  EXPECT_EQ(rec_->last().jar, nullptr);
}

// Every workshop member call must be refused locally with the login text and must send nothing,
// both before any login and after a login followed by a logout.
TEST_F(CommunityMethods, WorkshopMemberCallsNeedALoginAndSendNothing) {
  const std::pair<const char*, const char*> calls[] = {
      {"WsFavList", "[]"},
      {"WsFavCreate", R"(["x"])"},
      {"WsFavRename", R"([1, "x"])"},
      {"WsFavDelete", "[1]"},
      {"WsFavAdd", R"([1, "2"])"},
      {"WsFavRemove", R"([1, ["2"]])"},
      {"WsFavImport", R"([1, "u"])"},
      {"WsFavGetItems", "[1, 1, 1]"},
      {"WsShareCreate", "[[1]]"},
      {"WsShareList", "[]"},
      {"WsShareDelete", "[1]"},
      {"WsInstallList", "[]"},
      {"WsInstallRecord", R"(["1", "h", 1, "u"])"},
      {"WsInstallForget", R"(["1"])"},
      {"WsInstallSaveOrder", R"([["1"]])"},
  };
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {  // logged in once, then out again: still refused
      login();
      logout();
    }
    for (const auto& [name, args] : calls) {
      size_t before = rec_->count();
      auto r = call(name, json::parse(args));
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error().message, kLoginText) << name;
      EXPECT_EQ(rec_->count(), before) << name << " sent a request";
    }
  }
}

// Once the service stops, community calls fail with the connection-error text, and workshop calls
// fail with a network-failure prefix and details. An empty feedback object still reaches the
// network layer instead of being refused first.
TEST_F(CommunityMethods, ServiceUnreachable) {
  login();
  service_->stop();
  EXPECT_EQ(call("GetMapList", json::array()).error().message, "连接错误");
  EXPECT_EQ(call("SubmitFeedback", json::array({json::object()})).error().message, "连接错误");
  EXPECT_TRUE(call("WorkshopDetail", {"1"}).error().message.starts_with("网络请求失败: "));
  EXPECT_TRUE(call("WsFavList", json::array()).error().message.starts_with("网络请求失败: "));
}

}  // namespace
}  // namespace quivlet
