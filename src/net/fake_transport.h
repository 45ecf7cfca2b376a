// An in-memory HttpTransport for tests: every request is recorded and answered by a
// handler. Cookies of the request's jar are added as a "Cookie" header to the recorded
// request, and "Set-Cookie" headers of the answer are stored in the jar, so session logic
// can be tested without sockets. Redirects are not followed.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "net/http.h"

namespace quivlet::net {

class FakeTransport final : public HttpTransport {
 public:
  using Handler = std::function<HttpResult(const HttpRequest&)>;
  explicit FakeTransport(Handler handler) : handler_(std::move(handler)) {}

  HttpResult send(const HttpRequest& request) override;

  std::vector<HttpRequest> requests() const;

 private:
  Handler handler_;
  mutable std::mutex mu_;
  std::vector<HttpRequest> requests_;
};

}  // namespace quivlet::net
