// Fake A2S servers on 127.0.0.1 for the engine tests: each answers every request with
// the datagrams its script returns, in that order, right away (no timing tricks).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "a2s/protocol.h"

namespace quivlet::a2s::testing {

struct Reply {
  Bytes data;
  bool from_stranger = false;  // sent from another port of the fake host
};

class FakeServer {
 public:
  using Script = std::function<std::vector<Reply>(const Bytes& request)>;

  explicit FakeServer(Script script);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  uint16_t port() const { return port_; }
  size_t request_count() const { return count_.load(); }
  std::vector<Bytes> requests() const;

 private:
  void serve();

  Script script_;
  int sock_ = -1;
  int stranger_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> count_{0};
  mutable std::mutex mu_;
  std::vector<Bytes> seen_;  // the first 64 requests
  std::thread thread_;
};

// ---- answers made in code ----

struct InfoFields {
  uint8_t protocol = 17;
  std::string name = "Fake Server";
  std::string map = "c1m1_hotel";
  std::string folder = "left4dead2";
  std::string game = "Left 4 Dead 2";
  uint16_t appid = 550;
  uint8_t players = 3;
  uint8_t max_players = 8;
  uint8_t bots = 1;
  uint8_t type = 'd';
  uint8_t env = 'l';
  uint8_t visibility = 0;
  uint8_t vac = 1;
  std::string version = "2.2.4.3";
  std::optional<std::string> keywords;  // written with extra-data flag 0x20|0x80|0x01
};

Bytes info_answer(const InfoFields& f);
Bytes challenge_answer(const Challenge& c);
Bytes players_answer(const std::vector<A2SPlayer>& players);
// The answer cut into split fragments of at most `chunk` payload bytes.
std::vector<Bytes> split_answer(const Bytes& answer, uint32_t id, size_t chunk);

struct GameServerSetup {
  InfoFields info;
  std::vector<A2SPlayer> players;
  bool info_challenge = true;  // A2S_INFO is answered with a challenge first
  Challenge challenge{0x4B, 0xA1, 0xD5, 0x22};
  size_t split_chunk = 0;  // > 0: the player list goes out in split fragments
};

// A well-behaved game server: challenge handshakes for both requests, info and players.
FakeServer::Script game_server(GameServerSetup setup);

}  // namespace quivlet::a2s::testing
