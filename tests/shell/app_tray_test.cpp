// The tray and notification methods through the method table: without a tray (headless)
// and with an in-memory shell that records what the core asked of the window.
#include <gtest/gtest.h>

#include <chrono>

#include "app/app.h"
#include "shell/headless/headless_shell.h"

namespace quivlet {
namespace {

// Counts each request the core makes of the tray; is_closed lets a test say the tray's window is
// gone.
struct FakeTray : shell::TrayControl {
  bool is_closed = false, allow_close = false;
  int hides = 0, menu_closes = 0, restores = 0;
  bool closed() const override { return is_closed; }
  void post_hide() override { ++hides; }
  void post_close_menu() override { ++menu_closes; }
  void set_allow_close() override { allow_close = true; }
  void post_restore() override { ++restores; }
};

// Remembers whether it is mapped and the last height it was laid out with; is_visible reports the
// mapped flag.
struct FakeSurface : shell::NotificationSurface {
  bool mapped = false;
  int height = 0;
  void show() override { mapped = true; }
  void hide() override { mapped = false; }
  void layout(int h) override { height = h; }
  bool is_visible() override { return mapped; }
};

// Hands out its own tray and surface, and keeps the TrayHooks from init_tray so a test can fire
// the tray's callbacks directly.
struct FakeShell : shell::HeadlessShell {
  FakeTray tray;
  FakeSurface surface;
  shell::TrayHooks hooks;
  int presents = 0, surfaces_made = 0, shapes = 0;
  bool quit_called = false;
  shell::TrayControl* init_tray(shell::TrayHooks h) override {
    hooks = std::move(h);
    return &tray;
  }
  shell::NotificationSurface* create_notification_surface() override {
    ++surfaces_made;
    return &surface;
  }
  void refresh_window_shape() override { ++shapes; }
  void present_window() override { ++presents; }
  void quit() override { quit_called = true; }
};

// Calls a bridge method by name. An error fails the test with its message and yields a null json.
json call(app::App& app, const char* name, json args = json::array()) {
  auto r = app.methods.call(bridge::method_id(name), args);
  EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message);
  return r ? *r : json();
}

// Collects every frame already waiting, since with a zero timeout next returns empty once the
// queue is dry.
std::vector<std::string> drain(const std::shared_ptr<bridge::EventHub::Subscription>& sub) {
  std::vector<std::string> out;
  while (auto f = sub->next(std::chrono::milliseconds(0))) out.push_back(*f);
  return out;
}

TEST(AppTray, WithoutATrayCloseToTrayQuits) {
  app::App app;
  FakeShell shell;
  app.setApplication(&shell);  // no prepareWindow: no tray yet
  // With no tray, CloseToTray quits the shell instead of hiding anything.
  call(app, "CloseToTray");
  EXPECT_TRUE(shell.quit_called);
  EXPECT_EQ(shell.tray.hides, 0);
}

TEST(AppTray, TrayReadyOnceThenHideCloseAndSecondLaunchGoThroughIt) {
  app::App app;
  FakeShell shell;
  app.setApplication(&shell);
  auto sub = app.events.subscribe();
  app.prepareWindow();
  app.prepareWindow();  // every page load reports ready; the tray starts once
  // So a single tray-ready frame with empty data goes out, and the window shape is refreshed once.
  EXPECT_EQ(drain(sub), std::vector<std::string>{"event: window:tray-ready\ndata: \n\n"});
  EXPECT_EQ(shell.shapes, 1);

  // With a tray, closing hides the window instead of quitting, and a second launch restores it
  // through the tray rather than through present_window.
  call(app, "CloseToTray");
  EXPECT_EQ(shell.tray.hides, 1);
  EXPECT_FALSE(shell.quit_called);
  app.onSecondInstanceLaunch();
  EXPECT_EQ(shell.tray.restores, 1);
  EXPECT_EQ(shell.presents, 0);

  // Tray callbacks come back as events, with the action path sent as a JSON string.
  shell.hooks.on_request_close();
  shell.hooks.on_action("/maps");
  EXPECT_EQ(drain(sub), (std::vector<std::string>{"event: window:request-close\ndata: \n\n",
                                                  "event: window:tray-action\ndata: \"/maps\"\n\n"}));

  call(app, "QuitApp");
  EXPECT_TRUE(shell.tray.allow_close) << "the quit must not be referred to the interface again";
  EXPECT_TRUE(shell.quit_called);

  // Once the tray reports closed, the app acts as if it had none: CloseToTray quits, and a second
  // launch presents the window through the shell.
  shell.tray.is_closed = true;  // the window is gone
  shell.quit_called = false;
  call(app, "CloseToTray");
  EXPECT_TRUE(shell.quit_called);
  app.onSecondInstanceLaunch();
  EXPECT_EQ(shell.presents, 1);
}

TEST(AppTray, SyncTrayMenuKeepsTheSanitisedStateAndClosesAnOpenMenu) {
  app::App app;
  FakeShell shell;
  app.setApplication(&shell);
  app.prepareWindow();
  // menu_state can already be read through the hooks right after prepareWindow.
  EXPECT_TRUE(shell.hooks.menu_state()->Items.empty()) << "an empty state before the first sync";
  // Of the three items only the first /maps survives; its repeat and /tools/fonts are dropped. The
  // theme accent is kept, and the tray is asked once to close its menu.
  call(app, "SyncTrayMenu", json::array({json::parse(R"({"ready": true, "items": [
      {"id": "/maps", "label": "地图", "enabled": true},
      {"id": "/tools/fonts", "label": "字体", "enabled": true},
      {"id": "/maps", "label": "again", "enabled": true}],
      "theme": {"accent": "#112233"}})")}));
  auto state = shell.hooks.menu_state();
  ASSERT_EQ(state->Items.size(), 1u);
  EXPECT_EQ(state->Items[0].Label, "地图");
  EXPECT_EQ(state->Theme.Accent, "#112233");
  EXPECT_EQ(shell.tray.menu_closes, 1);
}

TEST(AppNotifications, HeadlessHasNoWindowAndIgnoresEverything) {
  app::App app;
  shell::HeadlessShell headless;
  app.setApplication(&headless);
  auto sub = app.events.subscribe();
  // The headless shell has no notification surface, so every notification method has no effect and
  // Ready returns an empty list.
  call(app, "PushDesktopNotification", json::array({json{{"title", "t"}}}));
  EXPECT_EQ(call(app, "DesktopNotificationReady"), json::array());
  call(app, "ResizeDesktopNotification", json::array({200}));
  call(app, "HideDesktopNotification");
  EXPECT_TRUE(drain(sub).empty());
}

TEST(AppNotifications, QueueThenLiveEventsAndRelays) {
  app::App app;
  FakeShell shell;
  app.setApplication(&shell);
  auto sub = app.events.subscribe();
  call(app, "PushDesktopNotification", json::array({json{{"title", ""}}}));
  EXPECT_EQ(shell.surfaces_made, 0) << "a notification without title makes no window";
  // The first titled payload is what creates the surface.
  call(app, "PushDesktopNotification", json::array({json{{"title", "好友上线"}, {"kind", "error"}}}));
  EXPECT_EQ(shell.surfaces_made, 1);
  EXPECT_TRUE(drain(sub).empty()) << "queued until the page is ready";
  // Ready hands back the queue with its defaults filled in: the error kind gets 10000 ms, the
  // source becomes system and the id takes the ovnq- prefix. Then the surface is shown.
  json queued = call(app, "DesktopNotificationReady");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["durationMs"], 10000);
  EXPECT_EQ(queued[0]["source"], "system");
  EXPECT_TRUE(queued[0]["id"].get<std::string>().starts_with("ovnq-"));
  EXPECT_TRUE(shell.surface.mapped);

  // After Ready, each push goes straight out as a notification:incoming event.
  call(app, "PushDesktopNotification", json::array({json{{"id", "n2"}, {"title", "下载完成"}}}));
  auto frames = drain(sub);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].starts_with("event: notification:incoming\ndata: {")) << frames[0];
  EXPECT_NE(frames[0].find("\"id\":\"n2\""), std::string::npos);

  // A height of 900 is clamped to the 520-pixel maximum.
  call(app, "ResizeDesktopNotification", json::array({900}));
  EXPECT_EQ(shell.surface.height, 520);
  call(app, "HideDesktopNotification");
  EXPECT_FALSE(shell.surface.mapped);

  call(app, "OpenNotificationTarget", json::array({""}));
  call(app, "NotifyDesktopNotificationDismissed", json::array({""}));
  EXPECT_TRUE(drain(sub).empty()) << "empty target and id are ignored";
  EXPECT_EQ(shell.presents, 0);
  // prepareWindow never ran here. A non-empty target presents the window and sends a navigate
  // event, and a non-empty id sends a dismissed event.
  call(app, "OpenNotificationTarget", json::array({"/downloads"}));
  call(app, "NotifyDesktopNotificationDismissed", json::array({"n2"}));
  EXPECT_EQ(shell.presents, 1) << "no tray: the shell shows the window";
  EXPECT_EQ(drain(sub), (std::vector<std::string>{
                            "event: notification:navigate\ndata: {\"target\":\"/downloads\"}\n\n",
                            "event: notification:dismissed\ndata: {\"id\":\"n2\"}\n\n"}));
}

}  // namespace
}  // namespace quivlet
