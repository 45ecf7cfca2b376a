// Mapping of records to and from JSON, written once per record as a field list, the one
// convention for every record the program reads or writes (service answers, bridge records,
// files):
//
//   template <class V> void visit(V& v, ServerBasic& r) {
//     v("server_key", r.server_key);
//     v.omit_empty("keywords", r.keywords);   // left out of the output when empty/false
//   }
//   QUIVLET_JSON_RECORD(ServerBasic)
//
// The keys come out in the order the field list names them. Decoding follows the service's
// conventions: unknown keys are ignored, missing or null
// keys leave the field at its zero value, a value of the wrong JSON type is an error.
// Nullable<T> fields (lists, key-value objects) stay null when the key is missing or null
// and are written back as null.
#pragma once

#include <nlohmann/json.hpp>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/json_out.h"

namespace quivlet::util {

template <typename T>
using Nullable = std::optional<T>;

template <typename T>
struct is_nullable : std::false_type {};
template <typename T>
struct is_nullable<std::optional<T>> : std::true_type {};

// A decoder error without the library's "[json.exception...] " prefix.
std::string json_error_text(const std::exception& e);

template <typename T>
void read_value(const json& v, T& out) {
  if constexpr (is_nullable<T>::value) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    out.emplace();
    read_value(v, *out);
  } else if constexpr (std::is_same_v<T, json>) {
    out = v;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean())
      throw json::type_error::create(
          302, "type must be boolean, but is " + std::string(v.type_name()), &v);
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!v.is_number())
      throw json::type_error::create(
          302, "type must be number, but is " + std::string(v.type_name()), &v);
    out = v.get<T>();
  } else {
    v.get_to(out);
  }
}

template <typename T>
void write_value(json& out, const T& v) {
  if constexpr (is_nullable<T>::value) {
    if (!v)
      out = nullptr;
    else
      write_value(out, *v);
  } else {
    out = v;
  }
}

template <typename T>
bool is_empty_value(const T& v) {
  if constexpr (std::is_same_v<T, bool>)
    return !v;
  else if constexpr (std::is_arithmetic_v<T>)
    return v == 0;
  else if constexpr (is_nullable<T>::value)
    return !v || v->empty();
  else
    return v.empty();
}

struct JsonReader {
  const json& j;
  template <typename T>
  void operator()(const char* key, T& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_null() && !is_nullable<T>::value && !std::is_same_v<T, json>) return;
    try {
      read_value(*it, field);
    } catch (const json::exception& e) {
      throw json::type_error::create(
          302, std::string("field \"") + key + "\": " + json_error_text(e), &*it);
    }
  }
  template <typename T>
  void omit_empty(const char* key, T& field) {
    (*this)(key, field);
  }
};

struct JsonWriter {
  json& j;
  template <typename T>
  void operator()(const char* key, T& field) {
    write_value(j[key], field);
  }
  template <typename T>
  void omit_empty(const char* key, T& field) {
    if (!is_empty_value(field)) write_value(j[key], field);
  }
};

template <typename T>
void decode_record(const json& j, T& r) {
  if (j.is_null()) return;
  if (!j.is_object())
    throw json::type_error::create(302, "expected an object, got " + std::string(j.type_name()),
                                   &j);
  JsonReader reader{j};
  visit(reader, r);
}

template <typename T>
void encode_record(json& j, const T& r) {
  j = json::object();
  JsonWriter writer{j};
  visit(writer, const_cast<T&>(r));
}

// Streaming a record with JsonOut (large bridge results): the text to_json's dump gives.
// The dump writes an object's keys in byte order, so the fields are written in that order;
// the order is worked out once per record type from its field list.
template <typename T>
struct is_std_vector : std::false_type {};
template <typename T>
struct is_std_vector<std::vector<T>> : std::true_type {};

template <typename T>
void stream_value(JsonOut& out, const T& v) {
  if constexpr (is_nullable<T>::value) {
    if (!v) out.null();
    else stream_value(out, *v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.boolean(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out.number(int64_t{v});
  } else if constexpr (std::is_integral_v<T>) {
    out.number(uint64_t{v});
  } else if constexpr (std::is_floating_point_v<T>) {
    out.number(double{v});
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.string(v);
  } else if constexpr (std::is_same_v<T, json>) {
    out.value(v);
  } else if constexpr (StreamsJson<T>) {
    write_json(out, v);
  } else if constexpr (is_std_vector<T>::value) {
    out.begin_array();
    for (const auto& item : v) stream_value(out, item);
    out.end_array();
  } else {
    out.value(json(v));
  }
}

struct RecordStreamer {
  struct Field {
    const char* key = nullptr;
    const void* value = nullptr;  // null: left out (empty)
    void (*write)(JsonOut&, const void*) = nullptr;
  };
  static constexpr size_t kMaxFields = 64;
  std::array<Field, kMaxFields> fields{};
  size_t count = 0;

  template <typename T>
  void operator()(const char* key, T& field) {
    add(key, &field);
  }
  template <typename T>
  void omit_empty(const char* key, T& field) {
    add(key, is_empty_value(field) ? nullptr : &field);
  }
  template <typename T>
  void add(const char* key, const T* field) {
    if (count < kMaxFields)
      fields[count] = {key, field,
                       [](JsonOut& o, const void* p) { stream_value(o, *static_cast<const T*>(p)); }};
    ++count;
  }
};

// Positions of a record's fields in key byte order; empty when the record cannot be streamed
// field by field (too many fields, or a key named twice).
template <typename T>
const std::vector<size_t>& record_key_order() {
  static const std::vector<size_t> order = [] {
    T probe{};
    RecordStreamer s;
    visit(s, probe);
    std::vector<size_t> idx;
    if (s.count > RecordStreamer::kMaxFields) return idx;
    for (size_t i = 0; i < s.count; ++i) idx.push_back(i);
    auto key = [&](size_t i) { return std::string_view(s.fields[i].key); };
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    for (size_t i = 1; i < idx.size(); ++i)
      if (key(idx[i - 1]) == key(idx[i])) return std::vector<size_t>{};
    return idx;
  }();
  return order;
}

template <typename T>
void stream_record(JsonOut& out, const T& r) {
  const std::vector<size_t>& order = record_key_order<T>();
  RecordStreamer s;
  visit(s, const_cast<T&>(r));
  if (order.empty() || s.count != order.size()) {
    out.value(json(r));
    return;
  }
  out.begin_object();
  for (size_t i : order) {
    const RecordStreamer::Field& f = s.fields[i];
    if (!f.value) continue;
    out.key(f.key);
    f.write(out, f.value);
  }
  out.end_object();
}

// Standard JSON with "<", ">", "&", U+2028 and U+2029 written as \u escapes, the form the
// service and the program's files use.
std::string marshal(const json& value, int indent = -1);

}  // namespace quivlet::util

#define QUIVLET_JSON_RECORD(Type)                                                                  \
  inline void to_json(::nlohmann::json& j, const Type& r) { ::quivlet::util::encode_record(j, r); } \
  inline void from_json(const ::nlohmann::json& j, Type& r) { ::quivlet::util::decode_record(j, r); } \
  inline void write_json(::quivlet::util::JsonOut& o, const Type& r) { ::quivlet::util::stream_record(o, r); }
