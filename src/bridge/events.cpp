/*
 * Fans out Server-Sent Events frames to subscribers. subscribe registers a per-page Subscription;
 * emit and emit_json build the whole frame text once, and deliver appends it to each queue under
 * that subscription's own lock, then wakes its waiters and notify callback. The hub's mutex guards
 * only the subscriber list and the closing flag, and it is released before any subscription lock
 * is taken. After close_all, every new subscription comes back already closed.
 */
#include "bridge/events.h"

#include <algorithm>

namespace quivlet::bridge {

std::optional<std::string> EventHub::Subscription::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  // The predicate absorbs spurious wakeups. Frames still queued are handed out after close;
  // nullopt comes only once the queue is empty or the wait runs out.
  cv_.wait_for(lock, wait, [&] { return !frames_.empty() || closed_; });
  if (frames_.empty()) return std::nullopt;
  std::string f = std::move(frames_.front());
  frames_.pop_front();
  return f;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void EventHub::Subscription::set_notify(std::function<void()> notify) {
  std::lock_guard lock(mu_);
  notify_ = std::move(notify);
}

void EventHub::Subscription::wake() {
  std::function<void()> notify;
  {
    std::lock_guard lock(mu_);
    // The callback is copied under the lock and run after the lock is released, so a callback that
    // calls back into this subscription does not deadlock on mu_.
    notify = notify_;
  }
  cv_.notify_all();
  if (notify) notify();
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto sub = std::make_shared<Subscription>();
  std::lock_guard lock(mu_);
  // The new subscription is not shared yet, so setting closed_ without its own lock is enough; its
  // next() returns nullopt at once.
  if (closing_) sub->closed_ = true;
  else subs_.push_back(sub);
  return sub;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& sub) {
  std::lock_guard lock(mu_);
  // Removal is by pointer identity, so an unknown or already removed subscription is a no-op. A
  // deliver that copied the list earlier can still append one more frame to it.
  subs_.erase(std::remove(subs_.begin(), subs_.end(), sub), subs_.end());
}

namespace {

// "event: <name>\ndata: " with room for `data` bytes more.
std::string frame_head(std::string_view name, size_t data) {
  std::string f;
  // The 16 bytes are "event: " (7) plus "\ndata: " (7) plus "\n\n" (2).
  f.reserve(name.size() + data + 16);
  f.append("event: ");
  // Event names are ours; a line break in one would split the frame.
  for (char c : name) f.push_back(c == '\n' || c == '\r' ? ' ' : c);
  f += "\ndata: ";
  return f;
}

}  // namespace

std::string EventHub::frame(std::string_view name, const std::vector<nlohmann::json>& values) {
  std::string f = frame_head(name, 0);
  if (values.size() == 1) {
    // A compact dump contains no line breaks; the replace handler turns invalid UTF-8 into U+FFFD
    // instead of throwing.
    f += values[0].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if (values.size() > 1) {
    // emit("x", {1, "a"}) yields "event: x\ndata: [1,\"a\"]\n\n".
    f += nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  f += "\n\n";
  return f;
}

std::string EventHub::frame_json(std::string_view name, std::string_view json_text) {
  std::string f = frame_head(name, json_text.size());
  const size_t start = f.size();
  f += json_text;
  // Only the bytes after the head are scanned. In JSON a raw line break can appear only as white
  // space, so a space keeps the value unchanged.
  for (size_t i = start; i < f.size(); ++i)
    if (f[i] == '\n' || f[i] == '\r') f[i] = ' ';
  f += "\n\n";
  return f;
}

void EventHub::emit(std::string_view name, const std::vector<nlohmann::json>& values) {
  deliver(frame(name, values));
}

void EventHub::emit_json(std::string_view name, std::string_view json_text) {
  deliver(frame_json(name, json_text));
}

void EventHub::deliver(std::string f) {
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mu_);
    // The list is copied so the hub lock is not held while queueing or notifying; a page that
    // subscribes after this copy misses this frame.
    targets = subs_;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    Subscription& s = *targets[i];
    {
      std::lock_guard lock(s.mu_);
      if (s.closed_) continue;
      // Dropping the oldest frame keeps every queue at no more than 4096 frames.
      if (s.frames_.size() >= kMaxQueued) s.frames_.pop_front();
      // The last page takes the frame itself, the others a copy.
      if (i + 1 == targets.size()) s.frames_.push_back(std::move(f));
      else s.frames_.push_back(f);
    }
    // wake() locks s.mu_ again, so it runs only after the scope above has released it.
    s.wake();
  }
}

void EventHub::close_all() {
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mu_);
    closing_ = true;
    // Swapping empties subs_, so subscriber_count drops to 0 and later frames reach nobody.
    targets.swap(subs_);
  }
  for (auto& s : targets) {
    {
      std::lock_guard lock(s->mu_);
      s->closed_ = true;
    }
    s->wake();
  }
}

size_t EventHub::subscriber_count() const {
  std::lock_guard lock(mu_);
  return subs_.size();
}

}  // namespace quivlet::bridge
