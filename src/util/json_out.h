// JSON text written straight into a string, for results too large to build as a tree first.
//
//   std::string text;
//   JsonOut out(text);
//   out.begin_array();
//   for (const auto& e : entries) write_json(out, e);   // records define write_json
//   out.end_array();
//
// The text is byte for byte what nlohmann's dump(-1, ' ', false, error_handler_t::replace)
// gives for the same values, the form every bridge answer is sent in: no spaces, non-ASCII
// text kept as UTF-8, control characters escaped (\b \t \n \f \r, others \u00xx), and each
// invalid UTF-8 sequence replaced by U+FFFD exactly where that dump replaces it. Objects are
// written in the order the caller gives their keys; nlohmann's json sorts them, so a record
// mirroring a json object writes its keys in byte order.
//
// A record opts in by defining `void write_json(JsonOut&, const Record&)` beside its to_json;
// ListOrNull<T> and std::vector<T> of such records stream too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace quivlet {
using json = nlohmann::json;
}  // namespace quivlet

namespace quivlet::util {

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The next value is this key's.
  void key(std::string_view k);

  void string(std::string_view s);
  void number(int64_t v);
  void number(uint64_t v);
  void number(double v);  // not finite → null, as the dump writes it
  void boolean(bool v);
  void null();
  // Any value, through nlohmann's own serializer.
  void value(const nlohmann::json& v);

  // Shorthands for object members.
  template <typename T>
  void field(std::string_view k, const T& v) {
    key(k);
    put(v);
  }

  std::string& text() { return out_; }

 private:
  template <typename T>
  void put(const T& v) {
    if constexpr (std::is_same_v<T, bool>) boolean(v);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) number(int64_t{v});
    else if constexpr (std::is_integral_v<T>) number(uint64_t{v});
    else if constexpr (std::is_floating_point_v<T>) number(double{v});
    else if constexpr (std::is_convertible_v<const T&, std::string_view>) string(v);
    else value(nlohmann::json(v));
  }
  void open(char c) {
    separate();
    out_.push_back(c);
    comma_ = false;
  }
  void close(char c) {
    out_.push_back(c);
    comma_ = true;
  }
  void separate() {
    if (comma_) out_.push_back(',');
    comma_ = true;
  }

  std::string& out_;
  bool comma_ = false;  // a value was written at this level: the next one needs a comma
};

// True for a type whose JSON can be written by write_json.
template <typename T>
concept StreamsJson = requires(JsonOut& o, const T& v) { write_json(o, v); };

template <StreamsJson T>
void write_json(JsonOut& o, const std::vector<T>& items) {
  o.begin_array();
  for (const T& item : items) write_json(o, item);
  o.end_array();
}

// A list answered as null when it is empty.
template <typename T>
struct ListOrNull {
  std::vector<T> items;
};

template <typename T>
void to_json(nlohmann::json& j, const ListOrNull<T>& l) {
  if (l.items.empty()) j = nullptr;
  else j = l.items;
}

template <StreamsJson T>
void write_json(JsonOut& o, const ListOrNull<T>& l) {
  if (l.items.empty()) o.null();
  else write_json(o, l.items);
}

}  // namespace quivlet::util
