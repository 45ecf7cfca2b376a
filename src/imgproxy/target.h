// What the image endpoint agrees to fetch: the target address given by the interface
// (an allowed image-accelerator host, no credentials) and every redirect the upstream
// answers with (never towards this machine or a private network, judged both on the
// name and on the addresses the name resolves to).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.h"
#include "util/error.h"

namespace quivlet::imgproxy {

// Looks a host name up: its numeric addresses ("203.0.113.7", "2001:db8::1").
using Resolver = std::function<Result<std::vector<std::string>>(const std::string& host)>;

// The system's resolver (getaddrinfo).
Result<std::vector<std::string>> systemResolve(const std::string& host);

// Errors: "missing image url", "invalid image url", "unsupported image scheme",
// "unsupported image url" (user information present), "unsupported image host".
// `allowed` holds lower-cased host names.
Result<net::Url> parseImageStreamTarget(std::string_view u,
                                        const std::vector<std::string>& allowed);

// Decides one redirect. `previous` counts the requests made so far (1 at the first
// redirect). Errors: "too many redirects" (more than 5), "redirect to loopback host"
// ("localhost", "*.localhost"), "redirect to private address" (a loopback, private,
// link-local or unspecified address, written in the URL or resolved from its name),
// "unsupported redirect scheme", "redirect host not found". On success answers the
// checked addresses of a named host (empty for an address literal), which the caller
// must connect to instead of resolving the name again.
Result<std::vector<std::string>> imageStreamRedirectPolicy(std::string_view next, int previous,
                                                           const Resolver& resolve);

// A numeric address (IPv4, IPv6, IPv4-mapped IPv6) that is loopback, private
// (10/8, 172.16/12, 192.168/16, fc00::/7), link-local unicast (169.254/16, fe80::/10) or
// unspecified (0.0.0.0, ::). False for text that is not an address literal.
bool isRestrictedAddress(std::string_view ip);
// True when the text is an IPv4 or IPv6 address literal.
bool isAddressLiteral(std::string_view ip);

}  // namespace quivlet::imgproxy
