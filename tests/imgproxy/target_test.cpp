// The decisions of what the image endpoint fetches and which redirects it follows. These
// run as functions (no traffic): the addresses below are never contacted.
#include "imgproxy/target.h"

#include <gtest/gtest.h>

#include <map>

#include "imgproxy/proxy.h"

namespace quivlet::imgproxy {
namespace {

// Allowed hosts for parseImageStreamTarget; the uppercase row with a port shows the host is
// matched case-insensitively and the port is not part of the match.
const std::vector<std::string> kHosts = {"img1.example.test", "img2.example.test",
                                         "img3.example.test"};

// Any userinfo is refused, even an empty one before '@'. The row with an allowed name before '@'
// shows that the host after '@' is the one checked. A host that appears only in the query, or as
// the prefix of a longer name, is also refused.
TEST(ImageTarget, AcceptsOnlyAllowedHostsWithoutCredentials) {
  struct Case {
    std::string u;
    std::string error;  // empty: accepted
  } cases[] = {
      {"", "missing image url"},
      {"https://img1.example.test/x?url=https%3A%2F%2Fa.test%2Fp.png", ""},
      {"http://IMG2.Example.Test:8443/x", ""},
      {"%zz://", "invalid image url"},
      {"not a url at all", "invalid image url"},
      {"ftp://img1.example.test/x", "unsupported image scheme"},
      {"javascript://img1.example.test/x", "unsupported image scheme"},
      {"https://user:pw@img1.example.test/x", "unsupported image url"},
      {"https://user@img1.example.test/x", "unsupported image url"},
      {"https://@img1.example.test/x", "unsupported image url"},
      {"https://img1.example.test@evil.test/x", "unsupported image url"},
      {"https://evil.test/x?u=img1.example.test", "unsupported image host"},
      {"https://img1.example.test.evil.test/x", "unsupported image host"},
      {"https://127.0.0.1/x", "unsupported image host"},
  };
  for (const Case& c : cases) {
    auto r = parseImageStreamTarget(c.u, kHosts);
    if (c.error.empty()) {
      // The error message is read only when r holds no value, so the stream never touches an
      // absent error.
      EXPECT_TRUE(r.has_value()) << c.u << ": " << (r ? "" : r.error().message);
    } else {
      // ASSERT ends the test on failure, which keeps the next line from calling error() on a
      // result that holds a value.
      ASSERT_FALSE(r.has_value()) << c.u;
      EXPECT_EQ(r.error().message, c.error) << c.u;
    }
  }
}

// Only the exact string matches: shorter, longer, one-character-off and uppercased candidates all
// fail, so hex letters are compared case-sensitively.
TEST(ImageTarget, TokenComparison) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string candidate;
    bool ok;
  } cases[] = {
      {token, true},
      {"", false},
      {token.substr(0, 31), false},
      {token + "0", false},
      {"0123456789abcdef0123456789abcdee", false},  // one character differs
      {"1123456789abcdef0123456789abcdef", false},
      {"0123456789ABCDEF0123456789ABCDEF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenMatches(c.candidate, token), c.ok) << c.candidate;
  EXPECT_FALSE(tokenMatches("", ""));  // a stopped endpoint has no token
}

// The second list sits just outside each restricted range. IPv4-mapped IPv6 forms are judged by
// their embedded IPv4 address, and a host name is not an address, so it is never restricted here.
TEST(ImageTarget, RestrictedAddresses) {
  for (const char* ip : {"127.0.0.1", "127.0.0.2", "10.0.0.5", "172.16.0.1", "172.31.255.255",
                         "192.168.1.1", "169.254.1.1", "0.0.0.0", "::1", "::", "fe80::1", "fc00::1",
                         "fd12:3456::1", "::ffff:10.0.0.5", "::ffff:127.0.0.1"})
    EXPECT_TRUE(isRestrictedAddress(ip)) << ip;
  for (const char* ip : {"203.0.113.7", "172.32.0.1", "172.15.255.255", "192.169.0.1",
                         "169.255.0.1", "2001:db8::1", "::ffff:203.0.113.7", "example.test"})
    EXPECT_FALSE(isRestrictedAddress(ip)) << ip;
}

// A resolver from a table; unknown names fail as a lookup would.
Resolver table(std::map<std::string, std::vector<std::string>> names, int* calls = nullptr) {
  // The map is captured by value, so the resolver outlives the argument; calls, when given, must
  // outlive every use of the resolver.
  return [names, calls](const std::string& host) -> Result<std::vector<std::string>> {
    if (calls) ++*calls;
    auto it = names.find(host);
    // An unknown name returns a failure, which the redirect policy reports as "redirect host not
    // found".
    if (it == names.end()) return fail("no such host");
    return it->second;
  };
}

// previous counts the redirects already taken: 5 still passes and 6 is refused. Localhost, any
// subdomain of it, in any case or with a trailing dot, fails as a loopback host. Address literals
// and resolved names are checked for restricted addresses, and one restricted result among several
// rejects the whole name.
TEST(ImageRedirectPolicy, RefusesLoopbackPrivateAndLinkLocalTargets) {
  int calls = 0;
  Resolver resolve = table({{"cdn.example.test", {"203.0.113.7", "2001:db8::7"}},
                            {"inside.example.test", {"10.0.0.5"}},
                            {"linklocal.example.test", {"169.254.1.1"}},
                            {"mixed.example.test", {"203.0.113.8", "192.168.0.4"}},
                            {"six.example.test", {"fe80::1"}},
                            {"loop.example.test", {"127.0.0.1"}}},
                           &calls);
  struct Case {
    std::string next;
    int previous;
    std::string error;  // empty: followed
  } cases[] = {
      {"https://cdn.example.test/a.png", 1, ""},
      {"https://cdn.example.test/a.png", 5, ""},
      {"https://cdn.example.test/a.png", 6, "too many redirects"},
      {"http://localhost/a.png", 1, "redirect to loopback host"},
      {"http://LOCALHOST:8080/a.png", 1, "redirect to loopback host"},
      {"http://foo.localhost/a.png", 1, "redirect to loopback host"},
      {"http://Foo.LocalHost./a.png", 1, "redirect to loopback host"},
      {"http://127.0.0.1/a.png", 1, "redirect to private address"},
      {"http://127.0.0.2:9/a.png", 1, "redirect to private address"},
      {"http://10.0.0.5/a.png", 1, "redirect to private address"},
      {"http://169.254.1.1/latest/meta-data", 1, "redirect to private address"},
      {"http://192.168.1.1/", 1, "redirect to private address"},
      {"http://[::1]/", 1, "redirect to private address"},
      {"http://[fe80::1]/", 1, "redirect to private address"},
      {"http://[::ffff:10.0.0.5]/", 1, "redirect to private address"},
      {"http://0.0.0.0/", 1, "redirect to private address"},
      {"https://203.0.113.9/a.png", 1, ""},
      {"https://inside.example.test/a.png", 1, "redirect to private address"},
      {"https://linklocal.example.test/a.png", 1, "redirect to private address"},
      {"https://mixed.example.test/a.png", 1, "redirect to private address"},
      {"https://six.example.test/a.png", 1, "redirect to private address"},
      {"https://loop.example.test/a.png", 1, "redirect to private address"},
      {"https://unknown.example.test/a.png", 1, "redirect host not found"},
      {"file:///etc/passwd", 1, "unsupported redirect scheme"},
      {"gopher://cdn.example.test/", 1, "unsupported redirect scheme"},
  };
  for (const Case& c : cases) {
    auto r = imageStreamRedirectPolicy(c.next, c.previous, resolve);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << c.next << ": " << (r ? "" : r.error().message);
    } else {
      ASSERT_FALSE(r.has_value()) << c.next;
      EXPECT_EQ(r.error().message, c.error) << c.next;
    }
  }
  // Proves that at least one row reached the injected resolver.
  EXPECT_GT(calls, 0);
}

TEST(ImageRedirectPolicy, PinsTheCheckedAddressesOfAName) {
  Resolver resolve = table({{"cdn.example.test", {"203.0.113.7", "2001:db8::7"}}});
  auto r = imageStreamRedirectPolicy("https://cdn.example.test/a.png", 1, resolve);
  ASSERT_TRUE(r.has_value());
  // On success the policy returns every resolved address in lookup order, which gives the fetch
  // the exact set that was checked.
  EXPECT_EQ(*r, (std::vector<std::string>{"203.0.113.7", "2001:db8::7"}));
  // An address literal needs no lookup and no pin.
  int calls = 0;
  auto lit = imageStreamRedirectPolicy("https://203.0.113.9/", 1, table({}, &calls));
  ASSERT_TRUE(lit.has_value());
  EXPECT_TRUE(lit->empty());
  // calls counts resolver use, so zero shows that a literal skips the lookup.
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quivlet::imgproxy
