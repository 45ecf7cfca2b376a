/*
 * Writes JSON in the escaped form the header names and shortens library error messages; marshal
 * dumps the value once, then rewrites the text byte by byte.
 */
#include "util/json_record.h"

namespace quivlet::util {

std::string marshal(const json& value, int indent) {
  // With ensure_ascii off, U+2028 and U+2029 reach the loop as raw bytes E2 80 A8 or A9; strict
  // mode throws on invalid UTF-8.
  std::string raw = value.dump(indent, ' ', false, json::error_handler_t::strict);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // Outside strings these bytes never occur in JSON, so replacing them everywhere is safe.
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else if (c == '\xe2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
             (raw[i + 2] == '\xa8' || raw[i + 2] == '\xa9')) {
      out += raw[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else
      out.push_back(c);
  }
  return out;
}

std::string json_error_text(const std::exception& e) {
  std::string_view s = e.what();
  if (s.starts_with("[json.exception.")) {
    size_t close = s.find("] ");
    if (close != std::string_view::npos) s.remove_prefix(close + 2);
  }
  return std::string(s);
}

}  // namespace quivlet::util
