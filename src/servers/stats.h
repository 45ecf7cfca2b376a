// Play statistics boards: top maps (with rank changes against the previous period), top
// servers, and the full map ranking, made from the service's raw statistics.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/client.h"
#include "api/models.h"
#include "util/json_record.h"

namespace quivlet::servers {

struct TopMapStat {
  std::string StatValue;
  int64_t TotalCount = 0;
  std::optional<int64_t> RankChange;  // null: new in the top list, or no comparison
  bool operator==(const TopMapStat&) const = default;
};
template <class V>
void visit(V& v, TopMapStat& r) {
  v("stat_value", r.StatValue);
  v("total_count", r.TotalCount);
  v("rank_change", r.RankChange);
}
QUIVLET_JSON_RECORD(TopMapStat)

struct TopServerStat {
  std::string ServerAddress, ServerName;
  int64_t TotalCount = 0;
  bool Online = false;
  bool operator==(const TopServerStat&) const = default;
};
template <class V>
void visit(V& v, TopServerStat& r) {
  v("server_address", r.ServerAddress);
  v("server_name", r.ServerName);
  v("total_count", r.TotalCount);
  v("online", r.Online);
}
QUIVLET_JSON_RECORD(TopServerStat)

struct TopStatsResponse {
  std::vector<TopMapStat> TopMaps;
  std::vector<TopServerStat> TopServers;
};
void to_json(nlohmann::json& j, const TopStatsResponse& r);

std::string normalizeMapName(std::string_view text);
std::vector<TopMapStat> processMapStatsWithLimit(const std::vector<api::RawMapStat>& stats,
                                                 int limit, bool halve);
std::vector<TopMapStat> processMapStatsWithRankChange(const std::vector<api::RawMapStat>& current,
                                                      const std::vector<api::RawMapStat>& previous);
std::vector<TopServerStat> processServerStats(
    const std::vector<api::RawServerStat>& stats,
    const std::unordered_map<std::string, std::string>& names,
    const std::unordered_set<std::string>* allowed);

Result<TopStatsResponse> getTopStats(const api::Client& client, const std::string& group);
// All maps, no halving, no rank changes; null when empty.
Result<nlohmann::json> getAllMapStats(const api::Client& client);

}  // namespace quivlet::servers
