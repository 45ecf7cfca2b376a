// The studio's bound methods through the method table, with the interface's JSON: state,
// defaults, apply and remove on a fake game folder, and an error reaching the caller.
#include <gtest/gtest.h>

#include "app/app.h"
#include "radial/radial_fixture.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using radialtest::FakeGame;
using nlohmann::json;

// Calls a bound method the way the interface does: the name is turned into an id with
// bridge::method_id, and the arguments go in as a JSON array.
Result<json> call(app::App& app, const char* method, json args) {
  return app.methods.call(bridge::method_id(method), args);
}

// home is declared before app, so it is constructed before the App and destroyed after it.
TEST(RadialMethods, StateApplyAndRemoveThroughTheBridge) {
  testing_support::ScratchHome home;
  app::App app;
  FakeGame g;
  // An add-on list with one enabled entry, so the game folder is not empty of add-ons when the
  // studio reads it.
  g.writeAddonList({{"a.vpk", true}});

  // The game is identified by its executable path. The state reports the content folder as
  // gameDir, not installed, the default 300-wide canvas, sector shapes as {x, y} objects, labelled
  // lists and the theme colours.
  auto st = call(app, "GetRadialMenuState", json::array({g.gamePath}));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ((*st)["gameDir"], g.content.string());
  EXPECT_EQ((*st)["installed"], false);
  EXPECT_EQ((*st)["width"], 300);
  EXPECT_EQ((*st)["sectors"][1]["key"], "North");
  EXPECT_EQ((*st)["sectors"][1]["shape"][2], (json{{"x", 0.5}, {"y", 0.4}}));
  EXPECT_EQ((*st)["lists"][0]["label"], "指令盘 · 生还者 · 存活");
  EXPECT_EQ((*st)["theme"]["armedBg"], "200 80 0 192");

  // The interface's design: layout mode, one reshaped sector, a colour.
  json cfg = {{"width", 512},
              {"height", 384},
              {"layoutOnly", true},
              {"lists", json::array()},
              {"sectors", json::array({{{"key", "North"},
                                        {"enabled", true},
                                        {"shape", json::array({{{"x", 0}, {"y", 0}},
                                                               {{"x", 1}, {"y", 0}},
                                                               {{"x", 0.5}, {"y", 1}}})}}})},
              {"theme", {{"lineColor", "1 2 3 4"}}}};
  // layoutOnly with a 512×384 canvas and one sector. The returned message must name that canvas
  // size, the count of one sector and layout mode.
  auto applied = call(app, "ApplyRadialMenu", json::array({g.gamePath, cfg}));
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(*applied, "已生成 ovnq-radialmenu.vpk（画布 512×384，1 个方位，布局模式），重启游戏后生效");

  // Reading the state again after apply must show the package as installed, with the applied width
  // and line colour.
  st = call(app, "GetRadialMenuState", json::array({g.gamePath}));
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["installed"], true);
  EXPECT_EQ((*st)["width"], 512);
  EXPECT_EQ((*st)["theme"]["lineColor"], "1 2 3 4");
  // The defaults call returns the base width of 300 even though a package with width 512 is
  // installed, while still reporting installed.
  auto defaults = call(app, "GetRadialMenuDefaultLayout", json::array({g.gamePath}));
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["width"], 300);
  EXPECT_EQ((*defaults)["installed"], true);

  // Removing returns its message, and the package file must be gone from the add-ons folder.
  auto removed = call(app, "RemoveRadialMenu", json::array({g.gamePath}));
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "已移除快捷语音面板 addon，重启游戏后不再覆盖轮盘资源");
  EXPECT_FALSE(fs::exists(g.package()));

  // A path whose folder does not exist must come back as an error with this message prefix rather
  // than as a result.
  auto bad = call(app, "GetRadialMenuState", json::array({(g.root / "nowhere" / "x.exe").string()}));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("未找到游戏数据文件：")) << bad.error().message;
}

}  // namespace
}  // namespace quivlet
