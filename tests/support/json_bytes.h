// The two ways a value reaches the interface as JSON text: built as an nlohmann tree and
// dumped the way the bridge dumps it, or written straight by JsonOut through its write_json.
// Tests compare the two byte for byte.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "util/json_out.h"

namespace quivlet::testing_support {

// The bridge's dump of the value's tree: no spaces, UTF-8 kept, invalid UTF-8 replaced.
template <typename T>
std::string tree_bytes(const T& value) {
  return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename T>
std::string streamed_bytes(const T& value) {
  std::string text;
  util::JsonOut out(text);
  write_json(out, value);
  return text;
}

}  // namespace quivlet::testing_support
