// The desktop notification window's back-end side: the payload record, defaults, the
// queue kept until the notification page announces itself, and the window's height and
// visibility. The window itself is a NotificationSurface from the shell (a second GTK
// window showing "/notification.html"); tests use an in-memory one.
//
// NotificationPayload JSON: {"id", "kind", "title", "message", "source",
//   "iconUrl" (left out when empty), "actionTarget" (left out when empty),
//   "durationMs" (left out when 0), "createdAt" (Unix ms)}
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include "util/json_record.h"

namespace quivlet::shell {

struct NotificationPayload {
  std::string ID, Kind, Title, Message, Source, IconURL, ActionTarget;
  int64_t DurationMS = 0;
  int64_t CreatedAt = 0;
};
template <class V>
void visit(V& v, NotificationPayload& r) {
  v("id", r.ID);
  v("kind", r.Kind);
  v("title", r.Title);
  v("message", r.Message);
  v("source", r.Source);
  v.omit_empty("iconUrl", r.IconURL);
  v.omit_empty("actionTarget", r.ActionTarget);
  v.omit_empty("durationMs", r.DurationMS);
  v("createdAt", r.CreatedAt);
}
QUIVLET_JSON_RECORD(NotificationPayload)

// Empty id → "ovnq-<Unix ns>", CreatedAt 0 → now (Unix ms), kind "info", source "system",
// a duration of 0 or below → 10000 ms for "error", 6000 ms otherwise.
void fillNotificationDefaults(NotificationPayload& p, int64_t now_unix_ns);

// The window, as the host drives it. Every call may come from any thread.
class NotificationSurface {
 public:
  virtual ~NotificationSurface() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // 400 × height at the bottom-right of the primary monitor's work area.
  virtual void layout(int height) = 0;
  // The window is really mapped on screen.
  virtual bool is_visible() = 0;
};

class DesktopNotificationHost {
 public:
  static constexpr int kMinHeight = 96, kMaxHeight = 520;
  static constexpr size_t kMaxPending = 20;

  explicit DesktopNotificationHost(NotificationSurface& win) : win_(win) {}

  // Returns true when the payload should be emitted now ("notification:incoming"); false
  // when it was queued for the page (or dropped for lack of a title).
  bool push(const NotificationPayload& p);
  // The page is ready: the queued payloads in order (the queue is emptied); the window is
  // shown when there were any.
  std::vector<NotificationPayload> ready();
  void resize(int height);
  void hide();
  void show();

  int height() const;
  bool visible() const;

 private:
  NotificationSurface& win_;
  mutable std::mutex mu_;
  bool ready_ = false, visible_ = false;
  int height_ = kMinHeight;
  std::deque<NotificationPayload> pending_;
};

}  // namespace quivlet::shell
