// A transport that records every request and hands it to the real one, so tests see what
// the program sent to the in-process stand-in service and what came back.
#pragma once

#include <mutex>
#include <vector>

#include "net/http.h"

namespace quivlet::testing {

class RecordingTransport final : public net::HttpTransport {
 public:
  explicit RecordingTransport(std::shared_ptr<net::HttpTransport> inner)
      : inner_(std::move(inner)) {}

  net::HttpResult send(const net::HttpRequest& request) override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
    }
    return inner_->send(request);
  }

  size_t count() const {
    std::lock_guard lock(mu_);
    return requests_.size();
  }
  net::HttpRequest last() const {
    std::lock_guard lock(mu_);
    return requests_.empty() ? net::HttpRequest{} : requests_.back();
  }

 private:
  std::shared_ptr<net::HttpTransport> inner_;
  mutable std::mutex mu_;
  std::vector<net::HttpRequest> requests_;
};

// The value of a header of a recorded request (empty when absent).
inline std::string headerOf(const net::HttpRequest& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return {};
}

}  // namespace quivlet::testing
