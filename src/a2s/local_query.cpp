/*
 * Runs one local query over at most kMaxAddresses addresses on the engine and returns the engine's
 * results. Each finished server's record is streamed as an "a2s:result:" event, and a closing
 * "a2s:done:" event with online and total counts follows unless the query was cancelled.
 * server_detail_response builds the single-server envelope as a nlohmann tree instead.
 */
#include "a2s/local_query.h"

#include "util/log.h"

namespace quivlet::a2s {

std::vector<ServerQueryResult> query_servers_locally(Engine& engine, const std::string& query_id,
                                                     const std::vector<std::string>& addresses,
                                                     const EventSink& emit) {
  // Extra addresses are dropped, not queried: 25000 addresses give total 20000.
  size_t total = std::min(addresses.size(), kMaxAddresses);
  std::vector<std::string> queried(addresses.begin(), addresses.begin() + ptrdiff_t(total));
  std::shared_ptr<CancelFlag> cancel = engine.replace_current_query();
  util::logf("[A2S] 开始查询 {} 台服务器", total);

  std::string result_event = "a2s:result:" + query_id;
  // Cleared before every write so that each event carries only its own record.
  std::string text;  // one buffer for every event's value
  Engine::BatchOutcome outcome =
      engine.query_all(queried, cancel, [&](size_t, const ServerQueryResult& r) {
        // Without a sink the results are still collected; only the events are skipped.
        if (!emit) return;
        text.clear();
        util::JsonOut out(text);
        write_json(out, r);
        emit(result_event, text);
      });

  // Read after query_all returns, so a cancelled query sends no done event.
  if (cancel->cancelled()) {
    util::logf("[A2S] 查询已取消 (queryId={})", query_id);
  } else {
    util::logf("[A2S] 查询完成: {} 在线 / {} 总数", outcome.online, total);
    if (emit) {
      text.clear();
      util::JsonOut out(text);
      out.begin_object();
      out.field("online", outcome.online);
      out.field("total", total);
      out.end_object();
      emit("a2s:done:" + query_id, text);
    }
  }
  return std::move(outcome.results);
}

nlohmann::json server_detail_response(const ServerQueryResult& r) {
  nlohmann::json players = nlohmann::json::array();
  // A null PlayerList becomes an empty array here, while to_json writes null.
  if (r.PlayerList)
    for (const A2SPlayer& p : *r.PlayerList) players.push_back(p);
  nlohmann::json detail{{"server_address", r.Address},
                        {"online", r.Online},
                        {"name", r.Name},
                        {"map", r.Map},
                        {"players_online", r.PlayersOnline},
                        {"players_max", r.PlayersMax},
                        {"ping", r.Ping},
                        {"game_desc", r.GameDesc},
                        {"version", r.Version},
                        {"server_type", r.ServerType},
                        {"environment", r.Environment},
                        {"vac", r.Vac ? 1 : 0},
                        {"bots", r.Bots},
                        {"keywords", r.Keywords},
                        {"player_list", std::move(players)}};
  return nlohmann::json{{"success", true}, {"data", std::move(detail)}};
}

}  // namespace quivlet::a2s
