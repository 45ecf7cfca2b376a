/*
 * Connects the live server queries to the application: a batch query runs on the shared engine and
 * relays its events, and a detail lookup wraps one direct query into a response.
 */
#include "app/app_a2s.h"

#include "a2s/engine.h"
#include "a2s/local_query.h"
#include "app/app.h"

namespace quivlet::app {

std::vector<a2s::ServerQueryResult> QueryServersLocally(App& app, std::string queryId,
                                                        std::vector<std::string> addresses) {
  return a2s::query_servers_locally(
      a2s::shared_engine(), queryId, addresses,
      [&app](const std::string& name, std::string_view json_text) {
        app.emitModuleEventJson(name, json_text);
      });
}

// The App is unused because the detail query needs no session state.
nlohmann::json QueryServerDetailLocally(App&, std::string address) {
  return a2s::server_detail_response(a2s::queryA2S(address));
}

}  // namespace quivlet::app
