/*
 * Helpers shared by the transports: case-insensitive header lookup on an answer, Range header
 * text, and the method and body changes that a redirect answer calls for.
 */
#include "net/http.h"

#include <strings.h>

#include <algorithm>

namespace quivlet::net {

namespace {
bool iequals(std::string_view a, std::string_view b) {
  // Lengths are compared first, so strncasecmp never reads past the end of either view, and
  // neither view needs a terminating NUL.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

std::vector<std::string> HttpResponse::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) out.push_back(v);
  return out;
}

std::string range_header(uint64_t from, std::optional<uint64_t> to) {
  // range_header(100) gives "bytes=100-"; range_header(0, 99) gives "bytes=0-99".
  std::string out = "bytes=" + std::to_string(from) + "-";
  if (to) out += std::to_string(*to);
  return out;
}

bool redirect_next(int status, std::string& method, std::string& body, Headers& headers) {
  auto drop_body = [&] {
    body.clear();
    std::erase_if(headers, [](const auto& h) {
      return iequals(h.first, "Content-Type") || iequals(h.first, "Content-Length");
    });
  };
  switch (status) {
    case 301:
    case 302:
      // A POST answered by 302 becomes a GET and loses its body, Content-Type and Content-Length;
      // GET and HEAD go on unchanged.
      if (method != "GET" && method != "HEAD") {
        method = "GET";
        drop_body();
      }
      return true;
    case 303:
      if (method != "HEAD") method = "GET";
      drop_body();
      return true;
    case 307:
    case 308:
      return true;
    default:
      return false;
  }
}

}  // namespace quivlet::net
