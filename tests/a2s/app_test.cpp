// The bound methods through the application's method table and event streams, as the
// interface calls them (real loopback sockets, the process-wide engine).
#include <gtest/gtest.h>

#include "a2s/fake_server.h"
#include "a2s/protocol.h"
#include "app/app.h"

namespace quivlet {
namespace {

using a2s::testing::FakeServer;

TEST(A2sBoundMethods, LocalQueryAndDetail) {
  a2s::testing::GameServerSetup s;
  s.players = {{"Francis", 5, 12.5}};
  FakeServer server(a2s::testing::game_server(s));
  FakeServer silent([](const a2s::Bytes&) { return std::vector<a2s::testing::Reply>{}; });
  std::string up = "127.0.0.1:" + std::to_string(server.port());
  std::string down = "127.0.0.1:" + std::to_string(silent.port());

  app::App app;
  app.setApplication(nullptr);
  auto sub = app.events.subscribe();

  Result<json> list = app.methods.call(bridge::method_id("QueryServersLocally"),
                                       json::array({"q1", json::array({down, up})}));
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]["server_address"], down);
  EXPECT_EQ((*list)[0]["online"], false);
  EXPECT_TRUE((*list)[0]["player_list"].is_null());
  EXPECT_EQ((*list)[1]["online"], true);
  EXPECT_EQ((*list)[1]["player_list"][0]["name"], "Francis");

  std::vector<std::string> frames;
  while (auto f = sub->next(std::chrono::milliseconds(0))) frames.push_back(*f);
  ASSERT_EQ(frames.size(), 3u);
  // The answering server is reported first; done comes last with the totals.
  EXPECT_TRUE(frames[0].starts_with("event: a2s:result:q1\ndata: {")) << frames[0];
  EXPECT_NE(frames[0].find("\"online\":true"), std::string::npos);
  EXPECT_TRUE(frames[1].starts_with("event: a2s:result:q1\n"));
  // Each result's frame is the one its tree gives (the answer holds the same records).
  EXPECT_EQ(frames[0], bridge::EventHub::frame("a2s:result:q1", {(*list)[1]}));
  EXPECT_EQ(frames[1], bridge::EventHub::frame("a2s:result:q1", {(*list)[0]}));
  EXPECT_EQ(frames[2], "event: a2s:done:q1\ndata: {\"online\":1,\"total\":2}\n\n");

  Result<json> detail =
      app.methods.call(bridge::method_id("QueryServerDetailLocally"), json::array({up}));
  ASSERT_TRUE(detail);
  EXPECT_EQ((*detail)["success"], true);
  EXPECT_EQ((*detail)["data"]["vac"], 1);
  EXPECT_EQ((*detail)["data"]["player_list"][0]["score"], 5);
  detail = app.methods.call(bridge::method_id("QueryServerDetailLocally"), json::array({down}));
  ASSERT_TRUE(detail);
  EXPECT_EQ((*detail)["data"]["online"], false);
  EXPECT_EQ((*detail)["data"]["player_list"], json::array());
  EXPECT_FALSE(sub->next(std::chrono::milliseconds(0)));  // the detail query emits nothing
}

}  // namespace
}  // namespace quivlet
