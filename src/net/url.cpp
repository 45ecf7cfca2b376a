/*
 * Splits URL text into the Url fields and converts between raw and percent-escaped text. parse_url
 * rejects control characters, then cuts off the fragment, scheme, query and authority in that
 * order and keeps what remains as the path. The path is only checked for well-formed escapes and
 * is stored escaped. The anonymous helpers do the case folding, the unreserved test and the escape
 * decoding for both the parser and the public unescape functions.
 */
#include "net/url.h"

#include <arpa/inet.h>

#include <cctype>

namespace quivlet::net {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX pairs, and when plus_is_space holds it also turns '+' into a space: "a%2Fb" gives
// "a/b". "%4" or "%zz" fails, and the message quotes at most three characters starting at the '%'.
Result<std::string> unescape(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // i + 2 must still be an index inside s, so a '%' in either of the last two places is an
      // error.
      if (i + 2 >= s.size() || hex_value(s[i + 1]) < 0 || hex_value(s[i + 2]) < 0) {
        std::string bad(s.substr(i, std::min<size_t>(3, s.size() - i)));
        return fail("invalid URL escape \"" + bad + "\"");
      }
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

std::string Url::origin() const {
  std::string out = scheme + "://";
  // An IPv6 host contains ':' and is put back in brackets, so its colons are not read as the port
  // separator.
  out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!port.empty()) out += ":" + port;
  return out;
}

std::string Url::request_target() const {
  std::string out = path.empty() ? "/" : path;
  if (!query.empty()) out += "?" + query;
  return out;
}

Result<Url> parse_url(std::string_view text) {
  if (has_control(text)) return fail("net/url: invalid control character in URL");
  Url u;
  std::string_view rest = text;
  // The fragment is cut first, so a '?' or "//" inside it is not taken for a query or an
  // authority.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = rest[i];
    if (std::isalpha(c)) continue;
    if (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')) continue;
    // The first character that a scheme cannot hold ends the scan, and only a ':' there makes the
    // prefix a scheme. So "localhost:8080/x" gets scheme "localhost" with rest "8080/x", and
    // "/a:b" gets no scheme.
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      u.scheme = lower(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    u.has_authority = true;
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // rfind takes the last '@', so any '@' inside the user info stays with it.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with("[")) {
      size_t close = authority.find(']');
      if (close == std::string_view::npos) return fail("missing ']' in host");
      host = authority.substr(1, close - 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return fail("invalid port after host");
        port = after.substr(1);
      }
    } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    for (unsigned char c : port)
      if (!std::isdigit(c)) return fail("invalid port \":" + std::string(port) + "\" after host");
    for (unsigned char c : host)
      if (c == ' ' || c == '%' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' ||
          c == '|' || c == '\\' || c == '^' || c == '`')
        return fail("invalid character \"" + std::string(1, static_cast<char>(c)) +
                    "\" in host name");
    u.host = lower(host);
    u.port = std::string(port);
  }
  // The decoded text is dropped; this call only rejects a malformed escape in the path.
  if (auto checked = unescape(rest, false); !checked) return std::unexpected(checked.error());
  u.path = std::string(rest);
  return u;
}

std::string query_escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High nibble, then low nibble: '/' (0x2F) becomes "%2F".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string path_escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    // Unlike query_escape, a space becomes "%20" here, and these sub-delimiters stay literal.
    if (unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

Result<std::string> path_unescape(std::string_view s) { return unescape(s, false); }
Result<std::string> query_unescape(std::string_view s) { return unescape(s, true); }

bool is_loopback_host(std::string_view host) {
  std::string h = lower(host);
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  in_addr v4{};
  // The first octet in host byte order decides, so any 127.x.x.x literal counts as loopback.
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace quivlet::net
