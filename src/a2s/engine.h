// The query engine: every A2S exchange of the process runs on one event loop (one thread),
// so thousands of concurrent queries cost sockets and timers, never threads.
//
// Each server keeps its own deadlines: 3 s to resolve its address, then 2 s for every
// request/answer exchange (the challenge round and each split answer included). Servers
// share a few sockets (at most 32 servers each, never two queries of one server on one
// socket); every datagram goes to the query of its source address and port, and datagrams
// from anyone else are dropped. A server queried again within twice the answer deadline,
// or twice at once, gets a socket of its own, so a late answer never lands in a newer
// query. Requests leave in batches and answers are read in batches; the network's error
// reports (a closed port) end that server's query at once. Per-server log lines are
// written in batches, in order.
//
// The blocking calls (query, query_players, query_all) may come from any thread except
// the engine's own loop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "a2s/address.h"
#include "a2s/protocol.h"

namespace quivlet::a2s {

// An IP literal ("127.0.0.1", "::1") and a port.
struct Endpoint {
  std::string ip;
  uint16_t port = 0;
};

// The seam between the engine and the network's address book. When set, it alone decides
// where the datagrams of a completed address go (nothing: the server cannot be reached);
// tests use it to land every name on a fake server on the loopback interface. When unset,
// IP literals are used as they are and names go through the system resolver.
using AddressMap = std::function<std::optional<Endpoint>(const HostPort& address)>;

// Whether a server at this IP literal may be queried: with loopback_only, only addresses of
// the loopback interface (127.0.0.0/8, ::1) may.
bool endpoint_allowed(const std::string& ip, bool loopback_only);

struct EngineOptions {
  std::chrono::milliseconds resolve_limit{3000};
  std::chrono::milliseconds answer_deadline{2000};
  size_t slots = 200;  // servers queried at the same time by one query_all
  AddressMap address_map;
  // Only servers on the loopback interface are queried; any other address is unreachable
  // and no datagram is sent to it.
  bool loopback_only = false;
};

// Set once to stop a running query_all: queries not yet started are dropped, queries under
// way finish without reporting.
class CancelFlag {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_seq_cst); }
  bool cancelled() const { return cancelled_.load(std::memory_order_seq_cst); }

 private:
  std::atomic<bool> cancelled_{false};
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One server: info (with the challenge when asked), then its player list.
  ServerQueryResult query(const std::string& address);
  // The player list alone; empty on any failure.
  std::vector<A2SPlayer> query_players(const std::string& address);

  // Called on the loop thread as each result is known, unless the query was cancelled.
  using ResultSink = std::function<void(size_t index, const ServerQueryResult& result)>;
  struct BatchOutcome {
    std::vector<ServerQueryResult> results;  // input order; never-started ones are empty
    size_t online = 0;
  };
  // Queries every address with at most options.slots at once and returns when every
  // query it started has finished.
  BatchOutcome query_all(const std::vector<std::string>& addresses,
                         std::shared_ptr<CancelFlag> cancel, ResultSink on_result);

  // The cancel handle of the newest local query: cancels the previous query's handle
  // and stores a fresh one.
  std::shared_ptr<CancelFlag> replace_current_query();

  const EngineOptions& options() const { return options_; }

  struct Loop;

 private:
  EngineOptions options_;
  std::unique_ptr<Loop> loop_;
  std::mutex current_mu_;
  std::shared_ptr<CancelFlag> current_;
};

// The engine every bound method uses, started on first use.
Engine& shared_engine();

// queryA2S and queryA2SPlayers on the shared engine.
ServerQueryResult queryA2S(const std::string& address);
std::vector<A2SPlayer> queryA2SPlayers(const std::string& address);

}  // namespace quivlet::a2s
