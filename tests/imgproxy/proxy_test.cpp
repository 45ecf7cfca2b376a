// The image endpoint end to end on loopback: a stand-in accelerator on 127.0.0.1 (the one
// allowed host), redirect targets on 127.0.0.2 and foo.localhost that must never be
// reached, and an httplib client playing the web view.
#include "imgproxy/proxy.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "bridge/raw_http.h"
#include "net/url.h"

namespace quivlet::imgproxy {
namespace {

using namespace std::string_literals;

// The image body the upstream handlers send; the s suffix makes a std::string that keeps the
// embedded zero bytes a plain char pointer would stop at.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s;

// An httplib server on its own thread, bound to the given host on a free port that port() reports;
// the tests expect that port to be above zero.
class Listener {
 public:
  explicit Listener(const char* host) {
    // A short keep-alive lets stop() return soon; zero would also drop a new connection
    // whose request has not arrived yet ("empty reply" on a loaded machine).
    svr_.set_keep_alive_timeout(1);
    port_ = svr_.bind_to_any_port(host);
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    // Waits up to about a second, 500 times 2 ms, so requests sent right after construction find
    // the server listening.
    for (int i = 0; i < 500 && !svr_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // stop() must come first, since listen_after_bind only returns after it and join would otherwise
  // block.
  ~Listener() {
    svr_.stop();
    thread_.join();
  }
  httplib::Server& server() { return svr_; }
  int port() const { return port_; }

 private:
  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
};

class ImageStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    upstream_ = std::make_unique<Listener>("127.0.0.1");
    ASSERT_GT(upstream_->port(), 0);
    ImageStreamOptions o;
    o.hosts = {"127.0.0.1"};
    o.referer = "https://service.example.test/";
    // Redirect targets named in these tests must never be looked up for real.
    o.resolve = [](const std::string& host) -> Result<std::vector<std::string>> {
      // Only this name resolves, to a private address; every other lookup fails.
      if (host == "inside.example.test") return std::vector<std::string>{"10.0.0.5"};
      return fail("no such host");
    };
    proxy_ = std::make_unique<imageStreamProxy>(o);
    ASSERT_TRUE(proxy_->start().has_value());
    auto ep = proxy_->endpointURL();
    ASSERT_TRUE(ep.has_value());
    auto parsed = net::parse_url(*ep);
    port_ = std::stoi(parsed->port);
    token_ = parsed->query.substr(2);
  }
  void TearDown() override {
    // The proxy is stopped before the upstream listener it may relay from is destroyed.
    proxy_->stop();
    upstream_.reset();
  }

  std::string up(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(upstream_->port()) + path;
  }
  // The target is query-escaped but the token is sent exactly as given, so tests can pass empty or
  // altered tokens.
  httplib::Result get(const std::string& u, const std::string& t) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    std::string path = "/img-stream?u=" + net::query_escape(u) + "&t=" + t;
    return c.Get(path.c_str());
  }
  httplib::Result get(const std::string& u) { return get(u, token_); }

  std::unique_ptr<Listener> upstream_;
  std::unique_ptr<imageStreamProxy> proxy_;
  int port_ = 0;
  std::string token_;
};

TEST_F(ImageStreamTest, TokenIsRequired) {
  upstream_->server().Get("/a.png", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(kPng, "image/png");
  });
  // The rows below send the 32-character token empty, one short, one long and with one character
  // changed; only the exact token gets 200 and the image.
  ASSERT_EQ(token_.size(), 32u);
  std::string wrong_char = token_;
  // Position 17 is flipped between 'a' and 'b', so the altered token always differs from the real
  // one.
  wrong_char[17] = wrong_char[17] == 'a' ? 'b' : 'a';
  struct Case {
    std::string t;
    int status;
  } cases[] = {{"", 403},
               {token_.substr(0, 31), 403},
               {token_ + "a", 403},
               {wrong_char, 403},
               {token_, 200}};
  for (const Case& c : cases) {
    auto r = get(up("/a.png"), c.t);
    ASSERT_TRUE(r) << c.t;
    EXPECT_EQ(r->status, c.status) << c.t;
    if (c.status == 403) EXPECT_EQ(r->body, "forbidden\n");
  }
  httplib::Client c("127.0.0.1", port_);
  // Leaving out the t parameter entirely is refused as well.
  auto none = c.Get(("/img-stream?u=" + net::query_escape(up("/a.png"))).c_str());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 403);
  // A POST with a valid token but no u gets 405 rather than 400, so the method is checked before
  // the target.
  auto post = c.Post(("/img-stream?t=" + token_).c_str(), "", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  EXPECT_EQ(post->get_header_value("Allow"), "GET");
}

