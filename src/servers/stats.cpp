/*
 * Builds the statistics boards from the service's raw counts. Map rows are reduced to a normalised
 * name; rows naming an official map are dropped and the rest are summed per name and ranked by
 * count. The top maps are compared with the previous period's list to get rank changes. The top
 * servers are either limited to a group's servers, with names from that group, or named from the
 * public list. getTopStats fetches the stats and then one server list, and any fetch error
 * replaces the whole result.
 */
#include "servers/stats.h"

#include <algorithm>

#include "api/servers_endpoints.h"
#include "servers/public_list.h"
#include "servers/text.h"

namespace quivlet::servers {

using nlohmann::json;

namespace {

// Display names of the two maps whose statistics count half (keys ExemptRainbowSpiral and
// TankChallenge).
bool isHalvedMap(std::string_view name) { return name == "彩虹螺旋" || name == "Tank挑战"; }

// A null list reads as a static empty vector, so the returned reference stays valid.
const std::vector<api::RawMapStat>& orEmpty(const util::Nullable<std::vector<api::RawMapStat>>& v) {
  static const std::vector<api::RawMapStat> none;
  return v ? *v : none;
}

}  // namespace

// success is always true; failures never reach this type.
void to_json(json& j, const TopStatsResponse& r) {
  j = json{{"success", true}, {"data", {{"top_maps", r.TopMaps}, {"top_servers", r.TopServers}}}};
}

// Cuts the name at the earlier of '[' or "【", then at the first run of ASCII digits followed by
// ':', dropping trailing white space each time. For example, "Foo [v2]" becomes "Foo" and "Foo 3:
// Bar" becomes "Foo". Without a bracket both finds return npos, so their min is npos too.
std::string normalizeMapName(std::string_view text) {
  std::string s = trim_space(text);
  size_t cut = std::min(s.find('['), s.find("【"));
  if (cut != std::string::npos) {
    // keep only what precedes the bracket, without the white space before it
    std::u32string r = decode_utf8(std::string_view(s).substr(0, cut));
    while (!r.empty() && is_space_rune(r.back())) r.pop_back();
    s = encode_utf8(r);
  }
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of multibyte UTF-8 characters never fall in '0'..'9', so only ASCII digits start a
    // run.
    if (s[i] < '0' || s[i] > '9') continue;
    size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j < s.size() && s[j] == ':') {
      std::u32string r = decode_utf8(std::string_view(s).substr(0, i));
      while (!r.empty() && is_space_rune(r.back())) r.pop_back();
      s = encode_utf8(r);
      break;
    }
    // After the loop's ++i, scanning resumes past the non-digit, non-colon byte that ended the
    // run.
    i = j;  // the next run starts after this one
  }
  return trim_space(s);
}

// Counts are summed per normalised name, in order of first appearance. Rows are skipped when the
// name is empty or when either the name or the normalised StatValue is an official map. Halving
// uses integer division (7 becomes 3). A stable sort then orders by count, descending. A limit of
// 0 or less keeps every map.
std::vector<TopMapStat> processMapStatsWithLimit(const std::vector<api::RawMapStat>& stats,
                                                 int limit, bool halve) {
  std::vector<TopMapStat> out;
  std::unordered_map<std::string, size_t> index;
  for (const api::RawMapStat& st : stats) {
    std::string name = normalizeMapName(st.DisplayName);
    if (name.empty() || isOfficialMap(name) || isOfficialMap(normalizeMapName(st.StatValue)))
      continue;
    auto [it, fresh] = index.try_emplace(name, out.size());
    if (fresh) out.push_back({name, 0, std::nullopt});
    out[it->second].TotalCount += st.TotalCount;
  }
  if (halve)
    for (TopMapStat& m : out)
      if (isHalvedMap(m.StatValue)) m.TotalCount /= 2;
  std::stable_sort(out.begin(), out.end(), [](const TopMapStat& a, const TopMapStat& b) {
    return a.TotalCount > b.TotalCount;
  });
  if (limit > 0 && static_cast<size_t>(limit) < out.size()) out.resize(static_cast<size_t>(limit));
  return out;
}

