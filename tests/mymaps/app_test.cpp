// ScanMyMaps as the interface calls it: through the method table, with its progress events.
#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "fixtures.h"

namespace quivlet {
namespace {

using namespace mymapstest;

// A file in the addons folder that is no package still counts toward totalVpks (3 here) and
// produces a warning rather than failing the whole call.
TEST(MyMapsBridge, ScanWithProgressEvents) {
  Game g;
  g.addon("a.vpk", {{"missions/a.txt", missionText("a", "A", {"a1"})}, {"maps/a1.bsp", mapNaming({})}});
  g.addon("b.vpk", {{"maps/b1.bsp", mapNaming({"custom/x"})}});
  g.file("left4dead2/addons/c.vpk", "junk");

  app::App app;
  app.setApplication(nullptr);
  auto sub = app.events.subscribe();
  auto result = app.methods.call(bridge::method_id("ScanMyMaps"), {g.exe()});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ((*result)["totalVpks"], 3);
  EXPECT_EQ((*result)["campaignCount"], 2);
  EXPECT_EQ((*result)["campaigns"][0]["displayTitle"], "b");
  EXPECT_EQ((*result)["campaigns"][0]["missingRefs"], 1);
  EXPECT_EQ((*result)["campaigns"][1]["identifier"], "a");
  EXPECT_EQ((*result)["warnings"], nlohmann::json::array({"c.vpk：解析失败（不是有效的 VPK 文件）"}));

  std::set<int> currents;
  // A zero timeout returns only frames already queued, so every progress event must have been
  // published before the call returned; the loop ends at the first empty poll.
  while (auto frame = sub->next(std::chrono::milliseconds(0))) {
    ASSERT_TRUE(frame->starts_with("event: mymaps:progress\ndata: ")) << *frame;
    auto data = nlohmann::json::parse(frame->substr(frame->find("data: ") + 6));
    EXPECT_EQ(data["total"], 3);
    int current = data["current"];
    // Progress follows name order here: current 1 must name "a.vpk", 2 "b.vpk" and 3 "c.vpk",
    // since 'a' + current - 1 gives the letter.
    EXPECT_EQ(data["name"], std::string(1, static_cast<char>('a' + current - 1)) + ".vpk");
    // insert(...).second is false for a repeated value, so a package reported twice fails here.
    EXPECT_TRUE(currents.insert(current).second);
  }
  EXPECT_EQ(currents, (std::set<int>{1, 2, 3}));

  // An empty game path makes the method call fail with the configuration message instead of
  // scanning anything.
  auto empty = app.methods.call(bridge::method_id("ScanMyMaps"), {""});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "游戏路径未设置，请先在启动页→菜单→本地路径中配置");
}

}  // namespace
}  // namespace quivlet
