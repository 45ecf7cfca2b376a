// The engine against fake servers on 127.0.0.1. Every fake server answers at once and the
// same way every time; the only waits are the engine's own 2-second deadlines.
#include "a2s/engine.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <map>

#include "a2s/fake_server.h"

namespace quivlet::a2s {
namespace {

using testing::FakeServer;
using testing::GameServerSetup;
using testing::Reply;

// Names resolve to loopback fake servers only; everything else cannot be reached.
struct Directory {
  std::map<std::string, uint16_t> ports;
  std::vector<HostPort> asked;
  std::mutex mu;

  AddressMap map() {
    return [this](const HostPort& hp) -> std::optional<Endpoint> {
      std::lock_guard lock(mu);
      asked.push_back(hp);
      auto it = ports.find(hp.host);
      if (it == ports.end()) return std::nullopt;
      return Endpoint{"127.0.0.1", it->second};
    };
  }
};

std::vector<A2SPlayer> survivors() {
  return {{"Nick", 10, 120.5}, {"Ellis", 4, 60.25}, {"Rochelle", -2, 33.0}, {"Coach", 0, 1.0}};
}

class A2sEngine : public ::testing::Test {
 protected:
  FakeServer& serve(const std::string& name, FakeServer::Script script) {
    servers_.push_back(std::make_unique<FakeServer>(std::move(script)));
    dir_.ports[name] = servers_.back()->port();
    return *servers_.back();
  }
  Engine& engine() {
    if (!engine_) {
      EngineOptions o;
      o.address_map = dir_.map();
      engine_ = std::make_unique<Engine>(std::move(o));
    }
    return *engine_;
  }

  Directory dir_;
  std::vector<std::unique_ptr<FakeServer>> servers_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(A2sEngine, DirectAndChallengedAnswers) {
  GameServerSetup direct;
  direct.info_challenge = false;
  direct.players = survivors();
  direct.info.keywords = "coop,hard";
  GameServerSetup challenged = direct;
  challenged.info_challenge = true;
  challenged.info.name = "Challenged";
  FakeServer& a = serve("direct", testing::game_server(direct));
  FakeServer& b = serve("challenged", testing::game_server(challenged));

  ServerQueryResult r = engine().query("direct:27015");
  EXPECT_TRUE(r.Online);
  EXPECT_EQ(r.Address, "direct:27015");
  EXPECT_EQ(r.Name, "Fake Server");
  EXPECT_EQ(r.Map, "c1m1_hotel");
  EXPECT_EQ(r.PlayersOnline, 3);
  EXPECT_EQ(r.PlayersMax, 8);
  EXPECT_EQ(r.Bots, 1);
  EXPECT_EQ(r.ServerType, "专用服务器");
  EXPECT_EQ(r.Environment, "Linux");
  EXPECT_TRUE(r.Vac);
  EXPECT_EQ(r.Keywords, "coop,hard");
  EXPECT_GE(r.Ping, 0);
  ASSERT_TRUE(r.PlayerList);
  EXPECT_EQ(*r.PlayerList, survivors());
  // info once, players twice (the FF FF FF FF challenge, then the real one)
  EXPECT_EQ(a.request_count(), 3u);

  r = engine().query("challenged:27015");
  EXPECT_TRUE(r.Online);
  EXPECT_EQ(r.Name, "Challenged");
  ASSERT_TRUE(r.PlayerList);
  EXPECT_EQ(r.PlayerList->size(), 4u);
  std::vector<Bytes> seen = b.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], info_request());
  EXPECT_EQ(seen[1], info_request(challenged.challenge));
  EXPECT_EQ(seen[2], player_request(kNoChallenge));
  EXPECT_EQ(seen[3], player_request(challenged.challenge));
}

TEST_F(A2sEngine, AddressWithoutPortUsesDefaultPortAndKeepsTheAddress) {
  GameServerSetup s;
  serve("l4d2.test", testing::game_server(s));
  ServerQueryResult r = engine().query("l4d2.test");
  EXPECT_TRUE(r.Online);
  EXPECT_EQ(r.Address, "l4d2.test");
  std::lock_guard lock(dir_.mu);
  ASSERT_FALSE(dir_.asked.empty());
  EXPECT_EQ(dir_.asked.front().port, kDefaultPort);
}

TEST_F(A2sEngine, FailedServersAreOfflineWithOnlyTheAddress) {
  serve("silent", [](const Bytes&) { return std::vector<Reply>{}; });
  serve("odd", [](const Bytes&) {
    return std::vector<Reply>{{Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'X', 1, 2, 3}}};
  });
  serve("short", [](const Bytes&) { return std::vector<Reply>{{Bytes{0xFF, 0xFF, 0xFF, 0xFF}}}; });
  serve("short-after-challenge", [](const Bytes& req) {
    if (req.size() == 25) return std::vector<Reply>{{testing::challenge_answer({1, 2, 3, 4})}};
    return std::vector<Reply>{{Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'I'}}};
  });
  for (const char* address :
       {"silent:1", "odd:2", "short:3", "short-after-challenge:4", "unknown.test:5", "bad:port"}) {
    ServerQueryResult r = engine().query(address);
    SCOPED_TRACE(address);
    EXPECT_FALSE(r.Online);
    EXPECT_EQ(r.Address, address);
    EXPECT_EQ(r.Name, "");
    EXPECT_EQ(r.ServerType, "");
    EXPECT_EQ(r.Ping, 0);
    EXPECT_FALSE(r.PlayerList);
  }
}

