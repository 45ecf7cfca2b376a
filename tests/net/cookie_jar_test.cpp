/*
 * Tests the cookie jar, which stores cookies from Set-Cookie lines against the URL that sent them
 * and builds a Cookie header for a later URL. Each test fills a jar with set_from_headers or set,
 * then checks header() for several request URLs, so the scope rules are seen only through which
 * cookies come back and in what order. Optional time arguments pin "now" so that expiry checks
 * don't depend on the clock. parse_set_cookie is also tested alone for what it accepts.
 */
#include "net/cookie_jar.h"

#include <gtest/gtest.h>

namespace quivlet::net {
namespace {

// Dereferences the parse result without checking it, so every literal passed here must be a URL
// that parse_url accepts.
Url url(const char* text) { return *parse_url(text); }

TEST(CookieJar, HostOnlyAndDomainCookies) {
  CookieJar jar;
  jar.set_from_headers(url("https://www.site.test/login"),
                       {"host=1", "dom=2; Domain=.site.test", "other=3; Domain=elsewhere.test"});
  EXPECT_EQ(jar.header(url("https://www.site.test/")), "host=1; dom=2");
  EXPECT_EQ(jar.header(url("https://api.site.test/")), "dom=2");
  EXPECT_EQ(jar.header(url("https://site.test/")), "dom=2");
  EXPECT_EQ(jar.header(url("https://notsite.test/")), "");
  EXPECT_EQ(jar.size(), 2u);
}

TEST(CookieJar, PathSecureAndOrder) {
  CookieJar jar;
  jar.set_from_headers(url("https://h.test/a/b/page"),
                       {"def=1", "root=2; Path=/", "deep=3; Path=/a/b/c", "sec=4; Path=/; Secure"});
  // default path of /a/b/page is /a/b; longer paths first, then creation order
  EXPECT_EQ(jar.header(url("https://h.test/a/b/c/d")), "deep=3; def=1; root=2; sec=4");
  // Over plain http the Secure cookie is withheld, and /a/bc doesn't path-match /a/b or /a/b/c, so
  // only root=2 with Path=/ is left.
  EXPECT_EQ(jar.header(url("http://h.test/a/bc")), "root=2");
  EXPECT_EQ(jar.header(url("https://h.test/a/b")), "def=1; root=2; sec=4");
}

TEST(CookieJar, ExpiryReplacementAndDeletion) {
  CookieJar jar;
  auto now = std::chrono::system_clock::now();
  Url u = url("http://127.0.0.1:8080/");
  // An Expires value in the past stores nothing, so only a and c are sent; a's 60-second Max-Age
  // ends before now+61s.
  jar.set_from_headers(u,
                       {"a=1; Max-Age=60", "b=2; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                        "c=3; expires=Wed, 25-Dec-2999 12:00:00 GMT"},
                       now);
  EXPECT_EQ(jar.header(u, now), "a=1; c=3");
  EXPECT_EQ(jar.header(u, now + std::chrono::seconds(61)), "c=3");
  // Setting an existing name replaces its value, and in the next header c still comes after a.
  jar.set_from_headers(u, {"c=new"}, now);
  EXPECT_EQ(jar.header(u, now), "a=1; c=new");
  // An empty value with Max-Age=0 removes a.
  jar.set_from_headers(u, {"a=; Max-Age=0"}, now);
  EXPECT_EQ(jar.header(u, now), "c=new");
  // ports are not part of a cookie's scope
  EXPECT_EQ(jar.header(url("http://127.0.0.1:9090/"), now), "c=new");
}

TEST(CookieJar, IpHostsRejectForeignDomains) {
  CookieJar jar;
  // For an IP-address host, a Domain attribute is accepted only when it names that same address.
  jar.set_from_headers(url("http://127.0.0.1/"), {"x=1; Domain=0.0.1", "y=2; Domain=127.0.0.1"});
  EXPECT_EQ(jar.header(url("http://127.0.0.1/")), "y=2");
}

TEST(CookieJar, ParsesValuesStrictly) {
  SetCookie sc;
  ASSERT_TRUE(parse_set_cookie("wordpress_logged_in_ab12=\"user|123|tok\"; path=/; HttpOnly", sc));
  EXPECT_EQ(sc.name, "wordpress_logged_in_ab12");
  EXPECT_EQ(sc.value, "user|123|tok");
  EXPECT_TRUE(sc.quoted);
  EXPECT_TRUE(sc.http_only);
  // Rejected forms: no '=', a space in the name, and a backslash in an unquoted value.
  EXPECT_FALSE(parse_set_cookie("noequals", sc));
  EXPECT_FALSE(parse_set_cookie("bad name=1", sc));
  EXPECT_FALSE(parse_set_cookie("x=a\\b", sc));

  CookieJar jar;
  Url u = url("https://h.test/");
  jar.set_from_headers(u, {"q=\"v\""});
  EXPECT_EQ(jar.header(u), "q=\"v\"");
  auto cookies = jar.cookies(u);
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_TRUE(cookies[0].quoted);
}

TEST(CookieJar, PlainCookiesBecomeHostOnly) {
  CookieJar jar;
  // Plain cookies are scoped to the exact host, and the entry with an empty name is not stored.
  jar.set(url("https://site.test"),
          {{"wordpress_logged_in_x", "v", false}, {"", "ignored", false}});
  EXPECT_EQ(jar.header(url("https://site.test/wp-json/l4d2/v1/status")), "wordpress_logged_in_x=v");
  EXPECT_EQ(jar.header(url("https://sub.site.test/")), "");
}

}  // namespace
}  // namespace quivlet::net
