/*
 * Checks the URL helpers against fixed inputs, each with its expected output. parse_url splits a
 * URL into parts and normalises some of them. It rejects inputs that could be read more than one
 * way. query_escape and path_escape follow different rules for which characters they escape, and
 * the two unescape functions differ in the same way. is_loopback_host decides which host names and
 * addresses count as the local machine.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace quivlet::net {
namespace {

// The scheme and host come back lower-cased, but the userinfo keeps its case and the path keeps
// its percent escapes. origin() keeps the explicit port, and request_target() is the path plus the
// query, without the fragment.
TEST(Url, ParsesTheParts) {
  auto u = parse_url("HTTPS://User@Example.COM:8443/a%20b/c?x=1&y=2#frag");
  ASSERT_TRUE(u) << u.error().message;
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->userinfo, "User");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, "8443");
  EXPECT_EQ(u->path, "/a%20b/c");
  EXPECT_EQ(u->query, "x=1&y=2");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_EQ(u->origin(), "https://example.com:8443");
  EXPECT_EQ(u->request_target(), "/a%20b/c?x=1&y=2");

  // A bracketed IPv6 host is stored without its brackets, and the port after them is still read.
  auto v6 = parse_url("http://[::1]:80/");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, "80");
}

// In order, the rejected inputs are: a space in the host, a non-digit port, a bad percent escape,
// a control byte, an empty scheme and an unclosed IPv6 bracket.
TEST(Url, RejectsWhatWouldMakeARequestAmbiguous) {
  for (const char* bad : {"http://exa mple.com/", "http://host:80a/", "http://host/%zz",
                          "http://host/\x01", ":nothing", "http://[::1/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

// Spaces become "+", and "-_.~" stay as they are. "/", "?", "+", "&" and "=" are escaped, so a
// value cannot split the query. Each UTF-8 byte becomes an upper-case %XX, and an empty input
// stays empty.
TEST(Url, QueryEscapeIsFormEncoding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b", "a+b"},      {"x/y?z", "x%2Fy%3Fz"},       {"-_.~", "-_.~"},
      {"死", "%E6%AD%BB"}, {"a+b&c=d", "a%2Bb%26c%3Dd"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(query_escape(c.in), c.out) << c.in;
}

// A space becomes %20, and "/", "?", "#", ";" and "," are escaped so a name stays one path
// segment. "+", "=", "@", ":", "&" and "$" pass through unchanged.
TEST(Url, PathEscapeKeepsOneSegment) {
  EXPECT_EQ(path_escape("My Group"), "My%20Group");
  EXPECT_EQ(path_escape("a/b"), "a%2Fb");
  EXPECT_EQ(path_escape("a?b#c;d,e"), "a%3Fb%23c%3Bd%2Ce");
  EXPECT_EQ(path_escape("a+b=c@d:e&f$"), "a+b=c@d:e&f$");
  EXPECT_EQ(path_escape("组服"), "%E7%BB%84%E6%9C%8D");
}

// Only query_unescape turns "+" into a space. A truncated escape ("%2") or a non-hex digit ("%g0")
// fails instead of passing through.
TEST(Url, Unescape) {
  EXPECT_EQ(*path_unescape("My%20Group+x"), "My Group+x");
  EXPECT_EQ(*query_unescape("My%20Group+x"), "My Group x");
  EXPECT_FALSE(path_unescape("bad%2"));
  EXPECT_FALSE(path_unescape("bad%g0"));
}

TEST(Url, LoopbackHosts) {
  for (const char* h : {"127.0.0.1", "127.8.9.10", "::1", "localhost", "LOCALHOST", "a.localhost"})
    EXPECT_TRUE(is_loopback_host(h)) << h;
  for (const char* h : {"128.0.0.1", "example.com", "::2", "10.0.0.1", "localhost.example"})
    EXPECT_FALSE(is_loopback_host(h)) << h;
}

}  // namespace
}  // namespace quivlet::net
