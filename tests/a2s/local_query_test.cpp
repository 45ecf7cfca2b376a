// Many servers at once: the address cap, input order, the events, cancellation.
#include "a2s/local_query.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "a2s/fake_server.h"
#include "app/events_catalogue.h"
#include "support/json_bytes.h"

namespace quivlet::a2s {
namespace {

using testing::FakeServer;
using testing::Reply;

struct Event {
  std::string name;
  nlohmann::json value;
  std::string text;  // as the sink received it
};

// Every event of every query, in emission order. Each name must be one the interface
// knows of: the event catalogue covers it.
struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Event> events;

  EventSink sink() {
    return [this](const std::string& name, std::string_view text) {
      EXPECT_TRUE(quivlet::app::events::covers(name)) << name << " is missing from the event catalogue";
      nlohmann::json value = nlohmann::json::parse(text);
      std::lock_guard lock(mu);
      events.push_back({name, std::move(value), std::string(text)});
      cv.notify_all();
    };
  }
  size_t count(const std::string& name) {
    std::lock_guard lock(mu);
    return size_t(std::count_if(events.begin(), events.end(),
                                [&](const Event& e) { return e.name == name; }));
  }
  // Waits (generously) until `name` was seen `n` times.
  bool wait_for(const std::string& name, size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(60), [&] {
      return size_t(std::count_if(events.begin(), events.end(),
                                  [&](const Event& e) { return e.name == name; })) >= n;
    });
  }
};

// Addresses "<prefix><n>" land on the given fake server.
AddressMap route(std::vector<std::pair<std::string, uint16_t>> prefixes) {
  return [prefixes](const HostPort& hp) -> std::optional<Endpoint> {
    for (const auto& [prefix, port] : prefixes)
      if (hp.host.rfind(prefix, 0) == 0) return Endpoint{"127.0.0.1", port};
    return std::nullopt;
  };
}

std::vector<std::string> names(const std::string& prefix, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(A2sLocalQuery, CapsAtTwentyThousandInInputOrder) {
  testing::GameServerSetup s;
  s.info_challenge = false;
  s.players = {{"Louis", 1, 2}};
  FakeServer server(testing::game_server(s));
  // One address in a hundred cannot be reached and so is offline.
  EngineOptions o;
  // Every reachable server answers; a busy machine must not turn a slow answer into an
  // offline server (unreachable names are offline at once, without waiting).
  o.answer_deadline = std::chrono::seconds(30);
  o.address_map = [port = server.port()](const HostPort& hp) -> std::optional<Endpoint> {
    if (hp.host.back() == '7' && hp.host.size() > 2 && hp.host[hp.host.size() - 2] == '1')
      return std::nullopt;  // names ending in "17" cannot be reached
    return Endpoint{"127.0.0.1", port};
  };
  Engine engine(std::move(o));
  Recorder rec;
  std::vector<std::string> addresses = names("s", 25000);
  std::vector<ServerQueryResult> results =
      query_servers_locally(engine, "big", addresses, rec.sink());

  ASSERT_EQ(results.size(), kMaxAddresses);
  size_t online = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    ASSERT_EQ(results[i].Address, addresses[i]);
    bool unreachable = addresses[i].ends_with("17");
    ASSERT_EQ(results[i].Online, !unreachable) << addresses[i];
    online += results[i].Online;
  }
  EXPECT_EQ(rec.count("a2s:result:big"), kMaxAddresses);
  ASSERT_EQ(rec.count("a2s:done:big"), 1u);
  EXPECT_EQ(rec.events.back().name, "a2s:done:big");
  EXPECT_EQ(rec.events.back().value, (nlohmann::json{{"total", 20000}, {"online", online}}));
  EXPECT_EQ(online, kMaxAddresses - 200);
  // Result events carry the interface's record.
  ServerQueryResult first = rec.events.front().value.get<ServerQueryResult>();
  EXPECT_TRUE(first.Address.starts_with("s"));
  EXPECT_EQ(server.request_count(), 3 * online);  // no address past the cap was queried
}

TEST(A2sLocalQuery, EmptyListIsDoneAtOnce) {
  Engine engine;
  Recorder rec;
  EXPECT_TRUE(query_servers_locally(engine, "none", {}, rec.sink()).empty());
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].name, "a2s:done:none");
  EXPECT_EQ(rec.events[0].value, (nlohmann::json{{"total", 0}, {"online", 0}}));
}

