/*
 * Parses Set-Cookie values into SetCookie records and keeps them in CookieJar as Entry records
 * keyed by name, domain and path. set_from_headers and set turn incoming cookies into entries and
 * pass each one to store, which replaces, removes or appends. cookies filters and orders the
 * entries for one URL, and header joins that list into one string. Each public method that reads
 * or changes entries_ takes mu_, and store relies on its caller holding it. Expiry is applied
 * lazily: an expired entry is skipped when read, and it is removed only when a cookie with the
 * same key arrives already expired.
 */
#include "net/cookie_jar.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace quivlet::net {

namespace {

// Only spaces and tabs are trimmed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Token rule for cookie names: printable ASCII without space or the separators, so a name such as
// "a(b" or "a/b" is rejected.
bool token_char(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  static const std::string_view separators = "()<>@,;:\\\"/[]?={}";
  return separators.find(static_cast<char>(c)) == std::string_view::npos;
}

// Value characters are printable ASCII, space included, but not DQUOTE, semicolon or backslash.
// Surrounding quotes are stripped before this check runs.
bool value_char(unsigned char c) {
  return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
}

// Expires in the forms servers send: "Wed, 09 Jun 2027 10:18:14 GMT" and the older
// "Wednesday, 09-Jun-27 10:18:14 GMT".
bool parse_http_date(std::string_view text, std::chrono::system_clock::time_point& out) {
  std::string s(text);
  // Hyphens become spaces, so "09-Jun-27" reads as "09 Jun 27" and one set of formats covers both
  // styles. Whatever strptime leaves unparsed, such as " GMT", is ignored.
  std::replace(s.begin(), s.end(), '-', ' ');
  static const char* formats[] = {"%a, %d %b %Y %H:%M:%S", "%A, %d %b %y %H:%M:%S",
                                  "%a %b %d %H:%M:%S %Y", "%a, %d %b %y %H:%M:%S"};
  // The formats are tried in order and the first one strptime accepts wins.
  for (const char* f : formats) {
    std::tm tm{};
    const char* end = strptime(s.c_str(), f, &tm);
    if (!end) continue;
    // timegm reads the fields as UTC, which matches dates given in GMT.
    time_t t = timegm(&tm);
    // system_clock counts nanoseconds in 64 bits (up to 2262); far dates are clamped.
    t = std::min<time_t>(t, time_t{7'000'000'000});
    out = std::chrono::system_clock::from_time_t(t);
    return true;
  }
  return false;
}

bool is_ip(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
  });
}

// "a.example.com" matches "example.com". "badexample.com" does not, because the character before
// the suffix must be a dot. An IP host matches only by being equal to the domain.
bool domain_match(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return !is_ip(host) && host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// Takes the directory of the request path: "/a/b/c" gives "/a/b", while "/a", "" and "a/b" give
// "/". The result always begins with '/'.
std::string default_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return "/";
  size_t last = path.rfind('/');
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

// Stored cookie paths always begin with '/', so cookie.back() has a character to read. Once
// starts_with holds and the paths differ, the request is longer, so request[cookie.size()] exists.
// "/docs" matches "/docs/x" but not "/docsx".
bool path_match(std::string_view request, std::string_view cookie) {
  if (request.empty()) request = "/";
  if (request == cookie) return true;
  if (!request.starts_with(cookie)) return false;
  return cookie.back() == '/' || request[cookie.size()] == '/';
}

}  // namespace

bool parse_set_cookie(std::string_view header, SetCookie& out) {
  // Resets every field, so nothing from an earlier parse into the same record survives.
  out = SetCookie{};
  size_t semi = header.find(';');
  std::string_view pair = trim(header.substr(0, semi));
  size_t eq = pair.find('=');
  // A first pair without '=' is not a cookie.
  if (eq == std::string_view::npos) return false;
  std::string_view name = trim(pair.substr(0, eq));
  std::string_view value = trim(pair.substr(eq + 1));
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return token_char(static_cast<unsigned char>(c));
      }))
    return false;
  // The quotes are stripped only once and the fact is remembered, so header() can write them back.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    out.quoted = true;
  }
  for (unsigned char c : value)
    if (!value_char(c)) return false;
  out.name = std::string(name);
  out.value = std::string(value);
  std::string_view attrs = semi == std::string_view::npos ? "" : header.substr(semi + 1);
  while (!attrs.empty()) {
    size_t next = attrs.find(';');
    std::string_view attr = trim(attrs.substr(0, next));
    attrs = next == std::string_view::npos ? "" : attrs.substr(next + 1);
    size_t aeq = attr.find('=');
    // Attribute names are matched without regard to case. Unknown attributes are ignored, and a
    // repeated attribute overrides the earlier one.
    std::string key = lower(trim(attr.substr(0, aeq)));
    std::string_view val = aeq == std::string_view::npos ? "" : trim(attr.substr(aeq + 1));
    if (key == "domain") {
      std::string d = lower(val);
      while (!d.empty() && d.front() == '.') d.erase(0, 1);
      out.domain = d;
    } else if (key == "path") {
      out.path = std::string(val);
    } else if (key == "secure") {
      out.secure = true;
    } else if (key == "httponly") {
      out.http_only = true;
    } else if (key == "max-age") {
      // An empty or non-numeric Max-Age is ignored, just as if it were absent.
      if (val.empty()) continue;
      bool neg = val.front() == '-';
      std::string_view digits = neg ? val.substr(1) : val;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
          }))
        continue;
      int64_t n = 0;
      // Each step is clamped to 2^40, so a long run of digits cannot overflow the int64_t
      // accumulator.
      for (char c : digits) n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
      out.max_age = neg ? -n : n;
      out.has_max_age = true;
    } else if (key == "expires") {
      // An Expires value that does not parse is ignored.
      if (parse_http_date(val, out.expires)) out.has_expires = true;
    }
  }
  return true;
}

