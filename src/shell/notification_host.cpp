/*
 * Fills notification defaults and mediates between the back end and the notification surface under
 * one mutex. push() queues payloads until the page calls ready(), keeping at most kMaxPending of
 * them. show(), resize() and hide() keep visible_ and height_ in step with the calls made on win_.
 */
#include "shell/notification_host.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quivlet::shell {

namespace {
template <typename T>
void get_opt(const nlohmann::json& j, const char* key, T& out) {
  // Writes out only when the key exists and is not null; otherwise out keeps its value.
  if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(out);
}
}  // namespace

void fillNotificationDefaults(NotificationPayload& p, int64_t now_ns) {
  // Example: with now_ns 5000000000, the ID becomes "ovnq-5000000000" and CreatedAt becomes 5000.
  if (p.ID.empty()) p.ID = "ovnq-" + std::to_string(now_ns);
  if (p.CreatedAt == 0) p.CreatedAt = now_ns / 1000000;
  if (p.Kind.empty()) p.Kind = "info";
  if (p.Source.empty()) p.Source = "system";
  if (p.DurationMS <= 0) p.DurationMS = p.Kind == "error" ? 10000 : 6000;
}

bool DesktopNotificationHost::push(const NotificationPayload& p) {
  if (p.Title.empty()) return false;
  {
    std::lock_guard lock(mu_);
    if (!ready_) {
      pending_.push_back(p);
      while (pending_.size() > kMaxPending) pending_.pop_front();
      return false;
    }
  }
  // Called after the lock is released, because show() takes mu_ itself and std::mutex cannot be
  // locked twice.
  show();
  return true;
}

std::vector<NotificationPayload> DesktopNotificationHost::ready() {
  std::vector<NotificationPayload> out;
  {
    std::lock_guard lock(mu_);
    ready_ = true;
    out.assign(pending_.begin(), pending_.end());
    pending_.clear();
  }
  if (!out.empty()) show();
  return out;
}

void DesktopNotificationHost::show() {
  std::lock_guard lock(mu_);
  // visible_ alone is not trusted: if the surface reports that it is not mapped, it is laid out
  // and shown again.
  if (visible_ && win_.is_visible()) return;
  visible_ = true;
  win_.layout(height_);
  win_.show();
}

void DesktopNotificationHost::resize(int height) {
  std::lock_guard lock(mu_);
  // For example, 600 becomes 520 and 50 becomes 96.
  height_ = std::clamp(height, kMinHeight, kMaxHeight);
  bool was_visible = visible_;
  visible_ = true;
  win_.layout(height_);
  if (!was_visible) win_.show();
}

void DesktopNotificationHost::hide() {
  std::lock_guard lock(mu_);
  visible_ = false;
  // Resets the height, so the next show starts at the minimum size.
  height_ = kMinHeight;
  win_.hide();
  win_.layout(kMinHeight);
}

int DesktopNotificationHost::height() const {
  std::lock_guard lock(mu_);
  return height_;
}

bool DesktopNotificationHost::visible() const {
  std::lock_guard lock(mu_);
  return visible_;
}

}  // namespace quivlet::shell
