// The client core against loopback servers: every error text by the fault that causes it.
#include "api/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "api/models.h"
#include "net/loopback_server.h"

namespace quivlet::api {
namespace {

using quivlet::testing::LoopbackServer;

// The loopback server's v2 GET route picks its reply from the last path part. Its v1 POST and
// DELETE routes record what they received and answer with a fixed body.
class ClientCore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = srv_.server();
    // The capture group holds the path after v2/, so each case name used in the tests maps to one
    // kind of fault.
    s.Get(R"(/wp-json/l4d2/v2/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
      std::string what = q.matches[1];
      last_target_ = q.target;
      if (what == "status")
        r.set_content(R"({"success":true,"data":{"last_cron_run":"x","extra":1}})",
                      "application/json");
      else if (what == "html200")
        r.set_content("<html>" + std::string(250, 'a') + "</html>", "text/html");
      else if (what == "empty200")
        r.set_content("", "application/json");
      else if (what == "shape")
        r.set_content(R"({"success":true,"data":{"last_cron_run":5}})", "application/json");
      else if (what == "created") {
        r.status = 201;
        r.set_content(R"({"ok":1})", "application/json");
      } else if (what == "forbidden") {
        r.status = 403;
        r.set_content(R"({"code":"rest_forbidden","message":"Sorry","data":{"status":403}})",
                      "application/json");
      } else if (what == "slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        r.set_content("{}", "application/json");
      } else if (what == "cut") {
        // Announces 500 bytes, writes only 6 and then returns false, so the connection ends in the
        // middle of the body.
        r.set_content_provider(500, "application/json",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("{\"succ", 6);
                                 return false;
                               });
      } else if (what == "loop")
        r.set_redirect("/wp-json/l4d2/v2/loop", 302);
      else {
        r.status = 404;
        r.set_content("<!DOCTYPE html><title>Not Found</title>", "text/html");
      }
    });
    // Records the method, content type, body and target so tests can check exactly what the client
    // sent.
    auto echo = [this](const httplib::Request& q, httplib::Response& r) {
      last_method_ = q.method;
      last_type_ = q.get_header_value("Content-Type");
      last_body_ = q.body;
      last_target_ = q.target;
      if (q.path.ends_with("/empty"))
        r.set_content("", "application/json");
      else
        r.set_content(R"({"success":true,"data":{"favorite_count":2,"added":true}})",
                      "application/json");
    };
    s.Post(R"(/wp-json/l4d2/v1/.*)", echo);
    s.Delete(R"(/wp-json/l4d2/v1/.*)", echo);
    base_ = srv_.start();
    // The client needs a base URL, a transport and a cookie jar before it makes any request.
    client_.BaseURL = base_;
    client_.transport = net::default_transport();
    client_.jar = std::make_shared<net::CookieJar>();
  }

  // Reads through the public v2 namespace.
  Result<> get(const std::string& what, StatusResponse& out) {
    return doGet(client_, buildPublicURL(client_, "/" + what), out);
  }

  LoopbackServer srv_;
  std::string base_;
  Client client_;
  std::string last_method_, last_type_, last_body_, last_target_;
};

TEST_F(ClientCore, DecodesAnswersAndDropsUnknownKeys) {
  StatusResponse st;
  ASSERT_TRUE(get("status", st));
  EXPECT_TRUE(st.Success);
  EXPECT_EQ(st.Data.LastCronRun, "x");
  // Keys the model does not know, such as extra, are dropped, and the re-encoded keys come out
  // sorted.
  EXPECT_EQ(json(st).dump(), R"({"data":{"last_cron_run":"x"},"success":true})");
}

TEST_F(ClientCore, ErrorTextsByFault) {
  StatusResponse st;
  // The HTML body appears in the parse error cut to its first 200 characters: "<html>" is 6 of
  // them, leaving 194 a's. Any non-2xx status, 201 included, gives "[HTTP n]" followed by the raw
  // body. A redirect loop ends in the connection-error text.
  struct Case {
    std::string what;
    std::string text;
  } cases[] = {
      {"html200",
       "failed to parse response: parse error at line 1, column 1: syntax error while "
       "parsing value - invalid literal; last read: '<', body: <html>" +
           std::string(194, 'a')},
      {"created", R"([HTTP 201] {"ok":1})"},
      {"forbidden",
       R"([HTTP 403] {"code":"rest_forbidden","message":"Sorry","data":{"status":403}})"},
      {"missing", "[HTTP 404] <!DOCTYPE html><title>Not Found</title>"},
      {"loop", "连接错误"},
  };
  for (const auto& c : cases) {
    auto r = get(c.what, st);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message, c.text) << c.what;
  }

  // An empty body still gets the ", body: " suffix, with nothing after it.
  auto empty = get("empty200", st);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().message.starts_with("failed to parse response: "));
  EXPECT_TRUE(empty.error().message.ends_with(", body: ")) << empty.error().message;

  auto shape = get("shape", st);
  ASSERT_FALSE(shape);
  EXPECT_TRUE(shape.error().message.starts_with("failed to parse response: "))
      << shape.error().message;
  // A field of the wrong type is a parse error, and the message names the field.
  EXPECT_NE(shape.error().message.find("last_cron_run"), std::string::npos);

  auto cut = get("cut", st);
  ASSERT_FALSE(cut);
  // A body cut short is reported as a read failure, not a parse failure.
  EXPECT_TRUE(cut.error().message.starts_with("failed to read response: ")) << cut.error().message;

  // A 150 ms timeout is shorter than the 500 ms delay, so the slow reply times out and is reported
  // with the connection-error text.
  client_.timeout = std::chrono::milliseconds(150);
  auto slow = get("slow", st);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message, "连接错误");
}

