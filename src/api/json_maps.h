// Two JSON shapes the community and workshop records need beside util/json_record.h:
//
//   KeyedValues<V>   a JSON object whose values all have one type (map id → tag list,
//                    map key → status or null); values may be Nullable<...> and then keep
//                    a null as null.
//   NullableArg<T>   a bridge argument that tells null apart from a value (the interface
//                    may pass null or [] for a list, and the service sees which).
#pragma once

#include <map>
#include <string>

#include "util/json_record.h"

namespace quivlet::api {

template <typename V>
struct KeyedValues {
  std::map<std::string, V> items;
  bool empty() const { return items.empty(); }
  bool operator==(const KeyedValues&) const = default;
};

template <typename V>
void from_json(const json& j, KeyedValues<V>& out) {
  out.items.clear();
  if (!j.is_object())
    throw json::type_error::create(302, "expected an object, got " + std::string(j.type_name()),
                                   &j);
  for (const auto& [key, value] : j.items()) {
    V v{};
    if (value.is_null() && !util::is_nullable<V>::value && !std::is_same_v<V, json>) {
      out.items.emplace(key, std::move(v));
      continue;
    }
    try {
      util::read_value(value, v);
    } catch (const json::exception& e) {
      throw json::type_error::create(302, "key \"" + key + "\": " + util::json_error_text(e), &value);
    }
    out.items.emplace(key, std::move(v));
  }
}

template <typename V>
void to_json(json& j, const KeyedValues<V>& in) {
  j = json::object();
  for (const auto& [key, value] : in.items) util::write_value(j[key], value);
}

template <typename T>
struct NullableArg {
  util::Nullable<T> value;
};

template <typename T>
void from_json(const json& j, NullableArg<T>& out) {
  util::read_value(j, out.value);
}

// The JSON form of a nullable value (the bridge encodes records, not std::optional).
template <typename T>
json to_json_value(const T& v) {
  json out;
  util::write_value(out, v);
  return out;
}

}  // namespace quivlet::api
