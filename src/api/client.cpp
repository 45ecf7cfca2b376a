/*
 * Turns paths and queries into service URLs and sends single requests through a client's transport
 * and cookie jar. exchange checks the URL and maps transport failures to the error texts the
 * interface shows; fetch builds on it and turns any status other than 200 into an error carrying
 * the whole body.
 */
#include "api/client.h"

#include <fmt/format.h>

namespace quivlet::api {

std::string encodeQuery(const Query& query) {
  std::string out;
  // Keys come in map order and each value makes its own pair, so {"b":["1","2"],"a":["x"]} gives
  // "a=x&b=1&b=2"; a key with no values adds nothing.
  for (const auto& [key, values] : query) {
    for (const std::string& v : values) {
      if (!out.empty()) out += '&';
      out += net::query_escape(key) + "=" + net::query_escape(v);
    }
  }
  return out;
}

static std::string withQuery(std::string url, const Query& query) {
  if (query.empty()) return url;
  return url + "?" + encodeQuery(query);
}

std::string buildURL(const Client& c, std::string_view path, const Query& query) {
  return withQuery(c.BaseURL + std::string(kMemberNamespace) + std::string(path), query);
}

std::string buildPublicURL(const Client& c, std::string_view path, const Query& query) {
  return withQuery(c.BaseURL + std::string(kPublicNamespace) + std::string(path), query);
}

std::string deleteURL(const Client& c, std::string_view path_or_url) {
  if (path_or_url.starts_with("http")) return std::string(path_or_url);
  return c.BaseURL + std::string(kMemberNamespace) + std::string(path_or_url);
}

Result<net::HttpResponse> exchange(const Client& c, std::string_view method, const std::string& url,
                                   std::string body, bool json_body) {
  auto parsed = net::parse_url(url);
  if (!parsed) return fail("failed to create request: " + parsed.error().message);
  // A URL without a usable scheme or host can be built but not sent.
  if ((parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty())
    return fail(kConnectionError);
  // Without a transport the request is refused with the same text as a network failure.
  if (!c.transport) return fail(kConnectionError);
  net::HttpRequest req;
  req.method = std::string(method);
  req.url = url;
  req.body = std::move(body);
  if (json_body) req.headers.emplace_back("Content-Type", "application/json");
  req.timeout = c.timeout;
  req.jar = c.jar;
  auto res = c.transport->send(req);
  if (!res) {
    switch (res.error().kind) {
      case net::HttpFailure::kBadRequest:
        return fail("failed to create request: " + res.error().message);
      case net::HttpFailure::kRead:
        return fail("failed to read response: " + res.error().message);
      default:
        return fail(kConnectionError);
    }
  }
  return std::move(*res);
}

Result<std::string> fetch(const Client& c, std::string_view method, const std::string& url,
                          std::string body, bool json_body) {
  auto res = exchange(c, method, url, std::move(body), json_body);
  if (!res) return std::unexpected(res.error());
  // An answer other than 200 is an error even though the exchange itself worked.
  if (res->status != 200) return fail(fmt::format("[HTTP {}] {}", res->status, res->body));
  return std::move(res->body);
}

}  // namespace quivlet::api
