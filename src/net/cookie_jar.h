// An in-memory cookie jar following RFC 6265 (without a public-suffix list): cookies are
// stored from Set-Cookie headers per request URL and handed out per URL by host, path,
// "Secure" and expiry. Safe for concurrent use. Ports are ignored, as browsers do.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/url.h"

namespace quivlet::net {

// What the jar hands out: name and value (and whether the value arrived quoted).
struct Cookie {
  std::string name;
  std::string value;
  bool quoted = false;
};

class CookieJar {
 public:
  using Clock = std::chrono::system_clock;

  // Stores the cookies of Set-Cookie header values received from `url`. Invalid cookies,
  // and cookies whose Domain does not cover the host, are dropped; an expired cookie
  // (Max-Age <= 0 or Expires in the past) removes a stored one.
  void set_from_headers(const Url& url, const std::vector<std::string>& set_cookie,
                        Clock::time_point now = Clock::now());
  // Stores plain cookies for `url` as host-only cookies with the URL's default path and no
  // expiry (they live as long as the jar).
  void set(const Url& url, const std::vector<Cookie>& cookies);

  // The cookies a request to `url` carries: longest path first, then oldest first.
  std::vector<Cookie> cookies(const Url& url, Clock::time_point now = Clock::now()) const;
  // The Cookie header value for `url` ("a=1; b=2"); empty when none apply.
  std::string header(const Url& url, Clock::time_point now = Clock::now()) const;

  size_t size() const;

 private:
  struct Entry {
    std::string name, value, domain, path;
    bool quoted = false, host_only = true, secure = false, http_only = false, persistent = false;
    Clock::time_point expires{};
    uint64_t created = 0;
  };
  void store(Entry e, Clock::time_point now);

  mutable std::mutex mu_;
  std::vector<Entry> entries_;
  uint64_t next_seq_ = 0;
};

// Parses one Set-Cookie value; exposed for tests. Empty name → not a cookie.
struct SetCookie {
  std::string name, value, domain, path;
  bool quoted = false, secure = false, http_only = false;
  bool has_max_age = false, has_expires = false;
  int64_t max_age = 0;
  std::chrono::system_clock::time_point expires{};
};
bool parse_set_cookie(std::string_view header, SetCookie& out);

}  // namespace quivlet::net
