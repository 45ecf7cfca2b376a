// The notification window's back-end side: defaults, the queue before the page is
// ready, height limits and visibility, against an in-memory window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/notification_host.h"

namespace quivlet {
namespace {

// Counts shows and hides so the tests can tell a repeated show from a single one.
struct FakeWindow : shell::NotificationSurface {
  bool mapped = false;
  int height = 0, shows = 0, hides = 0;
  void show() override {
    mapped = true;
    ++shows;
  }
  void hide() override {
    mapped = false;
    ++hides;
  }
  void layout(int h) override { height = h; }
  bool is_visible() override { return mapped; }
};

shell::NotificationPayload titled(std::string title) {
  shell::NotificationPayload p;
  p.Title = std::move(title);
  return p;
}

TEST(NotificationDefaults, FilledOnlyWhereMissing) {
  shell::NotificationPayload p = titled("下载完成");
  // The id is "ovnq-" plus the given number, and CreatedAt is that number divided by 1,000,000.
  // The kind becomes info, the source system and the duration 6000.
  shell::fillNotificationDefaults(p, 1700000000123456789);
  EXPECT_EQ(p.ID, "ovnq-1700000000123456789");
  EXPECT_EQ(p.CreatedAt, 1700000000123);
  EXPECT_EQ(p.Kind, "info");
  EXPECT_EQ(p.Source, "system");
  EXPECT_EQ(p.DurationMS, 6000);

  // An error with a non-positive duration gets 10000 ms, while an id and CreatedAt that are
  // already set are kept.
  shell::NotificationPayload e = titled("失败");
  e.Kind = "error";
  e.DurationMS = -5;
  e.ID = "x";
  e.CreatedAt = 7;
  shell::fillNotificationDefaults(e, 1);
  EXPECT_EQ(e.DurationMS, 10000);
  EXPECT_EQ(e.ID, "x");
  EXPECT_EQ(e.CreatedAt, 7);
}

TEST(NotificationDefaults, JsonLeavesOutEmptyOptionalKeys) {
  shell::NotificationPayload p = titled("t");
  // Keys are camelCase, and empty strings and a zero duration are left out. Parsing reads the same
  // keys back.
  nlohmann::json j = p;
  EXPECT_FALSE(j.contains("iconUrl"));
  EXPECT_FALSE(j.contains("actionTarget"));
  EXPECT_FALSE(j.contains("durationMs"));
  p.ActionTarget = "/downloads";
  p.DurationMS = 1000;
  j = p;
  EXPECT_EQ(j["actionTarget"], "/downloads");
  EXPECT_EQ(j["durationMs"], 1000);
  auto back = nlohmann::json::parse(R"({"title":"a","iconUrl":"i","createdAt":5})").get<shell::NotificationPayload>();
  EXPECT_EQ(back.IconURL, "i");
  EXPECT_EQ(back.CreatedAt, 5);
}

TEST(NotificationHost, QueuesTheNewestTwentyUntilThePageIsReady) {
  FakeWindow w;
  shell::DesktopNotificationHost host(w);
  // push returns false while a payload is only queued. Of 25 pushes the oldest five are dropped,
  // which keeps n5 to n24.
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(host.push(titled("n" + std::to_string(i))));
  EXPECT_FALSE(host.push(titled(""))) << "no title: dropped";
  EXPECT_EQ(w.shows, 0) << "nothing is shown before the page can draw it";
  // ready returns the queue oldest first and shows the window.
  auto queued = host.ready();
  ASSERT_EQ(queued.size(), 20u);
  EXPECT_EQ(queued.front().Title, "n5");
  EXPECT_EQ(queued.back().Title, "n24");
  EXPECT_TRUE(w.mapped);
  EXPECT_TRUE(host.ready().empty()) << "the queue was emptied";
  EXPECT_TRUE(host.push(titled("live"))) << "once ready, payloads go out at once";
}

TEST(NotificationHost, ReadyWithoutQueueShowsNothing) {
  FakeWindow w;
  shell::DesktopNotificationHost host(w);
  // With an empty queue, ready leaves the window hidden.
  EXPECT_TRUE(host.ready().empty());
  EXPECT_EQ(w.shows, 0);
}

TEST(NotificationHost, HeightIsClampedAndHideResetsIt) {
  FakeWindow w;
  shell::DesktopNotificationHost host(w);
  // Heights below 96 or above 520 are clamped to those bounds, and a resize while hidden also
  // shows the window.
  host.resize(50);
  EXPECT_EQ(w.height, 96);
  EXPECT_TRUE(w.mapped);
  host.resize(900);
  EXPECT_EQ(w.height, 520);
  EXPECT_EQ(w.shows, 1) << "already visible: only laid out again";
  host.resize(230);
  EXPECT_EQ(host.height(), 230);
  // hide resets the height to the 96 minimum, and the next show lays the window out at that
  // height.
  host.hide();
  EXPECT_FALSE(w.mapped);
  EXPECT_FALSE(host.visible());
  EXPECT_EQ(w.height, 96);
  host.show();
  EXPECT_TRUE(w.mapped);
  EXPECT_EQ(w.height, 96);
}

TEST(NotificationHost, ShowAgainWhenTheWindowWasUnmappedBehindOurBack) {
  FakeWindow w;
  shell::DesktopNotificationHost host(w);
  // show skips the call while the window reports visible, and calls it again once is_visible turns
  // false.
  host.show();
  host.show();
  EXPECT_EQ(w.shows, 1);
  w.mapped = false;  // e.g. the window manager hid it
  host.show();
  EXPECT_EQ(w.shows, 2);
}

}  // namespace
}  // namespace quivlet
