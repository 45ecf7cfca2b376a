// The names tool's bound methods through the method table, with the interface's JSON.
#include <gtest/gtest.h>

#include "app/app.h"
#include "charnames/names_fixture.h"
#include "desktop/file_manager.h"

namespace quivlet {
namespace {

using namestest::FakeGame;
using nlohmann::json;

// Resolves the method name to its bridge id and dispatches through the app's method table, the
// route the interface's own calls take; the arguments are a JSON array in the method's parameter
// order.
Result<json> call(app::App& app, const char* method, json args) {
  return app.methods.call(bridge::method_id(method), args);
}

// Runs one fake game folder through the whole flow: read the state, apply one edit, read the
// installed state back, open the add-ons folder, remove the package, then send an empty game path,
// which is refused.
TEST(NameMethods, StateApplyRemoveAndOpenThroughTheBridge) {
  FakeGame g("schinese");
  app::App app;
  // The recording opener replaces the real file manager so the test can count open requests
  // without launching anything.
  auto opener = std::make_shared<desktop::RecordingFileManagerOpener>();
  app.fileManager = opener;

  auto st = call(app, "GetGameNameState", json::array({g.gamePath}));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ((*st)["language"], "schinese");
  EXPECT_EQ((*st)["replaceHud"], true);
  EXPECT_EQ((*st)["items"][0],
            (json{{"id", "bill"}, {"group", "survivor"}, {"code", "Bill"}, {"value", "比尔"}}));

  json edits = json::array({{{"id", "bill"}, {"value", "威廉"}}});
  // The arguments are game path, edits, replace-HUD flag and replace-subtitles flag; subtitles
  // stay off here, and the result message reports that.
  auto applied = call(app, "ApplyGameNames", json::array({g.gamePath, edits, true, false}));
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(*applied,
            "已应用 1 个角色名称（语言：简体中文）；击杀提示已替换；字幕未替换，重启游戏后生效");
  st = call(app, "GetGameNameState", json::array({g.gamePath}));
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["installed"], true);
  EXPECT_EQ((*st)["items"][0]["value"], "威廉");
  EXPECT_EQ((*st)["tokenFiles"],
            json::array({"closecaption_schinese.txt", "closecaption_english.txt"}));

  // This succeeds only because the apply above created the add-ons folder; the recording opener
  // must see exactly one open.
  auto opened = call(app, "OpenGameAddonsDir", json::array({g.gamePath}));
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_EQ(opener->calls().size(), 1u);

  auto removed = call(app, "RemoveGameNames", json::array({g.gamePath}));
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "已移除角色名称 addon，字幕已恢复，重启游戏后恢复默认名称");
  // An empty game path is refused with the not-configured message, even though both flags are on.
  auto bad = call(app, "ApplyGameNames", json::array({"", edits, true, true}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "未配置游戏路径");
}

}  // namespace
}  // namespace quivlet
