// The transport's per-request redirect policy, address pinning and answer-header limit,
// against loopback servers only.
#include <gtest/gtest.h>

#include <atomic>

#include "net/http.h"
#include "net/loopback_server.h"

namespace quivlet::net {
namespace {

// The policy is asked with the next URL and the redirect count (1 for the first). Refusing it ends
// the exchange before the target is contacted.
TEST(RedirectPolicy, RefusedRedirectMakesNoRequest) {
  testing::LoopbackServer origin, target;
  std::atomic<int> reached{0};
  target.server().Get("/x", [&](const httplib::Request&, httplib::Response& r) {
    ++reached;
    r.set_content("x", "text/plain");
  });
  std::string base = target.start();
  origin.server().Get("/go", [&](const httplib::Request&, httplib::Response& r) {
    r.set_redirect(base + "/x", 302);
  });
  std::string from = origin.start();

  HttpRequest req;
  req.url = from + "/go";
  std::vector<std::pair<std::string, int>> asked;
  req.redirect_policy = [&](const std::string& next,
                            int previous) -> std::expected<std::vector<std::string>, std::string> {
    asked.emplace_back(next, previous);
    // The refusal text becomes the failure message unchanged.
    return std::unexpected("not there");
  };
  auto res = default_transport()->send(req);
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().kind, HttpFailure::kRedirectRefused);
  EXPECT_EQ(res.error().message, "not there");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(base + "/x", 1));
  EXPECT_EQ(reached.load(), 0);
}

// Addresses returned by the policy are used instead of a DNS lookup. The request still carries the
// original name and port in Host, which the target echoes back.
TEST(RedirectPolicy, PinnedAddressesReplaceTheLookup) {
  testing::LoopbackServer origin, target;
  target.server().Get("/x", [&](const httplib::Request& q, httplib::Response& r) {
    r.set_content(q.get_header_value("Host"), "text/plain");
  });
  target.start();
  // A name that does not exist anywhere: only the pin makes it reachable.
  std::string next = "http://pinned.invalid:" + std::to_string(target.port()) + "/x";
  origin.server().Get(
      "/go", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(next, 302); });
  std::string from = origin.start();
  HttpRequest req;
  req.url = from + "/go";
  req.redirect_policy = [](const std::string&,
                           int) -> std::expected<std::vector<std::string>, std::string> {
    return std::vector<std::string>{"127.0.0.1"};
  };
  auto res = make_transport({})->send(req);
  ASSERT_TRUE(res.has_value()) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "pinned.invalid:" + std::to_string(target.port()));
}

TEST(HeaderTimeout, SlowAnswerHeadersFailTheExchange) {
  testing::LoopbackServer slow;
  slow.server().Get("/slow", [](const httplib::Request&, httplib::Response& r) {
    // Sleeps 2.5 s against a 1 s header timeout, so headers arrive well after the limit and the
    // failure must be reported as a timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    r.set_content("late", "text/plain");
  });
  std::string base = slow.start();
  HttpRequest req;
  req.url = base + "/slow";
  req.header_timeout = std::chrono::milliseconds(1000);
  auto res = default_transport()->send(req);
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().kind, HttpFailure::kTimeout);
}

}  // namespace
}  // namespace quivlet::net