TEST_F(A2sEngine, DatagramsFromOtherPortsAreIgnored) {
  GameServerSetup s;
  s.info_challenge = false;
  auto real = testing::game_server(s);
  testing::InfoFields forged;
  forged.name = "forged";
  serve("guarded", [real, forged](const Bytes& req) {
    std::vector<Reply> out{{testing::info_answer(forged), true},
                           {testing::players_answer({{"intruder", 1, 1}}), true}};
    for (Reply& r : real(req)) out.push_back(std::move(r));
    return out;
  });
  ServerQueryResult r = engine().query("guarded:27015");
  EXPECT_TRUE(r.Online);
  EXPECT_EQ(r.Name, "Fake Server");
  EXPECT_FALSE(r.PlayerList);  // the real server has nobody
}

TEST_F(A2sEngine, PlayerListCutMidNameKeepsEarlierPlayers) {
  GameServerSetup s;
  auto base = testing::game_server(s);
  Bytes list = testing::players_answer(survivors());
  list.resize(list.size() - 4 - 4 - 4);  // inside "Coach"
  serve("cut", [base, list](const Bytes& req) {
    if (req[4] == 'U' && req.size() == 9 && Bytes(req.begin() + 5, req.end()) != Bytes(4, 0xFF))
      return std::vector<Reply>{{list}};
    return base(req);
  });
  ServerQueryResult r = engine().query("cut:27015");
  ASSERT_TRUE(r.PlayerList);
  EXPECT_EQ(*r.PlayerList,
            (std::vector<A2SPlayer>{survivors()[0], survivors()[1], survivors()[2]}));
}

TEST_F(A2sEngine, SplitPlayerListsAreReassembled) {
  std::vector<A2SPlayer> crowd;
  for (int i = 0; i < 150; ++i)
    crowd.push_back({"Survivor with a rather long name #" + std::to_string(i), i, i * 1.5});
  GameServerSetup s;
  s.players = crowd;
  auto base = testing::game_server(s);
  Bytes list = testing::players_answer(crowd);
  ASSERT_GT(list.size(), kAnswerBuffer);  // more than one datagram can carry
  std::vector<Bytes> parts = testing::split_answer(list, 0x33C, 1248);
  ASSERT_GE(parts.size(), 3u);

  auto with_list = [base](std::vector<Reply> fragments) {
    return [base, fragments](const Bytes& req) {
      if (req[4] == 'U' && Bytes(req.begin() + 5, req.end()) != Bytes(4, 0xFF)) return fragments;
      return base(req);
    };
  };
  // Out of order, with a duplicate and a fragment of an older answer.
  Bytes stale = parts[1];
  stale[4] = 0x01;
  std::vector<Reply> shuffled{{parts[2]}, {stale}, {parts[0]}, {parts[2]}};
  for (size_t i = parts.size(); i-- > 3;) shuffled.push_back({parts[i]});
  shuffled.push_back({parts[1]});
  serve("split", with_list(shuffled));
  // One fragment never arrives.
  std::vector<Reply> missing;
  for (size_t i = 1; i < parts.size(); ++i) missing.push_back({parts[i]});
  serve("missing", with_list(missing));
  // Compressed answers are not accepted.
  std::vector<Reply> compressed;
  for (Bytes& p : testing::split_answer(list, 0x8000033C, 1248)) compressed.push_back({p});
  serve("compressed", with_list(compressed));

  ServerQueryResult r = engine().query("split:27015");
  ASSERT_TRUE(r.PlayerList);
  EXPECT_EQ(*r.PlayerList, crowd);
  for (const char* name : {"missing:27015", "compressed:27015"}) {
    r = engine().query(name);
    EXPECT_TRUE(r.Online) << name;
    EXPECT_FALSE(r.PlayerList) << name;
    EXPECT_TRUE(engine().query_players(name).empty()) << name;
  }
  EXPECT_EQ(engine().query_players("split"), crowd);
}

TEST_F(A2sEngine, PlayerQueryWithoutChallengeSendsZeroChallenge) {
  // A server that never hands out a challenge: the second request carries zeros.
  FakeServer& f = serve("nochallenge", [](const Bytes& req) {
    if (req[4] == 'U') return std::vector<Reply>{{testing::players_answer({{"Bill", 1, 2}})}};
    return std::vector<Reply>{};
  });
  EXPECT_EQ(engine().query_players("nochallenge:1"), (std::vector<A2SPlayer>{{"Bill", 1, 2}}));
  std::vector<Bytes> seen = f.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], player_request(Challenge{0, 0, 0, 0}));
}