// RankChange is the previous 1-based position minus the current one, so positive means the map
// moved up: 5th last period and 2nd now gives +3. A map absent from the previous top 21 keeps a
// null RankChange.
std::vector<TopMapStat> processMapStatsWithRankChange(
    const std::vector<api::RawMapStat>& current, const std::vector<api::RawMapStat>& previous) {
  std::vector<TopMapStat> top = processMapStatsWithLimit(current, 21, true);
  std::vector<TopMapStat> prev = processMapStatsWithLimit(previous, 21, true);
  std::unordered_map<std::string, int64_t> prevPos;
  for (size_t i = 0; i < prev.size(); ++i)
    prevPos.try_emplace(prev[i].StatValue, static_cast<int64_t>(i) + 1);
  for (size_t j = 0; j < top.size(); ++j) {
    auto it = prevPos.find(top[j].StatValue);
    if (it != prevPos.end()) top[j].RankChange = it->second - static_cast<int64_t>(j + 1);
  }
  return top;
}

// With allowed null, every server is kept. After a stable sort by count, descending, at most 10
// remain. The name falls back to the address when no entry exists or the entry is empty. Online is
// always false here.
std::vector<TopServerStat> processServerStats(
    const std::vector<api::RawServerStat>& stats,
    const std::unordered_map<std::string, std::string>& names,
    const std::unordered_set<std::string>* allowed) {
  std::vector<api::RawServerStat> kept;
  for (const api::RawServerStat& s : stats)
    if (!allowed || allowed->count(s.StatValue)) kept.push_back(s);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const api::RawServerStat& a, const api::RawServerStat& b) {
                     return a.TotalCount > b.TotalCount;
                   });
  if (kept.size() > 10) kept.resize(10);
  std::vector<TopServerStat> out;
  for (const api::RawServerStat& s : kept) {
    auto it = names.find(s.StatValue);
    std::string name = it != names.end() && !it->second.empty() ? it->second : s.StatValue;
    out.push_back({s.StatValue, std::move(name), s.TotalCount, false});
  }
  return out;
}

Result<TopStatsResponse> getTopStats(const api::Client& client, const std::string& group) {
  auto raw = api::GetTopStats(client);
  if (!raw) return std::unexpected(raw.error());
  TopStatsResponse r;
  r.TopMaps =
      processMapStatsWithRankChange(orEmpty(raw->Data.MapStats), orEmpty(raw->Data.PrevMapStats));
  std::unordered_map<std::string, std::string> names;
  static const std::vector<api::RawServerStat> noStats;
  const auto& serverStats = raw->Data.ServerStats ? *raw->Data.ServerStats : noStats;
  // With a group, only that group's servers may appear and their names come from the group list.
  // Otherwise the public list supplies the names.
  if (!group.empty()) {
    auto g = api::GetGroupServers(client, group);
    if (!g) return std::unexpected(g.error());
    std::unordered_set<std::string> allowed;
    if (g->Data.Servers)
      for (const api::ServerBasic& s : *g->Data.Servers) {
        names[s.ServerAddress] = s.Name;
        allowed.insert(s.ServerAddress);
      }
    r.TopServers = processServerStats(serverStats, names, &allowed);
  } else {
    auto pub = api::GetPublicServers(client);
    if (!pub) return std::unexpected(pub.error());
    if (pub->Data)
      for (const api::ServerBasic& s : *pub->Data) names[s.ServerAddress] = s.Name;
    r.TopServers = processServerStats(serverStats, names, nullptr);
  }
  return r;
}

// Every non-official map is returned, unhalved and without rank changes; an empty result is JSON
// null.
Result<json> getAllMapStats(const api::Client& client) {
  auto raw = api::GetTopStats(client);
  if (!raw) return std::unexpected(raw.error());
  auto all = processMapStatsWithLimit(orEmpty(raw->Data.MapStats), 0, false);
  if (all.empty()) return json(nullptr);
  return json(all);
}

}  // namespace quivlet::servers
