/*
 * Answers each request through the test's handler without a network: send adds the jar's cookies
 * as a Cookie header and records the request under the mutex. It then passes the handler's answer
 * to the jar and replays on_response and on_body as a real transport would. requests() returns a
 * copy of the list.
 */
#include "net/fake_transport.h"

namespace quivlet::net {

HttpResult FakeTransport::send(const HttpRequest& request) {
  HttpRequest seen = request;
  auto url = parse_url(request.url);
  if (!url) return std::unexpected(HttpError{HttpFailure::kBadRequest, url.error().message});
  if (request.jar) {
    std::string cookie = request.jar->header(*url);
    if (!cookie.empty()) seen.headers.emplace_back("Cookie", cookie);
  }
  {
    std::lock_guard lock(mu_);
    requests_.push_back(seen);
  }
  // The handler runs outside the lock, so it may itself call requests() or send.
  HttpResult result = handler_(seen);
  if (!result) return result;
  if (request.jar) request.jar->set_from_headers(*url, result->header_values("Set-Cookie"));
  result->url = request.url;
  if (request.on_response && !request.on_response(result->status, result->headers))
    return std::unexpected(
        HttpError{HttpFailure::kAborted, "stopped by the receiver", result->status});
  if (request.on_body) {
    if (!result->body.empty() && !request.on_body(result->body))
      return std::unexpected(
          HttpError{HttpFailure::kAborted, "stopped by the receiver", result->status});
    // The whole body went to on_body as one chunk, so it is not also kept in the result.
    result->body.clear();
  }
  return result;
}

std::vector<HttpRequest> FakeTransport::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

}  // namespace quivlet::net