TEST_F(ClientCore, UnreachableAndMalformedAddresses) {
  StatusResponse st;
  LoopbackServer closed;
  // Starting and then stopping a server leaves an address where nothing listens.
  std::string dead = closed.start();
  closed.stop();
  EXPECT_EQ(doGet(client_, dead + "/x", st).error().message, "连接错误");
  // A space in the host makes building the request fail before any connection is attempted.
  auto bad = doGet(client_, "http://bad host/x", st);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("failed to create request: ")) << bad.error().message;
}

TEST_F(ClientCore, PostAndDeleteBodiesAndTheirParseErrors) {
  GroupFavOpResponse op;
  ASSERT_TRUE(doPost(client_, "/groups/favorites", GroupFavInput{"a<b>&c"}, op));
  EXPECT_EQ(last_method_, "POST");
  EXPECT_EQ(last_type_, "application/json");
  EXPECT_EQ(last_body_, R"({"group_name":"a\u003cb\u003e\u0026c"})");
  EXPECT_EQ(json(op.Data).dump(), R"({"added":true,"favorite_count":2})");

  // DELETE sends no body, and a relative path is joined to the v1 base.
  ASSERT_TRUE(doDelete(client_, "/maps/favorites/folders/3", op));
  EXPECT_EQ(last_method_, "DELETE");
  EXPECT_EQ(last_target_, "/wp-json/l4d2/v1/maps/favorites/folders/3");
  EXPECT_TRUE(last_body_.empty());

  std::string full =
      buildURL(client_, "/maps/favorites", {{"map_id", {"9"}}, {"folder_id", {"4"}}});
  ASSERT_TRUE(doDelete(client_, full, op));
  EXPECT_EQ(last_target_, "/wp-json/l4d2/v1/maps/favorites?folder_id=4&map_id=9");

  auto post_empty = doPost(client_, "/empty", json::object(), op);
  ASSERT_FALSE(post_empty);
  EXPECT_TRUE(post_empty.error().message.starts_with("failed to parse response: "));
  // For POST and DELETE, parse errors leave out the body, unlike GET.
  EXPECT_EQ(post_empty.error().message.find(", body:"), std::string::npos);
  auto del_empty = doDelete(client_, "/empty", op);
  ASSERT_FALSE(del_empty);
  EXPECT_EQ(del_empty.error().message.find(", body:"), std::string::npos);

  // These bytes are not valid UTF-8, so turning the body into JSON text fails before anything is
  // sent.
  auto bad_body = doPost(client_, "/x", json("\xff\xfe"), op);
  ASSERT_FALSE(bad_body);
  EXPECT_TRUE(bad_body.error().message.starts_with("failed to marshal body: "))
      << bad_body.error().message;
}

TEST(ClientUrls, QueryEncodingAndNamespaces) {
  Client c{.BaseURL = "https://site.test"};
  EXPECT_EQ(buildURL(c, "/maps"), "https://site.test/wp-json/l4d2/v1/maps");
  EXPECT_EQ(buildURL(c, "/maps", {}), "https://site.test/wp-json/l4d2/v1/maps");
  EXPECT_EQ(buildPublicURL(c, "/servers/detail", {{"address", {"1.2.3.4:27015"}}}),
            "https://site.test/wp-json/l4d2/v2/servers/detail?address=1.2.3.4%3A27015");
  // Keys sort by byte value, so upper-case B comes before a. Spaces become +, while other reserved
  // and non-ASCII bytes are percent-encoded. Repeated values give repeated keys, and an empty
  // value keeps its =.
  EXPECT_EQ(encodeQuery({{"z", {"1"}}, {"a b", {"x y", "死/&"}}, {"B", {""}}}),
            "B=&a+b=x+y&a+b=%E6%AD%BB%2F%26&z=1");
  // A full URL passes through unchanged, even one for another host, while a path is joined to the
  // v1 base.
  EXPECT_EQ(deleteURL(c, "https://other.test/x?y=1"), "https://other.test/x?y=1");
  EXPECT_EQ(deleteURL(c, "/maps/favorites/folders/3"),
            "https://site.test/wp-json/l4d2/v1/maps/favorites/folders/3");
}

}  // namespace
}  // namespace quivlet::api
