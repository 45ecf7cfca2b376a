// The service object: Greet, events before and after the application exists, dialogs
// without a running application.
#include <gtest/gtest.h>

#include "app/app.h"
#include "shell/headless/headless_shell.h"

namespace quivlet {
namespace {

// Greet is called through the method table by its id. The three names (empty, non-ASCII and one
// with a newline inside) all get the same fixed reply, so the argument never shapes the answer.
TEST(AppCore, GreetAnswersTheSameWhateverItIsGiven) {
  app::App app;
  for (const char* name : {"", "世界", "x\ny"}) {
    auto r = app.methods.call(bridge::method_id("Greet"), json::array({name}));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "Tovanel Quivlet Ready");
  }
}

// The subscription exists before any event is emitted, so an empty next() means emitEvent dropped
// the event because no application was set. A zero timeout makes next() return at once instead of
// waiting.
TEST(AppCore, EventsFlowOnlyOnceTheApplicationExists) {
  app::App app;
  auto sub = app.events.subscribe();
  app.emitEvent("window:file-drop", json{{"files", {"/a.vpk"}}});
  EXPECT_FALSE(sub->next(std::chrono::milliseconds(0)));
  shell::HeadlessShell shell;
  app.setApplication(&shell);
  app.emitEvent("window:file-drop", json{{"files", {"/a.vpk"}}});
  auto f = sub->next(std::chrono::milliseconds(0));
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, "event: window:file-drop\ndata: {\"files\":[\"/a.vpk\"]}\n\n");
  // An event emitted with no payload still produces its data line, left empty, followed by the
  // blank line that ends the frame.
  app.emitEvent("window:tray-ready");
  EXPECT_EQ(*sub->next(std::chrono::milliseconds(0)), "event: window:tray-ready\ndata: \n\n");
}

TEST(AppCore, DialogsNeedARunningApplication) {
  const std::string text = "dialogs are unavailable without a running application";
  app::App app;
  shell::HeadlessShell headless;
  // The first round runs with nothing set and the second after the headless shell is set. Both
  // must refuse all three dialogs with the same message, so a headless shell counts as no running
  // application for dialogs.
  for (shell::Shell* shell : {static_cast<shell::Shell*>(nullptr), static_cast<shell::Shell*>(&headless)}) {
    if (shell) app.setApplication(shell);
    auto one = app.openFile("选择字体文件", {{"字体文件", "*.ttf;*.ttc;*.otf"}});
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message, text);
    auto many = app.openFiles("选择模组文件", {{"VPK 模组文件", "*.vpk"}});
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message, text);
    auto dir = app.openDirectory("选择下载保存目录");
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().message, text);
  }
}

}  // namespace
}  // namespace quivlet