// Many servers on one host (same address, different ports) are queried at once over the
// engine's shared sockets, each also sending a forged answer from another port first, and
// some listed more than once: every result is its own server's, players included.
TEST_F(A2sEngine, ServersQueriedTogetherNeverGetEachOthersAnswers) {
  constexpr size_t kServers = 70;  // more than one shared socket's worth
  testing::InfoFields forged;
  forged.name = "forged";
  std::vector<std::string> addresses;
  for (size_t i = 0; i < kServers; ++i) {
    GameServerSetup s;
    s.info.name = "server " + std::to_string(i);
    s.info.map = "map " + std::to_string(i);
    s.players = {{"player " + std::to_string(i), int32_t(i), 1.0}};
    s.info_challenge = i % 2 == 0;
    auto real = testing::game_server(s);
    serve("s" + std::to_string(i), [real, forged](const Bytes& req) {
      std::vector<Reply> out{{testing::info_answer(forged), true},
                             {testing::players_answer({{"intruder", 1, 1}}), true}};
      for (Reply& r : real(req)) out.push_back(std::move(r));
      return out;
    });
    addresses.push_back("s" + std::to_string(i) + ":1");
    if (i % 10 == 3) addresses.push_back("s" + std::to_string(i) + ":2");  // listed twice
  }
  Engine::BatchOutcome out = engine().query_all(addresses, nullptr, nullptr);
  ASSERT_EQ(out.results.size(), addresses.size());
  EXPECT_EQ(out.online, addresses.size());
  for (size_t k = 0; k < addresses.size(); ++k) {
    const ServerQueryResult& r = out.results[k];
    std::string i = addresses[k].substr(1, addresses[k].find(':') - 1);
    SCOPED_TRACE(addresses[k]);
    EXPECT_EQ(r.Address, addresses[k]);
    EXPECT_TRUE(r.Online);
    EXPECT_EQ(r.Name, "server " + i);
    EXPECT_EQ(r.Map, "map " + i);
    ASSERT_TRUE(r.PlayerList);
    EXPECT_EQ(*r.PlayerList, (std::vector<A2SPlayer>{{"player " + i, std::stoi(i), 1.0}}));
  }
}

// Requests leave in batches; one the system refuses to send (port 0) fails only its own
// server, and the requests queued around it still go out.
TEST_F(A2sEngine, RequestRefusedInABatchFailsOnlyItsServer) {
  std::vector<std::string> addresses;
  dir_.ports["zero"] = 0;
  for (int i = 0; i < 12; ++i) {
    GameServerSetup s;
    s.info.name = "server " + std::to_string(i);
    serve("s" + std::to_string(i), testing::game_server(s));
    addresses.push_back("s" + std::to_string(i) + ":1");
    if (i % 4 == 1) addresses.push_back("zero:" + std::to_string(i));
  }
  Engine::BatchOutcome out = engine().query_all(addresses, nullptr, nullptr);
  ASSERT_EQ(out.results.size(), addresses.size());
  EXPECT_EQ(out.online, 12u);
  for (size_t k = 0; k < addresses.size(); ++k) {
    SCOPED_TRACE(addresses[k]);
    bool zero = addresses[k].starts_with("zero");
    EXPECT_EQ(out.results[k].Online, !zero);
    if (!zero)
      EXPECT_EQ(out.results[k].Name, "server " + addresses[k].substr(1, addresses[k].find(':') - 1));
  }
}

// A port nobody listens on is reported by the network at once: the server is offline
// without waiting out its deadline, and the next query of it starts afresh.
TEST(A2sEngineErrors, ClosedPortIsOfflineAtOnce) {
  asio::io_context io;
  asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
  std::string address = "127.0.0.1:" + std::to_string(probe.local_endpoint().port());
  probe.close();
  EngineOptions o;
  o.answer_deadline = std::chrono::seconds(60);
  Engine engine(std::move(o));
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 2; ++round) {
    ServerQueryResult r = engine.query(address);
    EXPECT_FALSE(r.Online);
    EXPECT_EQ(r.Address, address);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Kept to the loopback interface, only loopback addresses may be queried; the decision is
// made before any datagram is sent, so the refused addresses are never contacted here.
TEST(A2sLoopbackOnly, WhichAddressesMayBeQueried) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"127.0.0.1", true, true},     {"127.45.6.7", true, true},   {"::1", true, true},
      {"192.0.2.10", true, false},   {"0.0.0.0", true, false},     {"::", true, false},
      {"::ffff:127.0.0.1", true, false}, {"not an ip", true, false},
      {"192.0.2.10", false, true},   {"198.51.100.7", false, true},
  };
  for (auto [ip, loopbackOnly, want] : cases)
    EXPECT_EQ(endpoint_allowed(ip, loopbackOnly), want) << ip << " " << loopbackOnly;
}

TEST(A2sLoopbackOnly, LoopbackServersStillAnswer) {
  GameServerSetup setup;
  FakeServer server(testing::game_server(setup));
  EngineOptions o;
  o.loopback_only = true;
  Engine engine(std::move(o));
  ServerQueryResult r = engine.query("127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(r.Online);
  EXPECT_EQ(r.Name, "Fake Server");
}

}  // namespace
}  // namespace quivlet::a2s
