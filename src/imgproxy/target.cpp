/*
 * Decides whether the image endpoint may fetch a URL and whether it may follow each redirect.
 * parseImageStreamTarget checks the first URL against a host allow-list. imageStreamRedirectPolicy
 * checks every later hop: a localhost name is refused outright, an address literal is judged by
 * isRestrictedAddress, and any other name is resolved and every address it yields must pass. The
 * addresses returned for a name are what the caller connects to, so the connection uses exactly
 * what was checked. No state is kept between calls.
 */
#include "imgproxy/target.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quivlet::imgproxy {

namespace {

// Compared with `previous`, so a decision with previous == 5 still passes and one with previous ==
// 6 is refused.
constexpr int kMaxRedirectRequests = 5;

// Takes the four address bytes in network order. For 172.16/12 only the high nibble of the second
// byte is tested: 172.31 gives 0x1F & 0xF0 == 0x10 and matches, while 172.32 gives 0x20 and does
// not.
bool restricted_v4(const uint8_t a[4]) {
  if (a[0] == 127) return true;                                       // loopback
  if (a[0] == 10) return true;                                        // private
  if (a[0] == 172 && (a[1] & 0xF0) == 16) return true;                // private
  if (a[0] == 192 && a[1] == 168) return true;                        // private
  if (a[0] == 169 && a[1] == 254) return true;                        // link-local
  if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) return true;  // unspecified
  return false;
}

}  // namespace

// inet_pton needs a NUL-terminated string, hence the copy. The buffer fits either family and its
// contents are thrown away.
bool isAddressLiteral(std::string_view ip) {
  std::string s(ip);
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool isRestrictedAddress(std::string_view ip) {
  std::string s(ip);
  uint8_t b[16];
  if (inet_pton(AF_INET, s.c_str(), b) == 1) return restricted_v4(b);
  // Text that parses as neither family is not an address literal, so it is not restricted.
  if (inet_pton(AF_INET6, s.c_str(), b) != 1) return false;
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, kMapped, 12) == 0) return restricted_v4(b + 12);
  // Fifteen leading zero bytes; the last byte then tells ::1 and :: apart from the other addresses
  // in that range.
  bool zero_prefix = std::all_of(b, b + 15, [](uint8_t x) { return x == 0; });
  if (zero_prefix && (b[15] == 1 || b[15] == 0)) return true;  // ::1 loopback, :: unspecified
  if ((b[0] & 0xFE) == 0xFC) return true;                      // fc00::/7 unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;      // fe80::/10 link-local
  return false;
}

Result<std::vector<std::string>> systemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // AF_UNSPEC asks for both IPv4 and IPv6 answers. SOCK_STREAM limits the results to one socket
  // type instead of one entry per type.
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0) return fail(gai_strerror(rc));
  std::vector<std::string> out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (p->ai_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, text, sizeof text);
    else if (p->ai_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr, text,
                sizeof text);
    else
      continue;
    // Repeated addresses are dropped, and the order of first appearance is kept.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  freeaddrinfo(res);
  // An answer that holds only other families counts as a failed lookup, so callers never receive
  // an empty list.
  if (out.empty()) return fail("no address");
  return out;
}

Result<net::Url> parseImageStreamTarget(std::string_view u,
                                        const std::vector<std::string>& allowed) {
  if (u.empty()) return fail("missing image url");
  auto parsed = net::parse_url(u);
  if (!parsed || !parsed->has_authority) return fail("invalid image url");
  if (parsed->scheme != "https" && parsed->scheme != "http")
    return fail("unsupported image scheme");
  // Any "@" in the authority is user information, even an empty one ("https://@host/").
  if (!parsed->userinfo.empty() ||
      u.substr(0, u.find_first_of("/?#", parsed->scheme.size() + 3)).find('@') !=
          std::string_view::npos)
    return fail("unsupported image url");
  // The host is compared byte for byte, so `allowed` must hold hosts in the parser's lower-cased
  // form.
  if (parsed->host.empty() ||
      std::find(allowed.begin(), allowed.end(), parsed->host) == allowed.end())
    return fail("unsupported image host");
  return *parsed;
}

Result<std::vector<std::string>> imageStreamRedirectPolicy(std::string_view next, int previous,
                                                           const Resolver& resolve) {
  if (previous > kMaxRedirectRequests) return fail("too many redirects");
  auto parsed = net::parse_url(next);
  if (!parsed) return fail("invalid redirect url");
  if (parsed->scheme != "https" && parsed->scheme != "http")
    return fail("unsupported redirect scheme");
  if (parsed->host.empty()) return fail("invalid redirect url");
  std::string host = parsed->host;                              // lower-cased by the parser
  while (!host.empty() && host.back() == '.') host.pop_back();  // "localhost." is localhost
  // This runs before the literal test, so "*.localhost" names are refused without any lookup.
  if (host == "localhost" || host.ends_with(".localhost")) return fail("redirect to loopback host");
  if (isAddressLiteral(host)) {
    if (isRestrictedAddress(host)) return fail("redirect to private address");
    // A public literal needs no pinning. The empty list tells the caller to connect as usual.
    return std::vector<std::string>{};
  }
  // A name: what it resolves to must be public as well, and the request is then pinned to
  // exactly these addresses.
  auto addrs = resolve ? resolve(host) : systemResolve(host);
  // A resolver that succeeds but returns no addresses is treated like a failed lookup.
  if (!addrs || addrs->empty()) return fail("redirect host not found");
  // One restricted address rejects the whole name, even when the other addresses are public.
  for (const std::string& a : *addrs)
    if (isRestrictedAddress(a)) return fail("redirect to private address");
  return *addrs;
}

}  // namespace quivlet::imgproxy