// With 4 * kWorkers trickling sockets and as many idle ones open, each of three real image
// requests must still finish within its one-second timeouts.
TEST_F(ImageStreamTest, TricklingAndIdleSocketsDoNotStallImages) {
  // Four times as many half-sent requests as there are streaming workers, plus silent
  // connections: the heads are read by the event loop, so none of them holds a worker.
  upstream_->server().Get("/a.png", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(kPng, "image/png");
  });
  using testing_raw::RawSocket;
  std::vector<RawSocket> trickling, idle;
  for (size_t i = 0; i < 4 * kWorkers; ++i) {
    trickling.emplace_back(port_);
    // The request line goes out without the blank line that ends the head, so each socket is left
    // mid-request.
    ASSERT_TRUE(trickling.back().send_all("GET /img-stream?t=" + token_ + " HTTP/1.1\r\n"));
    idle.emplace_back(port_);
    ASSERT_TRUE(idle.back().ok());
  }
  // A second header line keeps each head incomplete while more bytes keep arriving on the socket.
  for (auto& s : trickling) ASSERT_TRUE(s.send_all("X-Slow: 1\r\n"));
  for (int i = 0; i < 3; ++i) {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(1, 0);
    auto r = c.Get(("/img-stream?u=" + net::query_escape(up("/a.png")) + "&t=" + token_).c_str());
    ASSERT_TRUE(r) << "image " << i << " not served within a second";
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, kPng);
  }
}

// An empty target, a host outside the list, user info in an otherwise allowed URL and a non-HTTP
// scheme each get their own 400 text.
TEST_F(ImageStreamTest, TargetErrorsAre400) {
  struct Case {
    std::string u;
    std::string body;
  } cases[] = {
      {"", "missing image url\n"},
      {"https://evil.example.test/a.png", "unsupported image host\n"},
      {"http://user:pw@127.0.0.1:" + std::to_string(upstream_->port()) + "/a.png",
       "unsupported image url\n"},
      {"ftp://127.0.0.1/a.png", "unsupported image scheme\n"},
  };
  for (const Case& c : cases) {
    auto r = get(c.u);
    ASSERT_TRUE(r) << c.u;
    EXPECT_EQ(r->status, 400) << c.u;
    EXPECT_EQ(r->body, c.body) << c.u;
  }
}

