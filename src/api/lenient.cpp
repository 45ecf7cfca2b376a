/*
 * Turns each item of a JSON list into text. lenient_text formats a top-level number with fixed0
 * and hands everything else to nested_text, which recurses through arrays and objects and formats
 * any number inside them with general. StringArray's from_json applies lenient_text to every item,
 * and jsonStringOrNumberArray reuses that from_json.
 */
#include "api/lenient.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>

namespace quivlet::api {

namespace {

std::string fixed0(double d) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", d);
  return buf;
}

// Shortest form with an exponent for very large or small magnitudes ("1e+06", "0.5").
std::string general(double d) {
  if (d == 0) return "0";
  // The decimal exponent picks the notation: 1e21 has exp 21 and 0.00001 has exp -5, so both go to
  // fmt's {:e}; 12.5 has exp 1 and uses fmt's shortest {} form.
  int exp = static_cast<int>(std::floor(std::log10(std::fabs(d))));
  if (exp < -4 || exp >= 21) return fmt::format("{:e}", d);
  return fmt::format("{}", d);
}

std::string nested_text(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "<nil>";
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::string:
      return v.get<std::string>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return general(v.get<double>());
    case json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) out += (i ? " " : "") + nested_text(v[i]);
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, x] : v.items()) {  // keys come sorted
        out += (first ? "" : " ") + k + ":" + nested_text(x);
        first = false;
      }
      return out + "]";
    }
    default:
      return "<nil>";
  }
}

}  // namespace

std::string lenient_text(const json& value) {
  // Only a top-level number uses fixed notation. 7.6 gives "8", but the same number inside an
  // array goes through nested_text and stays "7.6".
  if (value.is_number()) return fixed0(value.get<double>());
  return nested_text(value);
}

void from_json(const json& j, StringArray& out) {
  out.values.clear();
  if (j.is_null()) return;
  if (!j.is_array())
    throw json::type_error::create(
        302, "cannot decode " + std::string(j.type_name()) + " into a list of texts", &j);
  for (const json& v : j) out.values.push_back(lenient_text(v));
}

// Writes the texts back as JSON strings, so a number that arrived as 12 goes out as "12".
void to_json(json& j, const StringArray& in) { j = in.values; }

std::vector<std::string> jsonStringOrNumberArray(const json& j) {
  StringArray a;
  from_json(j, a);
  return a.values;
}

}  // namespace quivlet::api
