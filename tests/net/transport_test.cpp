// The libcurl transport against loopback servers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/fake_transport.h"
#include "net/http.h"
#include "net/canary.h"
#include "net/loopback_server.h"

namespace quivlet::net {
namespace {

using quivlet::testing::LoopbackServer;

// Each test gets a fresh loopback server with every route below, its base URL in base_, and a
// transport from default_transport().
class Transport : public ::testing::Test {
 protected:
  // Routes must be registered before srv_.start(), which is why start() is the last step.
  void SetUp() override {
    auto& s = srv_.server();
    // A fixed 200 "hi" in text/plain, used for the plain GET and as the final target of the
    // http-to-http redirect.
    s.Get("/hello",
          [](const httplib::Request&, httplib::Response& r) { r.set_content("hi", "text/plain"); });
    // Echoes back the method, Content-Type and body, so a test can see exactly what reached the
    // server.
    s.Post("/echo", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content(q.method + " " + q.get_header_value("Content-Type") + " " + q.body,
                    "text/plain");
    });
    s.Delete("/echo", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content(q.method + " " + q.get_header_value("Content-Type") + " " + q.body,
                    "text/plain");
    });
    // The GET variant reports the Cookie header and the body. After a POST is turned into a GET,
    // this shows whether the body was dropped and whether the jar's cookie was sent.
    s.Get("/echo", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content("GET cookie=" + q.get_header_value("Cookie") + " body=" + q.body, "text/plain");
    });
    // Sets a cookie on the redirect response itself, so the jar has to take it before following to
    // /echo.
    s.Post("/login", [](const httplib::Request&, httplib::Response& r) {
      r.set_header("Set-Cookie", "session=abc; Path=/");
      r.set_redirect("/echo", 302);
    });
    s.Post("/keep",
           [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/echo", 307); });
    // Each hop adds one: /loop/0 redirects to /loop/1, then /loop/2, and so on. The chain never
    // ends, so only the redirect limit can stop it.
    s.Get(R"(/loop/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
      r.set_redirect("/loop/" + std::to_string(std::stoi(q.matches[1]) + 1), 302);
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
      // This 600 ms sleep is longer than the 200 ms timeout, the 100 ms cancel delay and the 550
      // ms bound used by the tests.
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      r.set_content("late", "text/plain");
    });
    s.Get("/cut", [](const httplib::Request&, httplib::Response& r) {
      // The response announces 1000 bytes but sends only 7, so the transport sees a short body
      // after a 200 header.
      r.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("partial", 7);
        return false;  // closes the connection before the announced length
      });
    });
    s.Get("/range", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content("0123456789", "application/octet-stream");  // httplib serves ranges itself
      (void)q;
    });
    // 1 << 20 = 1,048,576 bytes, enough that a body callback returning false stops the transfer
    // partway through.
    s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
    });
    base_ = srv_.start();
  }
  LoopbackServer srv_;
  std::string base_;
  std::shared_ptr<HttpTransport> t_ = default_transport();
};

TEST_F(Transport, GetPostAndDeleteWithBody) {
  auto r = t_->send({.url = base_ + "/hello"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hi");
  // The lowercase name matches the server's "Content-Type", so header() is expected to ignore
  // case.
  EXPECT_EQ(r->header("content-type"), "text/plain");

  HttpRequest post{.method = "POST",
                   .url = base_ + "/echo",
                   .headers = {{"Content-Type", "application/json"}},
                   .body = "{\"a\":1}"};
  r = t_->send(post);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "POST application/json {\"a\":1}");

  // A copy of the POST with only the method changed, so the DELETE carries the same header and
  // body.
  HttpRequest del = post;
  del.method = "DELETE";
  r = t_->send(del);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "DELETE application/json {\"a\":1}");
}

// A 302 after a POST is followed as a GET with no body, and the cookie set on the 302 is sent on
// the next request. A 307 keeps the method, the body and the Content-Type.
TEST_F(Transport, RedirectAfterPostBecomesGetAndKeepsCookies) {
  auto jar = std::make_shared<CookieJar>();
  HttpRequest req{.method = "POST",
                  .url = base_ + "/login",
                  .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                  .body = "log=a",
                  .jar = jar};
  auto r = t_->send(req);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "GET cookie=session=abc body=");
  // r->url is the final URL after redirects, not the one requested.
  EXPECT_EQ(r->url, base_ + "/echo");
  // The cookie was stored with Path=/, so it applies to the server root parsed from base_.
  EXPECT_EQ(jar->header(*parse_url(base_)), "session=abc");

  req.url = base_ + "/keep";
  r = t_->send(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "POST application/x-www-form-urlencoded log=a");
}