// An upstream image type is forwarded even when the body is not an image; any other type is
// replaced by one sniffed from the bytes, and a body that does not sniff as an image is refused
// with 502.
TEST_F(ImageStreamTest, ContentTypeFromUpstreamOrSniffed) {
  std::atomic<int> seen_headers{0};
  // Counts requests carrying the configured Referer, a browser User-Agent and an image Accept; one
  // proxied GET must produce exactly one.
  upstream_->server().Get("/mislabelled", [&](const httplib::Request& q, httplib::Response& r) {
    if (q.get_header_value("Referer") == "https://service.example.test/" &&
        q.get_header_value("User-Agent").starts_with("Mozilla/5.0 (Windows NT 10.0") &&
        q.get_header_value("Accept").starts_with("image/avif"))
      ++seen_headers;
    r.set_content(kPng, "text/html");
  });
  upstream_->server().Get("/page", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<!DOCTYPE html><html><body>hello</body></html>", "text/html");
  });
  upstream_->server().Get("/labelled", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("not really an image", " IMAGE/Webp ");
  });
  upstream_->server().Get("/empty", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("", "image/png");
  });
  upstream_->server().Get("/missing", [](const httplib::Request&, httplib::Response& r) {
    r.status = 404;
    r.set_content("no", "text/plain");
  });

  auto png = get(up("/mislabelled"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->status, 200);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(png->get_header_value("Cache-Control"), "public, max-age=3600");
  EXPECT_EQ(png->get_header_value("X-Content-Type-Options"), "nosniff");
  // Content-Length matches the whole PNG body.
  EXPECT_EQ(png->get_header_value("Content-Length"), std::to_string(kPng.size()));
  EXPECT_EQ(png->body, kPng);
  EXPECT_EQ(seen_headers.load(), 1);

  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/page", 502, "upstream did not return an image\n"},
      {"/labelled", 200, "not really an image"},
      {"/empty", 502, "empty image\n"},
      {"/missing", 502, "upstream returned 404 Not Found\n"},
  };
  for (const Case& c : cases) {
    auto r = get(up(c.path));
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
  }
  // An upstream that closes the connection inside the first bytes.
  upstream_->server().Get("/cut", [](const httplib::Request&, httplib::Response& r) {
    // The provider announces 1000 bytes but returns false after the first write, so upstream
    // closes short of its declared length and the proxy reports a read failure.
    r.set_content_provider(1000, "image/png", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      return sink.write(kPng.data(), kPng.size());
    });
  });
  auto cut = get(up("/cut"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 502);
  EXPECT_EQ(cut->body, "read image failed\n");

  httplib::Client c("127.0.0.1", port_);
  auto head =
      c.Head(("/img-stream?u=" + net::query_escape(up("/labelled")) + "&t=" + token_).c_str());
  ASSERT_TRUE(head);
  // HEAD is refused like POST; only GET is served.
  EXPECT_EQ(head->status, 405);

  auto labelled = get(up("/labelled"));
  // The spaces around " IMAGE/Webp " are trimmed while its case is kept as upstream sent it.
  EXPECT_EQ(labelled->get_header_value("Content-Type"), "IMAGE/Webp");
}

TEST_F(ImageStreamTest, RedirectsTowardsThisMachineAreNeverFollowed) {
  // Targets that would answer if the endpoint ever connected to them.
  Listener second("127.0.0.2");
  ASSERT_GT(second.port(), 0);
  std::atomic<int> reached{0};
  // R"(.*)" is a regex matching any path, so every request reaching the second listener is
  // counted.
  second.server().Get(R"(.*)", [&](const httplib::Request&, httplib::Response& r) {
    ++reached;
    r.set_content(kPng, "image/png");
  });
  upstream_->server().Get("/ok.png", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(kPng, "image/png");
  });
  const std::string p2 = std::to_string(second.port());
  const std::string p1 = std::to_string(upstream_->port());
  std::string targets[] = {
      "http://127.0.0.2:" + p2 + "/a.png",           "http://foo.localhost:" + p2 + "/a.png",
      "http://localhost:" + p1 + "/ok.png",          "http://127.0.0.1:" + p1 + "/ok.png",
      "http://[::ffff:127.0.0.2]:" + p2 + "/a.png",
      "http://inside.example.test:" + p2 + "/a.png",  // resolves to 10.0.0.5
  };
  for (size_t i = 0; i < std::size(targets); ++i) {
    std::string path = "/redirect" + std::to_string(i);
    std::string to = targets[i];
    // to is captured by value, so each handler keeps its own target; each redirect gets its own
    // path because earlier routes stay registered.
    upstream_->server().Get(
        path, [to](const httplib::Request&, httplib::Response& r) { r.set_redirect(to, 302); });
    auto r = get(up(path));
    ASSERT_TRUE(r) << to;
    EXPECT_EQ(r->status, 502) << to;
    EXPECT_EQ(r->body, "upstream request failed\n") << to;
  }
  // Zero means no redirect reached the second listener, by address or by name.
  EXPECT_EQ(reached.load(), 0);
}