void CookieJar::store(Entry e, Clock::time_point now) {
  auto same = [&](const Entry& x) {
    return x.name == e.name && x.domain == e.domain && x.path == e.path;
  };
  auto it = std::find_if(entries_.begin(), entries_.end(), same);
  // A cookie that arrives already expired is never stored. If it matches a stored key, it deletes
  // that entry instead.
  bool expired = e.persistent && e.expires <= now;
  if (it != entries_.end()) {
    if (expired) {
      entries_.erase(it);
      return;
    }
    e.created = it->created;  // a replaced cookie keeps its creation order
    *it = std::move(e);
    return;
  }
  if (expired) return;
  // Sequence numbers are unique and rise with each new key. cookies() uses them to order entries
  // whose paths have the same length.
  e.created = next_seq_++;
  entries_.push_back(std::move(e));
}

void CookieJar::set_from_headers(const Url& url, const std::vector<std::string>& set_cookie,
                                 Clock::time_point now) {
  // A URL without a host stores nothing.
  if (url.host.empty()) return;
  std::lock_guard lock(mu_);
  for (const std::string& h : set_cookie) {
    SetCookie sc;
    if (!parse_set_cookie(h, sc)) continue;
    Entry e;
    e.name = sc.name;
    e.value = sc.value;
    e.quoted = sc.quoted;
    e.secure = sc.secure;
    e.http_only = sc.http_only;
    // Without Domain the cookie is host-only. Domain equal to the host stores the same domain but
    // leaves host_only false, so the cookie also goes to subdomains.
    if (sc.domain.empty() || sc.domain == url.host) {
      e.domain = url.host;
      e.host_only = sc.domain.empty();
    } else {
      // Any other Domain must be a suffix of the host at a dot boundary, and an IP host never
      // takes one.
      if (is_ip(url.host) || !domain_match(url.host, sc.domain)) continue;
      e.domain = sc.domain;
      e.host_only = false;
    }
    // A Path that does not begin with '/' is replaced by the request's default path.
    e.path = !sc.path.empty() && sc.path.front() == '/' ? sc.path : default_path(url.path);
    // Max-Age takes precedence over Expires. Zero or a negative value gives time_point::min(),
    // which store treats as already expired. With neither attribute the cookie is a session cookie
    // that never expires in the jar.
    if (sc.has_max_age) {
      e.persistent = true;
      e.expires =
          sc.max_age <= 0 ? Clock::time_point::min() : now + std::chrono::seconds(sc.max_age);
    } else if (sc.has_expires) {
      e.persistent = true;
      e.expires = sc.expires;
    }
    store(std::move(e), now);
  }
}

void CookieJar::set(const Url& url, const std::vector<Cookie>& cookies) {
  if (url.host.empty()) return;
  std::lock_guard lock(mu_);
  for (const Cookie& c : cookies) {
    if (c.name.empty()) continue;
    Entry e;
    e.name = c.name;
    e.value = c.value;
    e.quoted = c.quoted;
    e.domain = url.host;
    e.path = default_path(url.path);
    // Unlike set_from_headers, this uses the current time directly; a plain cookie is never
    // persistent, so it never counts as expired.
    store(std::move(e), Clock::now());
  }
}

std::vector<Cookie> CookieJar::cookies(const Url& url, Clock::time_point now) const {
  std::vector<const Entry*> hits;
  std::lock_guard lock(mu_);
  bool https = url.scheme == "https";
  for (const Entry& e : entries_) {
    // Expired entries stay in entries_ but are skipped here.
    if (e.persistent && e.expires <= now) continue;
    if (e.secure && !https) continue;
    // A host-only entry needs the exact host. A domain entry also accepts subdomains.
    if (e.host_only ? url.host != e.domain : !domain_match(url.host, e.domain)) continue;
    if (!path_match(url.path, e.path)) continue;
    hits.push_back(&e);
  }
  // Longest path first; equal lengths go by creation sequence, oldest first.
  std::stable_sort(hits.begin(), hits.end(), [](const Entry* a, const Entry* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::vector<Cookie> out;
  // The pointers point into entries_ and are read only while the lock is still held.
  for (const Entry* e : hits) out.push_back({e->name, e->value, e->quoted});
  return out;
}

std::string CookieJar::header(const Url& url, Clock::time_point now) const {
  std::string out;
  for (const Cookie& c : cookies(url, now)) {
    if (!out.empty()) out += "; ";
    // Values that arrived quoted are wrapped in quotes again.
    out += c.name + "=" + (c.quoted ? "\"" + c.value + "\"" : c.value);
  }
  return out;
}

size_t CookieJar::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace quivlet::net