TEST_F(Transport, RedirectLimit) {
  // With the default limit the endless chain ends in kTooManyRedirects.
  auto r = t_->send({.url = base_ + "/loop/0"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::kTooManyRedirects);

  // With max_redirects = 0 the first 302 is returned as a normal response, with its Location
  // header intact.
  r = t_->send({.url = base_ + "/loop/0", .max_redirects = 0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->header("Location"), "/loop/1");
}

TEST_F(Transport, FailuresAreClassified) {
  auto r = t_->send({.url = base_ + "/slow", .timeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::kTimeout);

  r = t_->send({.url = base_ + "/cut"});
  ASSERT_FALSE(r);
  // The status is still recorded as 200, because the headers arrived before the connection closed.
  EXPECT_EQ(r.error().kind, HttpFailure::kRead);
  EXPECT_EQ(r.error().status, 200);

  // Starting and then stopping a server gives an address where nothing listens any more.
  LoopbackServer closed;
  std::string dead = closed.start();
  closed.stop();
  r = t_->send({.url = dead + "/"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::kConnect);

  // The space in the host makes the URL fail to parse, which is reported as kBadRequest.
  r = t_->send({.url = "http://exa mple/"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::kBadRequest);
}

TEST_F(Transport, SpeaksOnlyHttpAndHttpsEvenWhenRedirected) {
  // A server that points the client at another protocol would make it send bytes of the
  // server's choosing to a local port: the canary behind those addresses hears nothing.
  testing::Canary canary;
  std::string at = "127.0.0.1:" + std::to_string(canary.port());
  std::vector<std::string> targets = {
      "gopher://" + at + "/_SET%20key%20pwned", "dict://" + at + "/info", "ftp://" + at + "/x",
      "file:///etc/hostname", "telnet://" + at + "/", "ldap://" + at + "/"};
  for (size_t i = 0; i < targets.size(); ++i) {
    // Each route captures its own target by value, so the lambda does not depend on the vector
    // staying alive.
    srv_.server().Get("/to/" + std::to_string(i), [to = targets[i]](const httplib::Request&, httplib::Response& r) {
      r.set_redirect(to, 302);
    });
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    // Both methods are checked, since the redirect must be refused whichever method follows it.
    for (const char* method : {"GET", "HEAD"}) {
      // (a short limit: were the canary reached, it would never answer)
      auto r = t_->send({.method = method, .url = base_ + "/to/" + std::to_string(i), .timeout = std::chrono::seconds(2)});
      ASSERT_FALSE(r) << method << " " << targets[i];
      // A refused redirect is reported as its own kind, and the message must name the unsupported
      // protocol.
      EXPECT_EQ(r.error().kind, HttpFailure::kRedirectRefused) << targets[i];
      EXPECT_NE(r.error().message.find("unsupported protocol"), std::string::npos) << r.error().message;
    }
    // Asked for directly, the same addresses are refused before any connection.
    auto r = t_->send({.url = targets[i], .timeout = std::chrono::seconds(2)});
    ASSERT_FALSE(r) << targets[i];
    // Asked for directly, the same URLs are classed as kBadRequest rather than as a refused
    // redirect.
    EXPECT_EQ(r.error().kind, HttpFailure::kBadRequest) << targets[i];
  }
  // The short wait lets a late connection reach the canary before its counters are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(canary.connections(), 0);
  EXPECT_EQ(canary.bytes(), 0);
  // http redirects are still followed.
  srv_.server().Get("/to-http", [this](const httplib::Request&, httplib::Response& r) {
    // The target is absolute and built from base_, which is why the lambda captures this.
    r.set_redirect(base_ + "/hello", 302);
  });
  auto r = t_->send({.url = base_ + "/to-http"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "hi");
}

TEST_F(Transport, StreamsRangesAndCancels) {
  std::string got;
  int seen_status = 0;
  // range_header(3, 6) covers bytes 3 to 6 inclusive, so "0123456789" yields the four bytes "3456"
  // with a 206 status.
  HttpRequest req{.url = base_ + "/range", .headers = {{"Range", range_header(3, 6)}}};
  // Called with the status and headers before any body arrives; returning true lets the transfer
  // continue.
  req.on_response = [&](int status, const Headers&) {
    seen_status = status;
    return true;
  };
  req.on_body = [&](std::string_view chunk) {
    got.append(chunk);
    return true;
  };
  auto r = t_->send(req);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(seen_status, 206);
  EXPECT_EQ(got, "3456");
  // When on_body takes the chunks, the result's body stays empty.
  EXPECT_TRUE(r->body.empty());
  // With only a start offset the range is open-ended.
  EXPECT_EQ(range_header(10), "bytes=10-");

  HttpRequest stop{.url = base_ + "/big"};
  // Returning false from the body callback stops the 1 MiB transfer, which is reported as
  // kAborted.
  stop.on_body = [](std::string_view) { return false; };
  r = t_->send(stop);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::kAborted);

  // The flag is shared between the request and the canceller thread.
  HttpRequest cancelled{.url = base_ + "/slow",
                        .cancel = std::make_shared<std::atomic<bool>>(false)};
  std::thread canceller([flag = cancelled.cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    flag->store(true);
  });
  auto start = std::chrono::steady_clock::now();
  r = t_->send(cancelled);
  // join comes before the ASSERTs: an ASSERT failure returns from the test, and destroying a
  // still-joinable std::thread would terminate the process.
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::kCancelled);
  // 550 ms is under /slow's 600 ms sleep, so passing shows the cancel cut the wait short rather
  // than waiting for the response.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
}

// redirect_next rewrites the method, body and headers in place and returns whether to follow. 301,
// 302 and 303 turn the method into GET, drop the body and remove Content-Type, leaving one header,
// except that HEAD stays HEAD on 303. 307 and 308 keep everything. 304 is not followed, and
// nothing is changed.
TEST(RedirectRules, MethodAndBodyPerStatus) {
  struct Case {
    int status;
    const char* in;
    const char* method;
    bool body_kept;
    bool follows;
  };
  Case cases[] = {{301, "POST", "GET", false, true},  {302, "POST", "GET", false, true},
                  {302, "PUT", "GET", false, true},   {303, "DELETE", "GET", false, true},
                  {303, "HEAD", "HEAD", false, true}, {307, "POST", "POST", true, true},
                  {308, "PUT", "PUT", true, true},    {304, "GET", "GET", true, false}};
  for (const auto& c : cases) {
    std::string method = c.in, body = "x";
    Headers h{{"Content-Type", "a/b"}, {"X", "y"}};
    EXPECT_EQ(redirect_next(c.status, method, body, h), c.follows) << c.status;
    EXPECT_EQ(method, c.method) << c.status << c.in;
    EXPECT_EQ(!body.empty(), c.body_kept) << c.status << c.in;
    EXPECT_EQ(h.size(), c.body_kept ? 2u : 1u) << c.status << c.in;
  }
}

TEST(FakeTransportTest, RecordsAndKeepsCookies) {
  auto jar = std::make_shared<CookieJar>();
  // The handler answers every request with a Set-Cookie and echoes the request URL as the body.
  FakeTransport fake([](const HttpRequest& r) -> HttpResult {
    HttpResponse resp{.status = 200, .headers = {{"Set-Cookie", "k=v"}}, .body = r.url};
    return resp;
  });
  ASSERT_TRUE(fake.send({.url = "https://site.test/a", .jar = jar}));
  auto r = fake.send({.url = "https://site.test/b", .jar = jar});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "https://site.test/b");
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The first request had an empty jar, so no headers were recorded for it.
  EXPECT_TRUE(seen[0].headers.empty());
  ASSERT_EQ(seen[1].headers.size(), 1u);
  // The second request carries the value stored from the first response's Set-Cookie, which shows
  // the fake fills requests from the jar.
  EXPECT_EQ(seen[1].headers[0].second, "k=v");
}

}  // namespace
}  // namespace quivlet::net
