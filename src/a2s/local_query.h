// The local query behind the server pages: many servers at once, each result streamed as
// an event while the query runs, a newer query cancelling the older one.
//
// Events: "a2s:result:" + query id with one ServerQueryResult per finished server, then
// "a2s:done:" + query id with {"total", "online"} unless the query was cancelled. Their
// values are written as JSON text by JsonOut (thousands of them per query), the bytes of
// the records' nlohmann dump.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "a2s/engine.h"
#include "a2s/protocol.h"

namespace quivlet::a2s {

inline constexpr size_t kMaxAddresses = 20000;

// An event's name and its value as JSON text (valid only during the call).
using EventSink = std::function<void(const std::string& name, std::string_view json_text)>;

// Queries the first kMaxAddresses addresses on `engine`, cancelling the engine's previous
// local query. Answers one result per queried address in input order; for a cancelled
// query the servers never queried come back as empty records (empty address).
std::vector<ServerQueryResult> query_servers_locally(Engine& engine, const std::string& query_id,
                                                     const std::vector<std::string>& addresses,
                                                     const EventSink& emit);

// The service's server-detail envelope for one local result:
// {"success": true, "data": {"server_address", "online", "name", "map", "players_online",
//  "players_max", "ping", "game_desc", "version", "server_type", "environment",
//  "vac" (1 or 0), "bots", "keywords", "player_list" (a list, empty when none)}}
nlohmann::json server_detail_response(const ServerQueryResult& r);

}  // namespace quivlet::a2s
