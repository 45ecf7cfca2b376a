// URL parsing and escaping shared by the HTTP transport, the cookie jar and the service
// client. The parser is lenient in the way browsers and common HTTP clients are (no
// scheme check, any path), and strict about what would make a request ambiguous:
// control characters, spaces or bad escapes in the host, a non-numeric port.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace quivlet::net {

struct Url {
  std::string scheme;    // lower-cased, without ":"; empty for a relative reference
  std::string userinfo;  // text before "@" in the authority, as written
  std::string host;      // lower-cased; IPv6 literals without brackets
  std::string port;      // digits only; empty when absent
  std::string path;      // escaped form, as written ("/a%20b")
  std::string query;     // without "?"
  std::string fragment;  // without "#"
  bool has_authority = false;

  // "https", "host" and port 443 → "https://host"; keeps a non-default port.
  std::string origin() const;
  // Path ("/" when empty) plus "?query" when present: what an HTTP request line carries.
  std::string request_target() const;
};

Result<Url> parse_url(std::string_view text);

// Form encoding of a query key or value: space → "+", every byte outside letters, digits
// and "-", "_", ".", "~" → "%XX" (upper-case hex).
std::string query_escape(std::string_view s);
// One path segment: "/" → "%2F", space → "%20"; letters, digits, "-_.~" and "$&+:=@" stay.
std::string path_escape(std::string_view s);
// Reverses "%XX" escapes ("+" stays "+"); a malformed escape is an error.
Result<std::string> path_unescape(std::string_view s);
// Like path_unescape but "+" becomes a space (form values).
Result<std::string> query_unescape(std::string_view s);

bool is_loopback_host(std::string_view host);

}  // namespace quivlet::net
