// Bound methods of the live server queries (engine in src/a2s).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "a2s/protocol.h"

namespace quivlet::app {

class App;

// QueryServersLocally(queryId, addresses) → list of ServerQueryResult in input order.
// Emits "a2s:result:<queryId>" per server and "a2s:done:<queryId>" {"total","online"};
// a newer call cancels the running one. Never an error.
std::vector<a2s::ServerQueryResult> QueryServersLocally(App& app, std::string queryId,
                                                        std::vector<std::string> addresses);

// QueryServerDetailLocally(address) → {"success": true, "data": server detail}. Never an
// error: an unreachable server answers online false.
nlohmann::json QueryServerDetailLocally(App& app, std::string address);

}  // namespace quivlet::app
