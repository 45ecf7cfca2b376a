/*
 * Turns raw HTTP/1.1 bytes into cpp-httplib Request fields and turns answers back into bytes.
 * parse_head checks the request line and header lines, then fills in the method, target, decoded
 * path, query params and headers; it returns 0 or the status to refuse with. serialize_head and
 * chunk write the outgoing status line, headers and chunked framing. Small helpers read
 * comma-separated header tokens and Accept-Encoding q-values so callers can decide on keep-alive
 * and gzip. Every function is stateless.
 */
#include "bridge/http_wire.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstdio>

namespace quivlet::bridge::http_wire {

namespace {

// More header lines than this make parse_head answer 431, whatever their total size.
constexpr size_t kMaxHeaders = 100;

// Compares ASCII letters case-insensitively, byte by byte; strings of different length never
// match, so "gzip" and "gzip " differ unless trimmed first.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as browsers send it; a malformed escape is kept as written.
std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // An escape needs two hex digits after '%': "%41" becomes "A", while "%4" at the end or "%zz"
    // is copied unchanged.
    if (c == '%' && i + 2 < s.size()) {
      int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // Only query parts pass plus_is_space, so "a+b" becomes "a b" in a query but stays "a+b" in a
    // path.
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

// Splits on '&' and then on the first '=': "x=1&&y" gives x="1" and y="" (the empty pair is
// skipped), and "k=a=b" gives k="a=b".
void parse_query(std::string_view q, httplib::Params& out) {
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = decode(pair.substr(0, eq), true);
      std::string value = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1), true);
      out.emplace(std::move(key), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
}

bool is_token_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Drops the framing headers that serialize_head writes itself, and any pair whose CR or LF would
// split the head into extra lines.
bool header_allowed(const std::string& k, const std::string& v) {
  if (k.empty() || iequals(k, "Content-Length") || iequals(k, "Transfer-Encoding") ||
      iequals(k, "Connection"))
    return false;
  for (char c : k + v)
    if (c == '\r' || c == '\n') return false;
  return true;
}

}  // namespace

const char* reason_of(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// Example: has_token("keep-alive, Upgrade", "upgrade") is true; each item is trimmed before
// comparing, so an empty list or ",," never matches a non-empty token.
bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (iequals(trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

namespace {

// The q-value of one coding's parameters ("q=0.5"; 1 when absent, 0 when unreadable).
double quality(std::string_view params) {
  while (!params.empty()) {
    size_t semi = params.find(';');
    std::string_view p = trim(params.substr(0, semi));
    size_t eq = p.find('=');
    if (eq != std::string_view::npos && iequals(trim(p.substr(0, eq)), "q")) {
      std::string_view v = trim(p.substr(eq + 1));
      // qvalue = ( "0" [ "." 0*3DIGIT ] ) / ( "1" [ "." 0*3("0") ] )
      if (v.empty() || (v[0] != '0' && v[0] != '1')) return 0;
      if (v.size() > 1 && v[1] != '.') return 0;
      // Worked: "0.5" gives 0 + 5×0.1 = 0.5; "1.5" gives 1.5 and comes back as 0; "0.1234" fails
      // at its fourth decimal, whose index 5 passes the limit of 4.
      double q = v[0] - '0', scale = 0.1;
      for (size_t i = 2; i < v.size(); ++i, scale /= 10) {
        if (!std::isdigit(static_cast<unsigned char>(v[i])) || i > 4) return 0;
        q += (v[i] - '0') * scale;
      }
      return q > 1 ? 0 : q;
    }
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return 1;
}

}  // namespace

bool accepts_gzip(std::string_view accept_encoding) {
  // gzip keeps the highest q among repeated gzip/x-gzip entries, and "*" keeps its last q. A named
  // gzip decides alone: "gzip;q=0, *" refuses, "br, *;q=0.5" accepts, and an empty header accepts
  // nothing.
  std::optional<double> gzip, any;
  std::string_view list = accept_encoding;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    size_t semi = item.find(';');
    std::string_view coding = trim(item.substr(0, semi));
    double q = semi == std::string_view::npos ? 1 : quality(item.substr(semi + 1));
    if (iequals(coding, "gzip") || iequals(coding, "x-gzip")) gzip = std::max(gzip.value_or(0), q);
    else if (coding == "*") any = q;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (gzip) return *gzip > 0;
  return any && *any > 0;
}

int parse_head(std::string_view head, httplib::Request& req) {
  // The request line ends at the first CRLF; without one, the whole head is the request line and
  // there are no headers.
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces are required, so "GET  /" or a target containing a space is refused with
  // 400.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (method.empty() || target.empty()) return 400;
  for (char c : method)
    if (!is_token_char(c)) return 400;
  // The version is judged before the target's length: "HTTP/2.0" gives 505, "FOO/1.1" gives 400.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return version.starts_with("HTTP/") ? 505 : 400;
  if (target.size() > 8192) return 414;
  if (target.front() != '/') return 400;
  // Bytes at or below space, and DEL, are refused; bytes from 0x80 up pass on to decoding.
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return 400;
  req.method = std::string(method);
  req.version = std::string(version);
  req.target = std::string(target);
  // Example: "/a%20b?x=1&y" gives path "/a b" and params x="1" and y="", while target keeps the
  // raw text.
  size_t q = target.find('?');
  req.path = decode(target.substr(0, q), false);
  if (q != std::string_view::npos) parse_query(target.substr(q + 1), req.params);

  size_t count = 0;
  while (!head.empty()) {
    eol = head.find("\r\n");
    line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    // Lines are counted before they are parsed, so the 101st line gives 431 even when it is
    // malformed.
    if (++count > kMaxHeaders) return 431;
    size_t colon = line.find(':');
    // A line with no colon or with an empty name, including an empty line left inside the head,
    // gives 400.
    if (colon == 0 || colon == std::string_view::npos) return 400;
    std::string_view name = line.substr(0, colon);
    for (char c : name)
      if (!is_token_char(c)) return 400;  // also refuses folded lines
    std::string_view value = trim(line.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return 400;
    req.headers.emplace(std::string(name), std::string(value));
  }
  return 0;
}

std::string serialize_head(const httplib::Response& res, long long length, bool keep_alive) {
  // The reason phrase comes from reason_of, so an unlisted status still gets a well-formed line
  // ending in "Unknown".
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reason_of(res.status) + "\r\n";
  for (const auto& [k, v] : res.headers)
    if (header_allowed(k, v)) out += k + ": " + v + "\r\n";
  // A length of 0 writes "Content-Length: 0"; only a negative length switches to chunked, and the
  // caller must then frame the body with chunk().
  if (length >= 0) out += "Content-Length: " + std::to_string(length) + "\r\n";
  else out += "Transfer-Encoding: chunked\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

std::string chunk(std::string_view data) {
  char size[20];
  // The size line is in lowercase hex: 26 bytes give "1a\r\n". An empty piece yields "0\r\n\r\n",
  // the chunk that ends a chunked body.
  int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out(size, static_cast<size_t>(n));
  out.append(data);
  out += "\r\n";
  return out;
}

}  // namespace quivlet::bridge::http_wire
