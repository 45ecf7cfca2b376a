// The loopback server against callers that misbehave: bursts, bodies that are never
// wanted, absurd nesting, sockets that trickle or sit idle, and many event streams.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <latch>
#include <thread>

#include "bridge/http_server.h"
#include "bridge/raw_http.h"
#include "bridge/server.h"

namespace quivlet {
namespace {

using namespace std::chrono_literals;
using testing_raw::RawSocket;

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add("Echo", [](const json& a) -> Result<json> { return a.empty() ? json() : a[0]; });
    table.add("Count", [this](const json&) -> Result<json> { return json(++counted); });
    server = std::make_unique<bridge::LoopbackServer>(table, events, "tok", bridge::ServerHooks{});
    auto port = server->start(0);
    ASSERT_TRUE(port.has_value());
    this->port = *port;
  }
  void TearDown() override { server->stop(); }

  std::string call_head(size_t length, const std::string& extra = "X-Quivlet-Token: tok\r\n") const {
    return "POST /bridge/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  }
  std::string call(const std::string& body) const { return call_head(body.size()) + body; }
  static std::string echo_body(const std::string& arg) {
    return R"({"id":)" + std::to_string(bridge::method_id("Echo")) + R"(,"args":[)" + arg + "]}";
  }

  // One whole call on a fresh connection, answered within `wait`.
  std::optional<std::string> call_within(const std::string& body, std::chrono::milliseconds wait) {
    RawSocket s(port);
    if (!s.ok() || !s.send_all(call(body))) return std::nullopt;
    return s.read_answer(wait);
  }

  static std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

  bridge::MethodTable table;
  bridge::EventHub events;
  std::atomic<int> counted{0};
  std::unique_ptr<bridge::LoopbackServer> server;
  int port = 0;
};

TEST_F(HostileTest, BurstOfHundredCallsIsAnsweredInFull) {
  // Every connection is opened before the first is served: all of them sit in the
  // listen backlog at once, and none may be reset or lost.
  constexpr int kCalls = 100;
  std::string body = R"({"id":)" + std::to_string(bridge::method_id("Count")) + R"(,"args":[]})";
  std::latch go(kCalls);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kCalls; ++i) {
    clients.emplace_back([&] {
      RawSocket s(port);
      go.arrive_and_wait();
      if (!s.ok() || !s.send_all(call(body))) return;
      auto a = s.read_answer(20s);
      if (a && a->starts_with("HTTP/1.1 200") && body_of(*a).starts_with(R"({"result":)")) ++answered;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered.load(), kCalls);
  EXPECT_EQ(counted.load(), kCalls);
}

TEST_F(HostileTest, UnwantedBodiesAreRefusedOnTheHeadUnread) {
  // 100 MiB announced; the client keeps sending from a small buffer until the server
  // stops taking bytes. The answer must come from the head alone, and the server's memory
  // must not grow by anything like the body.
  constexpr size_t kBody = 100u << 20;
  struct Case {
    const char* what;
    std::string extra_headers;
    const char* status;
    const char* text;
  } cases[] = {
      {"no token", "", "HTTP/1.1 403", "bad token"},
      {"foreign origin", "X-Quivlet-Token: tok\r\nOrigin: http://evil.example\r\n", "HTTP/1.1 403",
       "foreign origin"},
      {"valid caller, oversized body", "X-Quivlet-Token: tok\r\n", "HTTP/1.1 413", "request body too large"},
  };
  for (const auto& c : cases) {
    long before = testing_raw::peak_rss_kib(/*reset=*/true);
    RawSocket s(port);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.send_all(call_head(kBody, c.extra_headers)));
    std::atomic<size_t> sent{0};
    std::thread pusher([&] {
      std::string piece(64 << 10, 'x');
      while (sent < kBody && s.send_all(piece)) sent += piece.size();
    });
    auto a = s.read_answer(10s);
    ::shutdown(s.fd(), SHUT_RDWR);  // ends the pusher's send
    pusher.join();
    ASSERT_TRUE(a) << c.what;
    EXPECT_TRUE(a->starts_with(c.status)) << c.what << ": " << *a;
    EXPECT_EQ(body_of(*a), c.text) << c.what;
    EXPECT_LT(sent.load(), kBody) << c.what << ": the whole body was taken";
    long after = testing_raw::peak_rss_kib();
    if (before > 0) EXPECT_LT(after - before, 32 * 1024) << c.what << ": peak grew by " << after - before << " KiB";
  }
  // The server still serves.
  auto a = call_within(echo_body("1"), 5s);
  ASSERT_TRUE(a);
  EXPECT_EQ(body_of(*a), R"({"result":1})");
}

TEST_F(HostileTest, AbsurdNestingIsAnErrorTextNotACrash) {
  struct Case {
    const char* what;
    std::string body;
  };
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  std::string deep_objects;
  for (int i = 0; i < 200000; ++i) deep_objects += R"({"a":)";
  deep_objects += "0" + std::string(200000, '}');
  Case cases[] = {
      {"arrays in the arguments", echo_body(deep)},
      {"objects in the arguments", echo_body(deep_objects)},
      {"unknown method", R"({"id":1,"args":[)" + deep + "]}"},
      {"unterminated", R"({"id":1,"args":)" + std::string(200000, '[')},
  };
  for (const auto& c : cases) {
    auto a = call_within(c.body, 10s);
    ASSERT_TRUE(a) << c.what;
    EXPECT_TRUE(a->starts_with("HTTP/1.1 200")) << c.what;
    EXPECT_EQ(json::parse(body_of(*a)), (json{{"error", "malformed bridge request: nested deeper than 512 levels"}}))
        << c.what;
  }
  // Up to the limit is fine (the call object and its argument array are two of the 512
  // levels); brackets inside strings do not count.
  std::string ok = std::string(510, '[') + std::string(510, ']');
  auto a = call_within(echo_body(ok), 5s);
  ASSERT_TRUE(a);
  EXPECT_EQ(json::parse(body_of(*a))["result"], json::parse(ok));
  a = call_within(echo_body("\"" + std::string(100000, '[') + "\""), 5s);
  ASSERT_TRUE(a);
  EXPECT_EQ(json::parse(body_of(*a))["result"].get<std::string>().size(), 100000u);
}

TEST_F(HostileTest, TricklingIdleSocketsAndManyStreamsDoNotStallACall) {
  std::vector<RawSocket> trickling, idle, streams;
  for (int i = 0; i < 200; ++i) {
    trickling.emplace_back(port);
    ASSERT_TRUE(trickling.back().send_all("POST /bridge/call HTTP/1.1\r\n"));
    idle.emplace_back(port);
    ASSERT_TRUE(idle.back().ok());
  }
  for (int i = 0; i < 70; ++i) {
    streams.emplace_back(port);
    ASSERT_TRUE(streams.back().send_all("GET /bridge/events?token=tok HTTP/1.1\r\nHost: 127.0.0.1:" +
                                        std::to_string(port) + "\r\n\r\n"));
  }
  for (int i = 0; i < 500 && events.subscriber_count() < 70; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(events.subscriber_count(), 70u);
  // One more header line on every trickling socket, as the slow client keeps doing.
  for (auto& s : trickling) ASSERT_TRUE(s.send_all("X-Slow: 1\r\n"));

  for (int i = 0; i < 3; ++i) {
    auto a = call_within(echo_body(std::to_string(i)), 1s);
    ASSERT_TRUE(a) << "call " << i << " not answered within a second";
    EXPECT_EQ(body_of(*a), R"({"result":)" + std::to_string(i) + "}");
  }
  // The streams are alive and still get events.
  events.emit("ping-all");
  std::optional<std::string> seen;
  {
    auto until = std::chrono::steady_clock::now() + 5s;
    std::string got;
    while (got.find("event: ping-all") == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{streams.back().fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = ::recv(streams.back().fd(), buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
    }
    EXPECT_NE(got.find("event: ping-all\ndata: \n\n"), std::string::npos) << got;
  }
  // A page that goes away ends its subscription.
  streams.clear();
  for (int i = 0; i < 500 && events.subscriber_count() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(events.subscriber_count(), 0u);
}

TEST(LoopbackHttpServerTest, HeadsMustArriveWithinTheDeadline) {
  bridge::HttpRoutes routes;
  routes.handle = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.path + " " + req.get_param_value("q"), "text/plain");
  };
  bridge::HttpServerOptions options;
  options.head_deadline = 300ms;
  options.idle_timeout = 600ms;
  options.workers = 1;
  bridge::LoopbackHttpServer server(routes, options);
  auto port = server.start("127.0.0.1", 0);
  ASSERT_TRUE(port) << port.error().message;

  // A head trickled a line at a time is cut off at the deadline, however lively it is.
  RawSocket slow(*port);
  ASSERT_TRUE(slow.send_all("GET / HTTP/1.1\r\n"));
  bool cut = false;
  for (int i = 0; i < 20 && !cut; ++i) {
    if (!slow.send_all("X-Slow: 1\r\n")) cut = true;
    else cut = slow.closed_within(100ms);
  }
  EXPECT_TRUE(cut);
  // A silent connection is closed after the idle time.
  RawSocket silent(*port);
  EXPECT_TRUE(silent.closed_within(3s));
  // With the one worker free, an ordinary request is answered; decoding of path and query.
  RawSocket s(*port);
  ASSERT_TRUE(s.send_all("GET /a%20b?q=x+y%21 HTTP/1.1\r\nHost: h\r\n\r\n"));
  auto a = s.read_answer(5s);
  ASSERT_TRUE(a);
  EXPECT_NE(a->find("\r\n\r\nGET /a b x y!"), std::string::npos) << *a;

  struct Bad {
    const char* head;
    const char* status;
  } bad[] = {
      {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 505"},
      {"GET  / HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"GET http://x/ HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n", "HTTP/1.1 400"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411"},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "HTTP/1.1 400"},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const auto& b : bad) {
    RawSocket c(*port);
    ASSERT_TRUE(c.send_all(b.head));
    auto r = c.read_answer(5s);
    ASSERT_TRUE(r) << b.head;
    EXPECT_TRUE(r->starts_with(b.status)) << b.head << " → " << *r;
  }
  std::string huge = "GET / HTTP/1.1\r\nX: " + std::string(options.max_head_bytes, 'a') + "\r\n\r\n";
  RawSocket h(*port);
  h.send_all(huge);
  auto r = h.read_answer(5s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->starts_with("HTTP/1.1 431")) << *r;
  server.stop();
}

}  // namespace
}  // namespace quivlet
