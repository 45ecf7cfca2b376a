// Named events pushed to every open page. Each page holds one subscription (one
// Server-Sent Events stream); emit() formats the frame once and appends it to every
// subscriber's queue, so it never waits on a page. A page that stops reading loses its
// oldest frames past kMaxQueued rather than growing without bound.
//
// Frequent events (one per queried server) skip the JSON tree: their value is written as
// text with JsonOut (util/json_out.h), the same bytes the tree's dump gives, and sent with
// emit_json().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quivlet::bridge {

class EventHub {
 public:
  static constexpr size_t kMaxQueued = 4096;

  class Subscription {
   public:
    // Next frame, or nullopt after `wait` without one (or when the hub is closing).
    std::optional<std::string> next(std::chrono::milliseconds wait);
    bool closed() const;
    // Called (from the emitting thread, without locks held) after each new frame and when
    // the hub closes; null: nobody is told. For streams served by an event loop.
    void set_notify(std::function<void()> notify);

   private:
    friend class EventHub;
    void wake();
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::function<void()> notify_;
    std::deque<std::string> frames_;
    bool closed_ = false;
  };

  std::shared_ptr<Subscription> subscribe();
  void unsubscribe(const std::shared_ptr<Subscription>& sub);

  // No value: data is empty. One value: data is that value's JSON. Several: a JSON array.
  void emit(std::string_view name, const std::vector<nlohmann::json>& values = {});
  // One value given as its JSON text (written by JsonOut): the frame emit() sends for that
  // value, byte for byte. JSON text holds no line break but as white space, which would
  // split the frame: any there is sent as a space.
  void emit_json(std::string_view name, std::string_view json_text);

  // Wakes every stream so the server can stop.
  void close_all();
  size_t subscriber_count() const;

  // The SSE frame of one event ("event: …\ndata: …\n\n").
  static std::string frame(std::string_view name, const std::vector<nlohmann::json>& values);
  static std::string frame_json(std::string_view name, std::string_view json_text);

 private:
  // Appends the frame to every open subscription's queue and wakes it.
  void deliver(std::string frame);

  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Subscription>> subs_;
  bool closing_ = false;
};

}  // namespace quivlet::bridge
