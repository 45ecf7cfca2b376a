// The loopback server: asset routes, the bridge on the wire, event streams, and the
// refusal of requests that lack the token or come from elsewhere.
#include <gtest/gtest.h>
#include <httplib.h>

#include <barrier>
#include <future>
#include <thread>

#include <zlib.h>

#include "bridge/assets.h"
#include "bridge/http_wire.h"
#include "bridge/server.h"
#include "support/json_bytes.h"

namespace quivlet {
namespace {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Echo answers its first argument, or a null JSON value when called with no arguments; Fail
    // always answers an error whose text the wire must carry unchanged as "error".
    table.add("Echo", [](const json& a) -> Result<json> { return a.empty() ? json() : a[0]; });
    table.add("Fail", [](const json&) -> Result<json> { return fail("出错了"); });
    // Meet blocks on the shared barrier until kParallel callers have arrived, so only
    // CallsRunConcurrently may call it; a single call would hang until the client's read timeout.
    table.add("Meet", [this](const json&) -> Result<json> {
      // Returns only once kParallel calls are inside at the same time.
      meet.arrive_and_wait();
      return json(true);
    });
    // Methods are added before the server is built and started; port 0 lets the system pick a free
    // port, and an empty result from start fails the test at once.
    server = std::make_unique<bridge::LoopbackServer>(table, events, "tok", hooks);
    auto port = server->start(0);
    ASSERT_TRUE(port.has_value());
    host = "127.0.0.1:" + std::to_string(*port);
  }
  void TearDown() override { server->stop(); }

  // A new client per request; the 10-second read timeout bounds how long a stuck call can hold a
  // test.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
    return c;
  }
  // Callers supply the headers, token included, so refusal cases can omit or alter it.
  httplib::Result post(const std::string& body, httplib::Headers headers) {
    return client().Post("/bridge/call", headers, body, "application/json");
  }

  static constexpr int kParallel = 8;
  // The barrier count must equal the number of concurrent Meet calls: with fewer callers none of
  // them ever returns.
  std::barrier<> meet{kParallel};
  bridge::MethodTable table;
  bridge::EventHub events;
  bridge::ServerHooks hooks;
  std::unique_ptr<bridge::LoopbackServer> server;
  std::string host;
};

