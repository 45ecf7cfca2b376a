// Lenient list decoders for service fields that arrive as texts or numbers.
#pragma once

#include <string>
#include <vector>

#include "util/json_record.h"

namespace quivlet::api {

// A list of texts the service may send as texts or numbers. Null gives an empty list;
// numbers are written rounded with no decimals (12 → "12", 7.6 → "8"); true, false, null,
// objects and arrays in their plain text form (true → "true", null → "<nil>",
// {"a":1} → "map[a:1]", [1,2] → "[1 2]"). Any other top-level value is an error.
struct StringArray {
  std::vector<std::string> values;
  bool operator==(const StringArray&) const = default;
};
void from_json(const json& j, StringArray& out);
void to_json(json& j, const StringArray& in);

// The same conversion for workshop child ids; null gives an empty list.
std::vector<std::string> jsonStringOrNumberArray(const json& j);

// The plain text form of one JSON value used above (numbers in fixed notation, no decimals).
std::string lenient_text(const json& value);

}  // namespace quivlet::api