// Both routes serve 40 MiB (41,943,040 bytes) in 64 KiB pieces; without a declared length the
// proxy forwards the first kMaxImageBytes with 200, while a declared length over the limit gets
// 502.
TEST_F(ImageStreamTest, LargeImagesAreCutAt32MiB) {
  constexpr size_t k40MiB = 40u << 20;
  auto provider = [](size_t offset, httplib::DataSink& sink) {
    // Built once on the first call: kPng padded with 'x' to 64 KiB.
    static const std::string block = [] {
      std::string b = kPng;
      b.resize(65536, 'x');
      return b;
    }();
    if (offset >= k40MiB) {
      sink.done();
      return true;
    }
    // The first block carries the PNG signature; the rest is filler.
    std::string piece = offset == 0 ? block : std::string(65536, 'y');
    // 40 MiB is exactly 640 pieces of 64 KiB, so each write is a full piece; at offset 40 MiB
    // done() ends the stream.
    return sink.write(piece.data(), std::min(piece.size(), k40MiB - offset));
  };
  // The provider is captured by reference; it lives until the test ends, after both requests.
  upstream_->server().Get("/huge-chunked", [&](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("image/png", provider);
  });
  upstream_->server().Get("/huge-declared", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(
        k40MiB, "image/png",
        [&](size_t offset, size_t, httplib::DataSink& sink) { return provider(offset, sink); });
  });
  auto cut = get(up("/huge-chunked"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 200);
  EXPECT_EQ(cut->body.size(), kMaxImageBytes);
  // The cut body still begins with the PNG bytes, so the prefix is forwarded unchanged.
  EXPECT_EQ(cut->body.substr(0, kPng.size()), kPng);

  auto declared = get(up("/huge-declared"));
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->status, 502);
  EXPECT_EQ(declared->body, "image too large\n");
}

// Before start and after stop there is no endpoint or redirect URL, and the bootstrap script sets
// the base to an empty string.
TEST(ImageStreamLifecycle, AddressesOnlyWhileRunning) {
  // Designated initializers need C++20.
  imageStreamProxy proxy(ImageStreamOptions{.hosts = {"127.0.0.1"}});
  EXPECT_EQ(proxy.bootstrapJS(), "window.__OVNQ_IMG_STREAM_BASE__=\"\";");
  EXPECT_FALSE(proxy.endpointURL().has_value());
  EXPECT_FALSE(proxy.redirectURL("https://a.test/x").has_value());

  ASSERT_TRUE(proxy.start().has_value());
  auto ep = proxy.endpointURL();
  ASSERT_TRUE(ep.has_value());
  EXPECT_TRUE(ep->starts_with("http://127.0.0.1:"));
  EXPECT_NE(ep->find("/img-stream?t="), std::string::npos);
  EXPECT_EQ(proxy.bootstrapJS(), "window.__OVNQ_IMG_STREAM_BASE__=\"" + *ep + "\";");
  // An empty target gets no redirect URL.
  EXPECT_FALSE(proxy.redirectURL("").has_value());
  // The redirect keeps the endpoint path, form-escapes the target into u (space as +, reserved
  // characters as %XX) and appends the same token.
  auto redirect = proxy.redirectURL("https://a.test/x?url=b c&d=1");
  ASSERT_TRUE(redirect.has_value());
  std::string token = ep->substr(ep->find("?t=") + 3);
  EXPECT_EQ(*redirect, ep->substr(0, ep->find("?t=")) +
                           "?u=https%3A%2F%2Fa.test%2Fx%3Furl%3Db+c%26d%3D1&t=" + token);

  proxy.stop();
  EXPECT_FALSE(proxy.endpointURL().has_value());
  // The proxy can be started again after stop.
  ASSERT_TRUE(proxy.start().has_value());
  EXPECT_NE(proxy.endpointURL(), ep);  // a new port and token
}

}  // namespace
}  // namespace quivlet::imgproxy