// Each event's value is written as text: the bytes of its record's tree, whatever the
// server sent (other scripts, control characters, bytes that are not UTF-8).
TEST(A2sLocalQuery, EventTextIsTheDumpOfTheRecordsTree) {
  testing::GameServerSetup s;
  s.info.name = "服务器 \"一\"\n\t\x01 bad\xff\xfe";
  s.info.keywords = "coop,\xe4\xb8";
  s.players = {{"玩家\xff", 12, 345.5}, {"", -1, 0}};
  FakeServer server(testing::game_server(s));
  testing::GameServerSetup empty;
  FakeServer no_players(testing::game_server(empty));
  EngineOptions o;
  o.answer_deadline = std::chrono::seconds(30);  // a busy machine still gets its answers
  o.address_map = route({{"fast", server.port()}, {"empty", no_players.port()}});
  Engine engine(std::move(o));
  Recorder rec;
  std::vector<ServerQueryResult> results =
      query_servers_locally(engine, "t", {"fast0", "gone0", "empty0", "fast1"}, rec.sink());

  ASSERT_EQ(rec.events.size(), 5u);
  size_t seen = 0;
  for (const Event& e : rec.events) {
    if (e.name != "a2s:result:t") continue;
    auto r = std::find_if(results.begin(), results.end(), [&](const ServerQueryResult& x) {
      return x.Address == e.value["server_address"];
    });
    ASSERT_NE(r, results.end()) << e.text;
    EXPECT_EQ(e.text, testing_support::tree_bytes(*r)) << r->Address;
    ++seen;
  }
  EXPECT_EQ(seen, 4u);
  EXPECT_TRUE(results[0].Online && results[0].PlayerList);
  EXPECT_FALSE(results[1].Online);
  EXPECT_EQ(rec.events.back().text, R"({"online":3,"total":4})");
  EXPECT_EQ(rec.events.back().text,
            testing_support::tree_bytes(nlohmann::json{{"total", size_t{4}}, {"online", size_t{3}}}));
}

TEST(A2sLocalQuery, NewerQueryCancelsTheOlder) {
  testing::GameServerSetup s;
  s.info_challenge = false;
  FakeServer fast(testing::game_server(s));
  FakeServer silent([](const Bytes&) { return std::vector<Reply>{}; });
  EngineOptions o;
  o.address_map = route({{"fast", fast.port()}, {"silent", silent.port()}});
  Engine engine(std::move(o));
  Recorder rec;

  // The first query: 50 answering servers, then 1000 silent ones (5 rounds of 2 s each).
  std::vector<std::string> first = names("fast", 50);
  for (std::string& a : names("silent", 1000)) first.push_back(std::move(a));
  auto older = std::async(std::launch::async,
                          [&] { return query_servers_locally(engine, "old", first, rec.sink()); });
  ASSERT_TRUE(rec.wait_for("a2s:result:old", 50));

  std::vector<ServerQueryResult> newer =
      query_servers_locally(engine, "new", names("fast", 3), rec.sink());
  std::vector<ServerQueryResult> old_results = older.get();

  ASSERT_EQ(newer.size(), 3u);
  EXPECT_EQ(rec.count("a2s:done:new"), 1u);
  EXPECT_EQ(rec.count("a2s:done:old"), 0u);
  // Once the newer query reported anything, the older reported nothing more.
  bool newer_started = false;
  for (const Event& e : rec.events) {
    if (e.name == "a2s:result:new") newer_started = true;
    if (newer_started) {
      EXPECT_NE(e.name, "a2s:result:old");
    }
  }
  // The older call still answers its list: what it finished, empty records for the rest.
  ASSERT_EQ(old_results.size(), first.size());
  for (size_t i = 0; i < 50; ++i) EXPECT_TRUE(old_results[i].Online);
  size_t never_started = size_t(std::count_if(old_results.begin(), old_results.end(),
                                              [](const auto& r) { return r.Address.empty(); }));
  EXPECT_GT(never_started, 0u);
  EXPECT_LT(silent.request_count(), 1000u);
}

}  // namespace
}  // namespace quivlet::a2s