// A call body is {"id":<method_id(name)>,"args":[...]}; success answers {"result":value}, a
// failing method {"error":text}.
TEST_F(ServerTest, BridgeCallsAnswerResultsAndErrorTexts) {
  auto r = post(R"({"id":)" + std::to_string(bridge::method_id("Echo")) + R"(,"args":["你好"]})",
                {{"X-Quivlet-Token", "tok"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body), (json{{"result", "你好"}}));
  r = post(R"({"id":)" + std::to_string(bridge::method_id("Fail")) + R"(,"args":[]})", {{"X-Quivlet-Token", "tok"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body), (json{{"error", "出错了"}}));
}

// Fifty sequential calls on one keep-alive client; if a later request on the reused connection
// fails or is answered wrongly, the call index is reported.
TEST_F(ServerTest, KeepAliveConnectionCarriesManyCalls) {
  // Pages reuse one connection for call after call.
  httplib::Client c("127.0.0.1", server->port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(5, 0);
  // Comparing the raw text {"result":7} also checks that the answer is compact JSON with no
  // spaces.
  std::string body = R"({"id":)" + std::to_string(bridge::method_id("Echo")) + R"(,"args":[7]})";
  for (int i = 0; i < 50; ++i) {
    auto r = c.Post("/bridge/call", {{"X-Quivlet-Token", "tok"}}, body, "application/json");
    ASSERT_TRUE(r) << "call " << i << ": " << httplib::to_string(r.error());
    ASSERT_EQ(r->body, R"({"result":7})") << "call " << i;
  }
}

TEST_F(ServerTest, RefusesMissingTokenForeignOriginAndForeignHost) {
  std::string body = R"({"id":)" + std::to_string(bridge::method_id("Echo")) + R"(,"args":[1]})";
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", {}, 403},
      {"wrong token", {{"X-Quivlet-Token", "tok2"}}, 403},
      {"token prefix", {{"X-Quivlet-Token", "to"}}, 403},
      {"foreign origin", {{"X-Quivlet-Token", "tok"}, {"Origin", "http://evil.example"}}, 403},
      {"other port origin", {{"X-Quivlet-Token", "tok"}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"foreign host", {{"X-Quivlet-Token", "tok"}, {"Host", "evil.example"}}, 403},
      {"rebinding host", {{"X-Quivlet-Token", "tok"}, {"Host", "evil.example:" + std::to_string(server->port())}}, 403},
      {"own origin", {{"X-Quivlet-Token", "tok"}, {"Origin", "http://" + host}}, 200},
      {"localhost", {{"X-Quivlet-Token", "tok"}, {"Host", "localhost:" + std::to_string(server->port())}}, 200},
  };
  for (const auto& c : cases) {
    auto r = post(body, c.headers);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    // A refused request must not carry a "result" member, so the method's answer never reaches the
    // client.
    if (c.status == 403) {
      EXPECT_EQ(r->body.find("result"), std::string::npos) << c.what;
    }
  }
  // The event stream wants the token too.
  auto r = client().Get("/bridge/events?token=nope");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // Even the interface files are refused to a foreign Host (DNS rebinding).
  r = client().Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
}

// The bytes of one gzip member; nullopt when they are not one.
std::optional<std::string> gunzip(const std::string& packed) {
  // Inflates one gzip member: window bits 15 + 16 select the gzip wrapper, and output is drained
  // through a 64 KiB buffer.
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  // The loop runs while inflate reports Z_OK; Z_STREAM_END, Z_BUF_ERROR on truncated input, or a
  // data error all end it.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  // Requiring avail_in == 0 refuses trailing bytes after the member, for example a second
  // concatenated member.
  bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// Tokens match without regard to case and "x-gzip" counts as gzip; q must be a valid value from 0
// to 1, so "q=2" and "q=abc" refuse; gzip named with q=0 is not brought back by "*"; parameters
// other than q are ignored; "gzipx" is a different token.
TEST(AcceptEncoding, GzipOnlyWhenThePageAcceptsIt) {
  struct Case {
    const char* header;
    bool gzip;
  } cases[] = {
      {"", false},
      {"gzip", true},
      {"br, gzip", true},
      {"gzip, deflate, br, zstd", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"deflate, br", false},
      {"identity", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"gzip;q=0.001", true},
      {"gzip;Q=0.5", true},
      {"gzip;q=1.0", true},
      {"gzip;q=0, *", false},  // named and refused: "*" does not bring it back
      {"*", true},
      {"*;q=0", false},
      {"br;q=1, *;q=0.1", true},
      {"gzip;q=2", false},  // not a q-value
      {"gzip;q=abc", false},
      {"gzip;level=9", true},
      {"gzipx, br", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::http_wire::accepts_gzip(c.header), c.gzip) << c.header;
}

// Every embedded text file is sent compressed to a page that accepts gzip and comes back as
// the same bytes; without that, or when refused, it is sent as it is.
TEST_F(ServerTest, EveryTextAssetIsServedGzipWhenAccepted) {
  auto c = client();
  c.set_decompress(false);  // the bytes as sent
  auto get = [&](const std::string& path, const char* accept) {
    httplib::Headers h;
    if (accept) h.emplace("Accept-Encoding", accept);
    return c.Get(path, h);
  };
  size_t texts = 0;
  for (const bridge::EmbeddedAsset& a : bridge::embedded_assets()) {
    std::string path = a.path;
    std::string bytes(reinterpret_cast<const char*>(a.data), a.size);
    std::string mime(bridge::mime_type_for(path));
    bool text = mime.starts_with("text/") || mime.starts_with("application/javascript") ||
                mime == "application/json" || mime == "image/svg+xml";
    if (text) {
      ++texts;
      EXPECT_NE(a.gzip, nullptr) << path << " has no gzip form";
    }
    // With gzip accepted, a gzip-capable asset is sent with Content-Encoding gzip and Vary, and
    // must inflate to exactly the embedded bytes; above 4096 bytes the compressed body must also
    // be smaller.
    auto r = get(path, "br, gzip");
    ASSERT_TRUE(r) << path;
    ASSERT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->get_header_value("Content-Type"), mime) << path;
    if (a.gzip) {
      EXPECT_EQ(r->get_header_value("Content-Encoding"), "gzip") << path;
      EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding") << path;
      auto unpacked = gunzip(r->body);
      ASSERT_TRUE(unpacked) << path << ": not gzip";
      EXPECT_TRUE(*unpacked == bytes) << path << ": different bytes after gunzip";
      if (a.size > 4096) EXPECT_LT(r->body.size(), a.size) << path;
    } else {
      EXPECT_FALSE(r->has_header("Content-Encoding")) << path;
      EXPECT_TRUE(r->body == bytes) << path;
    }
    // Three refusals: no header (nullptr), "identity", and "gzip;q=0, *"; each gets the raw bytes,
    // and gzip-capable assets still carry Vary so caches keep the two forms apart.
    for (const char* refused : {static_cast<const char*>(nullptr), "identity", "gzip;q=0, *"}) {
      r = get(path, refused);
      ASSERT_TRUE(r) << path;
      EXPECT_FALSE(r->has_header("Content-Encoding")) << path << " with " << (refused ? refused : "-");
      EXPECT_TRUE(r->body == bytes) << path << " with " << (refused ? refused : "-");
      if (a.gzip) EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding") << path;
    }
  }
  EXPECT_GT(texts, 0u);
  // "/" is index.html, compressed like the file itself.
  auto r = get("/", "gzip");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get_header_value("Content-Encoding"), "gzip");
}

// With default hooks: the bootstrap script sets an empty base, /img-stream answers 503, /custom-bg
// answers 404, "/" serves index.html, and unknown paths answer 404.
TEST_F(ServerTest, AssetRoutesInOrder) {
  auto c = client();
  auto r = c.Get("/img-stream-base.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/javascript; charset=utf-8");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(r->body, "window.__OVNQ_IMG_STREAM_BASE__=\"\";");

  // The 503 does not depend on whether a u parameter is present.
  for (const char* path : {"/img-stream", "/img-stream?u=https%3A%2F%2Fx%2Fa.png"}) {
    r = c.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << path;
    EXPECT_EQ(r->body, "image stream unavailable") << path;
  }

  r = c.Get("/custom-bg/custom_bg.png");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);

  r = c.Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(r->body.find("Tovanel Quivlet"), std::string::npos);
  const bridge::EmbeddedAsset* index = bridge::find_asset("/index.html");
  ASSERT_NE(index, nullptr);
  // The body size must equal the embedded index.html size, so "/" serves that asset in full.
  EXPECT_EQ(r->body.size(), index->size);

  r = c.Get("/no/such/file.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

// With hooks set, the bootstrap text comes from image_bootstrap, image_redirect turns u into a
// 302, and custom_background writes the whole response itself.
TEST(ServerHooks, ImageStreamRedirectAndCustomBackgroundHooks) {
  bridge::MethodTable table;
  bridge::EventHub events;
  bridge::ServerHooks hooks;
  std::string seen_u = "unset";
  hooks.image_bootstrap = [] { return std::string("window.__OVNQ_IMG_STREAM_BASE__=\"http://127.0.0.1:9/s?t=1\";"); };
  hooks.image_redirect = [&](const std::string& u) -> std::optional<std::string> {
    seen_u = u;
    if (u.empty()) return std::nullopt;
    return "http://127.0.0.1:9/s?u=" + u;
  };
  hooks.custom_background = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("bg:" + req.path, "text/plain");
  };
  bridge::LoopbackServer server(table, events, "t", hooks);
  ASSERT_TRUE(server.start(0));
  httplib::Client c("127.0.0.1", server.port());
  // With u given twice, the hook sees only the first value and Location is its answer.
  auto r = c.Get("/img-stream?u=abc&u=def");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(seen_u, "abc");  // the first value
  EXPECT_EQ(r->get_header_value("Location"), "http://127.0.0.1:9/s?u=abc");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  // A missing u reaches the hook as an empty string (seen_u changes from "unset" to ""), and the
  // hook's nullopt becomes a 503.
  r = c.Get("/img-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(seen_u, "");
  EXPECT_EQ(r->status, 503);
  r = c.Get("/custom-bg/custom_bg.jpg");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "bg:/custom-bg/custom_bg.jpg");
  r = c.Get("/img-stream-base.js");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("127.0.0.1:9"), std::string::npos);
  server.stop();
}

// Each of the kParallel async posts yields 1 when it gets {"result":true}; the sum must equal
// kParallel.
TEST_F(ServerTest, CallsRunConcurrently) {
  // Meet returns only when kParallel calls are inside it together; serialised calls
  // would never get there and the client timeouts would fail the test instead.
  std::vector<std::future<int>> calls;
  for (int i = 0; i < kParallel; ++i) {
    calls.push_back(std::async(std::launch::async, [this] {
      auto r = post(R"({"id":)" + std::to_string(bridge::method_id("Meet")) + R"(,"args":[]})", {{"X-Quivlet-Token", "tok"}});
      return r && r->status == 200 && json::parse(r->body) == json{{"result", true}} ? 1 : 0;
    }));
  }
  int ok = 0;
  for (auto& f : calls) ok += f.get();
  EXPECT_EQ(ok, kParallel);
}

TEST_F(ServerTest, EventsReachEveryOpenStream) {
  // Each reader appends chunks until "event: last" appears, then returns false to end the stream;
  // if the stream ends first, the partial buffer is still delivered so get() never waits forever.
  auto read_stream = [this](std::promise<std::string>& got) {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
    std::string buf;
    bool done = false;
    c.Get("/bridge/events?token=tok", [&](const char* data, size_t len) {
      buf.append(data, len);
      if (!done && buf.find("event: last") != std::string::npos) {
        done = true;
        got.set_value(buf);
        return false;
      }
      return true;
    });
    if (!done) got.set_value(buf);
  };
  std::promise<std::string> p1, p2;
  std::thread t1(read_stream, std::ref(p1)), t2(read_stream, std::ref(p2));
  // Waits up to 5 s (500 x 10 ms) for both subscriptions, because the emits below must come after
  // both streams are open.
  for (int i = 0; i < 500 && events.subscriber_count() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(events.subscriber_count(), 2u);
  // A frame is "event: name\ndata: json\n\n"; one argument is sent as the value itself (keys
  // sorted, so "online" comes before "total"), several as an array, none as empty data, and
  // emit_json sends its text as given.
  events.emit("a2s:done:q1", {json{{"total", 2}, {"online", 1}}});
  events.emit("window:tray-ready");
  events.emit("pair", {json(1), json("两")});
  events.emit_json("a2s:result:q1", R"({"name":"两","online":true})");
  events.emit("last");
  for (auto* p : {&p1, &p2}) {
    std::string s = p->get_future().get();
    EXPECT_NE(s.find("event: a2s:done:q1\ndata: {\"online\":1,\"total\":2}\n\n"), std::string::npos) << s;
    EXPECT_NE(s.find("event: window:tray-ready\ndata: \n\n"), std::string::npos) << s;
    EXPECT_NE(s.find("event: pair\ndata: [1,\"两\"]\n\n"), std::string::npos) << s;
    EXPECT_NE(s.find("event: a2s:result:q1\ndata: {\"name\":\"两\",\"online\":true}\n\n"),
              std::string::npos)
        << s;
  }
  t1.join();
  t2.join();
}

// An event value written by JsonOut, and the tree it was sent as before.
struct Sample {
  std::string name;
  int64_t count = 0;
  std::vector<double> times;
};
// The tree form: nlohmann's dump orders keys alphabetically.
void to_json(json& j, const Sample& s) {
  j = json{{"name", s.name}, {"count", s.count}, {"times", s.times}};
}
// The streamed form writes the fields in the same order (count, name, times), so both forms must
// give the same bytes.
void write_json(util::JsonOut& out, const Sample& s) {
  out.begin_object();
  out.field("count", s.count);
  out.field("name", s.name);
  out.key("times");
  out.begin_array();
  for (double t : s.times) out.number(t);
  out.end_array();
  out.end_object();
}

// For each sample and each name (one with a line break), a tree emit and a text emit must reach
// both subscribers as two equal frames, both equal to frame_json of the tree bytes; invalid UTF-8
// is replaced the way the dump replaces it.
TEST(EventHubTest, JsonTextEventsAreTheFramesOfTheirTrees) {
  const std::vector<Sample> samples = {
      {},
      {"服务器 \"一\"", -7, {0.1, 12.5, 1e300}},
      {"line\nbreak\r\ttab\x01\x7f", 1, {}},
      {"bad\xff\xfe\xe4\xb8", 0, {-0.0}},  // not UTF-8: replaced as the dump replaces it
  };
  bridge::EventHub hub;
  auto a = hub.subscribe(), b = hub.subscribe();
  for (const Sample& s : samples) {
    for (std::string_view name : {"a2s:result:q1", "bad\nname"}) {
      hub.emit(name, {json(s)});
      hub.emit_json(name, testing_support::streamed_bytes(s));
      for (auto& sub : {a, b}) {
        auto tree = sub->next(std::chrono::milliseconds(0));
        auto text = sub->next(std::chrono::milliseconds(0));
        ASSERT_TRUE(tree && text);
        EXPECT_EQ(*text, *tree);
        EXPECT_EQ(*text, bridge::EventHub::frame_json(name, testing_support::tree_bytes(s)));
      }
    }
  }
  // JSON text may hold line breaks only as white space: sent as spaces, the frame stays
  // one event with the same value.
  hub.emit_json("n", "{\n\"a\" :\r\n[1]}");
  auto f = a->next(std::chrono::milliseconds(0));
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, "event: n\ndata: { \"a\" :  [1]}\n\n");
  EXPECT_EQ(json::parse(f->substr(f->find("data: ") + 6)), (json{{"a", {1}}}));
}

// The queue holds at most kMaxQueued frames: emitting kMaxQueued + 10 drops the oldest 10, so the
// first frame read holds 10.
TEST(EventHubTest, SlowPageLosesOldestFramesNotMemoryOrTheEmitter) {
  bridge::EventHub hub;
  auto sub = hub.subscribe();
  for (size_t i = 0; i < bridge::EventHub::kMaxQueued + 10; ++i) hub.emit("n", {json(i)});
  auto first = sub->next(std::chrono::milliseconds(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "event: n\ndata: 10\n\n");
  // After close_all, the frames already queued can still be drained (kMaxQueued - 1 after the one
  // read above), and closed() then reports true.
  hub.close_all();
  size_t left = 0;
  while (sub->next(std::chrono::milliseconds(0))) ++left;
  EXPECT_EQ(left, bridge::EventHub::kMaxQueued - 1);
  EXPECT_TRUE(sub->closed());
}

}  // namespace
}  // namespace quivlet
