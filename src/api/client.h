// The client core of the maker's web service: address building, the HTTP settings every
// service call shares, body encoding, answer decoding and the error texts the interface
// shows. One Client is made per bridge call; clients share only the login session's cookie
// jar and the transport's connection pool.
//
// Error texts (the message of the returned Error):
//   "连接错误"                                  the exchange failed (network, time limit, TLS,
//                                              too many redirects)
//   "failed to create request: <cause>"        the URL could not be used
//   "failed to read response: <cause>"         the body could not be read to its end
//   "failed to parse response: <cause>, body: <first 200 bytes>"   GET, 200, undecodable
//   "failed to parse response: <cause>"        POST/DELETE/other, 200, undecodable
//   "[HTTP <status>] <whole body>"             any status other than 200
//   "failed to marshal body: <cause>"          a body could not be encoded
#pragma once

#include <chrono>
#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/fast_decode.h"
#include "util/json_record.h"
#include "net/http.h"
#include "util/error.h"

namespace quivlet::api {

class AuthManager;

inline constexpr std::string_view kMemberNamespace = "/wp-json/l4d2/v1";
inline constexpr std::string_view kPublicNamespace = "/wp-json/l4d2/v2";
inline constexpr std::string_view kWorkshopNamespace = "/wp-json/l4d2-workshop/v1";
inline constexpr std::string_view kLoginPath = "/wp-login.php";
inline constexpr char kConnectionError[] = "连接错误";

// Query keys in ascending byte order (std::map), each with its values in order.
using Query = std::map<std::string, std::vector<std::string>>;

struct Client {
  std::string BaseURL;  // no trailing slash
  std::shared_ptr<net::HttpTransport> transport;
  std::shared_ptr<net::CookieJar> jar;
  std::chrono::milliseconds timeout{15000};
};

// A client for one bridge call, using the session's jar and base URL.
Client NewClient(AuthManager& auth);

// "key=value&..." with form escaping; empty for an empty query.
std::string encodeQuery(const Query& query);
std::string buildURL(const Client& c, std::string_view path, const Query& query = {});
std::string buildPublicURL(const Client& c, std::string_view path, const Query& query = {});

// Sends one request: the answer whatever its status, or the error text of the table above
// for a request that could not be made or read.
Result<net::HttpResponse> exchange(const Client& c, std::string_view method, const std::string& url,
                                   std::string body, bool json_body);
// The exchange behind every do* operation: sends the request and answers the body of a
// 200 answer, or the error text of the table above.
Result<std::string> fetch(const Client& c, std::string_view method, const std::string& url,
                          std::string body, bool json_body);

// Records of large answers that have a fast decoder (fast_decode.h).
template <typename T>
concept FastDecoded = requires(const std::string& body, T& target) {
  { fastDecode(body, target) } -> std::same_as<bool>;
};

// Decodes an answer into the target: the fast decoder first where the record has one, and
// the general decoder for any answer the fast one does not take, which makes the record or
// throws its error. So records and error texts are the same either way.
template <typename T>
void decodeJSON(const std::string& body, T& target) {
  if constexpr (FastDecoded<T>) {
    if (fastDecode(body, target)) return;
    target = T{};
  }
  json::parse(body).get_to(target);
}

// Decodes a 200 body into the target; with_body adds ", body: <first 200 bytes>".
template <typename T>
Result<> decodeBody(const std::string& body, T& target, bool with_body) {
  try {
    decodeJSON(body, target);
    return {};
  } catch (const std::exception& e) {
    std::string msg = "failed to parse response: " + util::json_error_text(e);
    if (with_body) msg += ", body: " + body.substr(0, 200);
    return fail(std::move(msg));
  }
}

template <typename T>
Result<> doGet(const Client& c, const std::string& url, T& target) {
  auto body = fetch(c, "GET", url, {}, false);
  if (!body) return std::unexpected(body.error());
  return decodeBody(*body, target, true);
}

template <typename T>
Result<> doJSONRequest(const Client& c, std::string_view method, const std::string& url,
                       std::string bytes, T& target) {
  auto body = fetch(c, method, url, std::move(bytes), true);
  if (!body) return std::unexpected(body.error());
  return decodeBody(*body, target, false);
}

// Encodes a body value as the service expects it (see marshal()).
template <typename B>
Result<std::string> marshalBody(const B& value) {
  try {
    return util::marshal(json(value));
  } catch (const std::exception& e) {
    return fail("failed to marshal body: " + util::json_error_text(e));
  }
}

template <typename B, typename T>
Result<> doPost(const Client& c, std::string_view path, const B& body, T& target) {
  auto bytes = marshalBody(body);
  if (!bytes) return std::unexpected(bytes.error());
  return doJSONRequest(c, "POST", c.BaseURL + std::string(kMemberNamespace) + std::string(path),
                       std::move(*bytes), target);
}

// A text beginning with "http" is used as the URL unchanged; anything else is a path in
// the member namespace.
std::string deleteURL(const Client& c, std::string_view path_or_url);

template <typename T>
Result<> doDelete(const Client& c, std::string_view path_or_url, T& target) {
  auto body = fetch(c, "DELETE", deleteURL(c, path_or_url), {}, false);
  if (!body) return std::unexpected(body.error());
  return decodeBody(*body, target, false);
}

}  // namespace quivlet::api
