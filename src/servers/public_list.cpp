/*
 * Filters, fuzzy-searches, sorts and pages the public server list in memory, and converts the
 * request and response types to and from JSON. filterServers, sortServers and paginateServers run
 * as separate stages, each taking or returning a whole vector. processPublicServers gives the same
 * page in a single pass over the list, keeping pointers instead of copies. getPublicServers
 * fetches the list from the service and hands it to processPublicServers. The search helpers all
 * compare lower-cased Unicode characters, so the query must be lowered once before it reaches
 * matchSpanText or bestSpanLower.
 */
#include "servers/public_list.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "api/servers_endpoints.h"
#include "servers/text.h"

namespace quivlet::servers {

using nlohmann::json;

namespace {

// The 85 official names: 57 map names, 14 Chinese and 14 English campaign names.
const std::unordered_set<std::string>& officialNames() {
  // The set is built once, on the first call, as a function-local static. C++ guarantees that this
  // initialisation runs only once even when several threads call at the same time.
  static const std::unordered_set<std::string> names = {"c1m1_hotel",
                                                        "c1m2_streets",
                                                        "c1m3_mall",
                                                        "c1m4_atrium",
                                                        "c2m1_highway",
                                                        "c2m2_fairgrounds",
                                                        "c2m3_coaster",
                                                        "c2m4_barns",
                                                        "c2m5_concert",
                                                        "c3m1_plankcountry",
                                                        "c3m2_swamp",
                                                        "c3m3_shantytown",
                                                        "c3m4_plantation",
                                                        "c4m1_milltown_a",
                                                        "c4m2_sugarmill_a",
                                                        "c4m3_sugarmill_b",
                                                        "c4m4_milltown_b",
                                                        "c4m5_milltown_escape",
                                                        "c5m1_waterfront",
                                                        "c5m2_park",
                                                        "c5m3_cemetery",
                                                        "c5m4_quarter",
                                                        "c5m5_bridge",
                                                        "c6m1_riverbank",
                                                        "c6m2_bedlam",
                                                        "c6m3_port",
                                                        "c7m1_docks",
                                                        "c7m2_barge",
                                                        "c7m3_port",
                                                        "c8m1_apartment",
                                                        "c8m2_subway",
                                                        "c8m3_sewers",
                                                        "c8m4_interior",
                                                        "c8m5_rooftop",
                                                        "c9m1_alleys",
                                                        "c9m2_lots",
                                                        "c10m1_caves",
                                                        "c10m2_drainage",
                                                        "c10m3_ranchhouse",
                                                        "c10m4_mainstreet",
                                                        "c10m5_houseboat",
                                                        "c11m1_greenhouse",
                                                        "c11m2_offices",
                                                        "c11m3_garage",
                                                        "c11m4_terminal",
                                                        "c11m5_runway",
                                                        "c12m1_hilltop",
                                                        "c12m2_traintunnel",
                                                        "c12m3_bridge",
                                                        "c12m4_barn",
                                                        "c12m5_cornfield",
                                                        "c13m1_alpinecreek",
                                                        "c13m2_southpinestream",
                                                        "c13m3_memorialbridge",
                                                        "c13m4_cutthroatcreek",
                                                        "c14m1_junkyard",
                                                        "c14m2_lighthouse",
                                                        "死亡中心",
                                                        "黑色狂欢节",
                                                        "沼泽激战",
                                                        "暴风骤雨",
                                                        "教区",
                                                        "短暂时刻",
                                                        "牺牲",
                                                        "毫不留情",
                                                        "坠机险途",
                                                        "死亡丧钟",
                                                        "静寂时分",
                                                        "血腥收获",
                                                        "刺骨寒溪",
                                                        "临死一搏",
                                                        "Dead Center",
                                                        "Dark Carnival",
                                                        "Swamp Fever",
                                                        "Hard Rain",
                                                        "The Parish",
                                                        "The Passing",
                                                        "The Sacrifice",
                                                        "No Mercy",
                                                        "Crash Course",
                                                        "Death Toll",
                                                        "Dead Air",
                                                        "Blood Harvest",
                                                        "Cold Stream",
                                                        "The Last Stand"};
  // Lookups here are exact and case-sensitive; isOfficialMap adds the lower-cased form of the
  // name.
  return names;
}

// The text is trimmed before lower-casing, so "  Coop " becomes "coop".
std::string trimmed_lower(std::string_view s) { return to_lower(trim_space(s)); }

}  // namespace

// The struct is reset first, so a missing or null key leaves its field at zero, false or empty,
// and input that is not an object yields all defaults. A key present with the wrong JSON type
// makes get_to throw nlohmann's type_error.
void from_json(const json& j, PublicServersParams& p) {
  p = PublicServersParams{};
  if (!j.is_object()) return;
  auto get = [&](const char* key, auto& field) {
    auto it = j.find(key);
    if (it != j.end() && !it->is_null()) it->get_to(field);
  };
  get("page", p.Page);
  get("pageSize", p.PageSize);
  get("query", p.Query);
  get("sort", p.Sort);
  get("showOnline", p.ShowOnline);
  get("showEmpty", p.ShowEmpty);
  get("showOfficial", p.ShowOfficial);
  get("showThird", p.ShowThird);
  get("modes", p.Modes);
}

// The keys are the same camelCase names that from_json reads, so a value survives a round trip.
void to_json(json& j, const PublicServersParams& p) {
  j = json{{"page", p.Page},
           {"pageSize", p.PageSize},
           {"query", p.Query},
           {"sort", p.Sort},
           {"showOnline", p.ShowOnline},
           {"showEmpty", p.ShowEmpty},
           {"showOfficial", p.ShowOfficial},
           {"showThird", p.ShowThird},
           {"modes", p.Modes}};
}

// These keys are snake_case, unlike the request keys.
void to_json(json& j, const Pagination& p) {
  j = json{{"page", p.Page},
           {"page_size", p.PageSize},
           {"total_count", p.TotalCount},
           {"total_pages", p.TotalPages}};
}

void to_json(json& j, const PublicServersResponse& r) {
  // An empty page is written as null rather than [].
  json servers = r.Servers.empty() ? json(nullptr) : json(r.Servers);
  j = json{{"success", r.Success},
           {"data", {{"servers", std::move(servers)}, {"pagination", r.Page}}}};
}

// The keys are emitted in sorted order ("data" before "success", "pagination" before "servers").
// nlohmann's default object keeps its keys sorted, so its dump has this order, and the two outputs
// match text for text.
void write_json(util::JsonOut& out, const PublicServersResponse& r) {
  out.begin_object();
  out.key("data");
  out.begin_object();
  out.key("pagination");
  out.begin_object();
  out.field("page", r.Page.Page);
  out.field("page_size", r.Page.PageSize);
  out.field("total_count", r.Page.TotalCount);
  out.field("total_pages", r.Page.TotalPages);
  out.end_object();
  out.key("servers");
  // As in to_json, an empty list becomes null.
  if (r.Servers.empty()) out.null();
  else write_json(out, r.Servers);
  out.end_object();
  out.field("success", r.Success);
  out.end_object();
}

// Greedy subsequence match: each query character takes its earliest occurrence after the previous
// match. For q "ab" and text "xaxb", first is 1 and last is 3, giving span 2. An empty query
// matches at once and returns -1 - -1 = 0.
int matchSpan(std::u32string_view q, std::u32string_view text) {
  size_t qi = 0;
  int first = -1, last = -1;
  for (size_t i = 0; i < text.size() && qi < q.size(); ++i) {
    if (text[i] != q[qi]) continue;
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
    ++qi;
  }
  if (qi < q.size()) return -1;
  return last - first;
}

// The same over UTF-8 text, lower-casing as it goes (no allocation).
static int matchSpanText(std::u32string_view q, std::string_view text) {
  // An empty query matches anything with span 0.
  if (q.empty()) return 0;
  size_t qi = 0;
  int pos = 0, first = -1, last = -1;
  // pos counts code points, not bytes, so a span over multibyte text is in characters, the same
  // unit as the u32string overload. i only moves forward, either inline or inside next_rune.
  for (size_t i = 0; i < text.size() && qi < q.size(); ++pos) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    if (b < 0x80) {  // ASCII: the common case, handled inline
      // ASCII letters are lowered here directly. The query must already be lowered, because only
      // the text is lowered on the fly.
      c = b >= 'A' && b <= 'Z' ? b + 32 : b;
      ++i;
    } else {
      // next_rune advances i past the whole UTF-8 sequence.
      c = lower_rune(next_rune(text, i));
    }
    if (c != q[qi]) continue;
    if (first < 0) first = pos;
    last = pos;
    ++qi;
  }
  if (qi < q.size()) return -1;
  return last - first;
}

// The query is lowered once here; the text is lowered character by character inside matchSpanText.
int matchSpan(std::string_view query, std::string_view text) {
  return matchSpanText(lower_runes(query), text);
}

namespace {
// Returns the smallest span among name, map and address, or -1 when none of them contains the
// query as a subsequence. q must already be lower-cased.
int bestSpanLower(std::u32string_view q, const api::ServerBasic& s) {
  int best = -1;
  for (const std::string* field : {&s.Name, &s.Map, &s.ServerAddress}) {
    int span = matchSpanText(q, *field);
    if (span >= 0 && (best < 0 || span < best)) best = span;
  }
  return best;
}
}  // namespace

int bestSpan(std::string_view query, const api::ServerBasic& s) {
  return bestSpanLower(lower_runes(query), s);
}

// Splits the keywords on commas, trims and lower-cases each tag, then returns the mode of the
// first priority entry present among the tags. For "Coop, TeamVersus" the tags are {coop,
// teamversus}; teamversus comes earlier in the table, so the result is "versus". Blank keywords
// give "unknown".
std::string getGameModeFilterKey(std::string_view keywords) {
  std::string all = trim_space(keywords);
  if (all.empty()) return "unknown";
  std::unordered_set<std::string> tags;
  std::string_view rest = all;
  while (true) {
    size_t comma = rest.find(',');
    // When no comma remains, substr(0, npos) takes all of the rest.
    std::string tag = trimmed_lower(rest.substr(0, comma));
    if (!tag.empty()) tags.insert(std::move(tag));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  static const std::pair<const char*, const char*> priority[] = {
      {"realismversus", "versus"}, {"teamversus", "versus"}, {"versus", "versus"},
      {"realism", "realism"},      {"coop", "coop"},         {"survival", "survival"},
      {"scavenge", "scavenge"},    {"mutation", "unknown"},  {"mutations", "unknown"}};
  // Table order decides: "coop,mutation" gives "coop" because coop is listed before mutation.
  for (const auto& [key, mode] : priority)
    if (tags.count(key)) return mode;
  return "unknown";
}

// Also tries the name exactly as given, because set entries containing capitals never match a
// lower-cased lookup.
bool isOfficialMap(std::string_view name) {
  const auto& names = officialNames();
  return names.count(to_lower(name)) > 0 || names.count(std::string(name)) > 0;
}

// Each filter applies only when its two flags differ; with both flags on or both off, that
// dimension keeps every server.
std::vector<api::ServerBasic> filterServers(const std::vector<api::ServerBasic>& servers,
                                            std::string_view query, bool showOnline, bool showEmpty,
                                            bool showOfficial, bool showThird,
                                            const std::vector<std::string>& modes) {
  std::u32string q = lower_runes(trim_space(query));
  std::unordered_set<std::string> modeSet;
  for (const std::string& m : modes) modeSet.insert(trimmed_lower(m));
  std::vector<api::ServerBasic> out;
  out.reserve(servers.size());
  for (const api::ServerBasic& s : servers) {
    if (showOnline != showEmpty) {
      // Online means Online is set and the player count is nonzero.
      if (showOnline && !(s.Online && s.PlayersOnline != 0)) continue;
      // Empty means either offline or a player count of zero or less.
      if (showEmpty && !(!s.Online || s.PlayersOnline <= 0)) continue;
    }
    if (showOfficial != showThird) {
      bool official = isOfficialMap(s.Map);
      // Only the filter that was asked for survives, e.g. showOfficial alone keeps only servers
      // whose map is in the official set.
      if (showOfficial != official) continue;
    }
    // Requested modes are trimmed and lowered, so ["Versus"] keeps a server tagged
    // "realismversus", since both reduce to "versus". Listing "unknown" keeps servers with
    // unrecognised or blank keywords.
    if (!modes.empty() && !modeSet.count(getGameModeFilterKey(s.Keywords))) continue;
    // A non-empty query must be a subsequence of at least one of name, map or address.
    if (!q.empty() && matchSpanText(q, s.Name) < 0 && matchSpanText(q, s.Map) < 0 &&
        matchSpanText(q, s.ServerAddress) < 0)
      continue;
    out.push_back(s);
  }
  return out;
}

// Orders by player count when sort is "players_desc" or "players_asc", then by search span. With
// neither a player sort nor a query, the order is left untouched.
void sortServers(std::vector<api::ServerBasic>& servers, std::string_view sort,
                 std::string_view query) {
  std::u32string q = lower_runes(trim_space(query));
  const bool desc = sort == "players_desc", asc = sort == "players_asc";
  if (q.empty() && !desc && !asc) return;  // the service's order stays
  // Servers that do not match the query get this span, so they sort after every match.
  constexpr int kNoMatch = 1 << 30;
  // One span per address (a later server with the same address decides, as a map would).
  std::unordered_map<std::string_view, int> byAddress;
  if (!q.empty()) {
    byAddress.reserve(servers.size());
    for (const api::ServerBasic& s : servers) byAddress[s.ServerAddress] = bestSpanLower(q, s);
  }
  struct Key {
    int64_t players;
    int span;
    size_t index;
  };
  // The sort runs on small keys with the original index, so the servers are moved only once, at
  // the end.
  std::vector<Key> keys(servers.size());
  for (size_t i = 0; i < servers.size(); ++i) {
    int span = 0;
    if (!q.empty()) {
      span = byAddress[servers[i].ServerAddress];
      if (span < 0) span = kNoMatch;
    }
    keys[i] = {servers[i].PlayersOnline, span, i};
  }
  // stable_sort keeps the incoming order among equal keys. A smaller span, meaning a tighter
  // match, comes first.
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if ((desc || asc) && a.players != b.players)
      return desc ? a.players > b.players : a.players < b.players;
    return a.span < b.span;
  });
  std::vector<api::ServerBasic> sorted;
  sorted.reserve(servers.size());
  // Each server is moved to its new place via its saved index; servers is then replaced wholesale.
  for (const Key& k : keys) sorted.push_back(std::move(servers[k.index]));
  servers = std::move(sorted);
}

// A page size below 1 becomes 50. There is always at least one page, and the page number is
// clamped into range. For 120 servers with size 50: totalPages is 3, page 3 covers indices 100 to
// 119, and a request for page 9 is served as page 3. An empty list yields page 1 of 1 with no
// servers.
PublicServersResponse paginateServers(std::vector<api::ServerBasic> servers, int64_t page,
                                      int64_t pageSize) {
  if (pageSize < 1) pageSize = 50;
  int64_t count = static_cast<int64_t>(servers.size());
  int64_t totalPages = std::max<int64_t>(1, (count + pageSize - 1) / pageSize);
  if (page < 1) page = 1;
  if (page > totalPages) page = totalPages;
  int64_t start = std::min(count, pageSize * (page - 1));
  int64_t end = std::min(count, start + pageSize);
  PublicServersResponse r;
  r.Servers.assign(std::make_move_iterator(servers.begin() + start),
                   std::make_move_iterator(servers.begin() + end));
  r.Page = {page, pageSize, count, totalPages};
  return r;
}

// The same result as filterServers + sortServers + paginateServers, without copying the
// servers that do not reach the page: filters and spans are computed once per server, and
// the map and keyword tests once per distinct text.
PublicServersResponse processPublicServers(const std::vector<api::ServerBasic>& servers,
                                           const PublicServersParams& p) {
  // The caches below are keyed by string_views into servers, which stay valid because the caller's
  // vector outlives this call. Each distinct map or keyword text is tested only once.
  std::u32string q = lower_runes(trim_space(p.Query));
  std::unordered_set<std::string> modeSet;
  for (const std::string& m : p.Modes) modeSet.insert(trimmed_lower(m));
  std::unordered_map<std::string_view, bool> official, modeOk;
  struct Item {
    const api::ServerBasic* s;
    int span;
  };
  std::vector<Item> kept;
  kept.reserve(servers.size());
  for (const api::ServerBasic& s : servers) {
    if (p.ShowOnline != p.ShowEmpty) {
      if (p.ShowOnline && !(s.Online && s.PlayersOnline != 0)) continue;
      if (p.ShowEmpty && !(!s.Online || s.PlayersOnline <= 0)) continue;
    }
    if (p.ShowOfficial != p.ShowThird) {
      // try_emplace reports whether the map text is new; only new texts run the set lookups.
      auto [it, fresh] = official.try_emplace(s.Map, false);
      if (fresh) it->second = isOfficialMap(s.Map);
      if (p.ShowOfficial != it->second) continue;
    }
    if (!p.Modes.empty()) {
      auto [it, fresh] = modeOk.try_emplace(s.Keywords, false);
      if (fresh) it->second = modeSet.count(getGameModeFilterKey(s.Keywords)) > 0;
      if (!it->second) continue;
    }
    int span = 0;
    if (!q.empty()) {
      // The span starts at -1 so that the first matching field sets it.
      span = -1;
      for (const std::string* field : {&s.Name, &s.Map, &s.ServerAddress}) {
        int x = matchSpanText(q, *field);
        if (x >= 0 && (span < 0 || x < span)) span = x;
      }
      // The query filter is applied here, folded into the span computation.
      if (span < 0) continue;
    }
    kept.push_back({&s, span});
  }
  const bool desc = p.Sort == "players_desc", asc = p.Sort == "players_asc";
  // Reproduces sortServers' rule on the filtered list: servers sharing an address all take the
  // span of the last kept one.
  if (!q.empty()) {
    // one span per address, the last server with that address deciding
    std::unordered_map<std::string_view, int> byAddress;
    byAddress.reserve(kept.size());
    bool duplicates = false;
    for (const Item& it : kept) {
      // fresh is false when the address was already present, which marks a duplicate.
      auto [pos, fresh] = byAddress.insert_or_assign(it.s->ServerAddress, it.span);
      duplicates = duplicates || !fresh;
    }
    // Without duplicates every span is already its own address's span, so the rewrite pass is
    // skipped.
    if (duplicates)
      for (Item& it : kept) it.span = byAddress[it.s->ServerAddress];
  }
  // Without a player sort or a query, no sort is done and the service's order is kept.
  if (desc || asc || !q.empty())
    std::stable_sort(kept.begin(), kept.end(), [&](const Item& a, const Item& b) {
      int64_t pa = a.s->PlayersOnline, pb = b.s->PlayersOnline;
      if ((desc || asc) && pa != pb) return desc ? pa > pb : pa < pb;
      return a.span < b.span;
    });
  // Same paging rules as paginateServers: a page size below 1 becomes 50 and the page is clamped
  // into range.
  int64_t pageSize = p.PageSize < 1 ? 50 : p.PageSize;
  int64_t count = static_cast<int64_t>(kept.size());
  int64_t totalPages = std::max<int64_t>(1, (count + pageSize - 1) / pageSize);
  int64_t page = std::clamp<int64_t>(p.Page, 1, totalPages);
  int64_t start = std::min(count, pageSize * (page - 1));
  int64_t end = std::min(count, start + pageSize);
  PublicServersResponse r;
  // Only the servers on the requested page are copied.
  for (int64_t i = start; i < end; ++i) r.Servers.push_back(*kept[static_cast<size_t>(i)].s);
  r.Page = {page, pageSize, count, totalPages};
  return r;
}

// A fetch failure is returned unchanged. A null Data list is processed as empty, giving a
// successful page 1 of 1.
Result<PublicServersResponse> getPublicServers(const api::Client& client,
                                               const PublicServersParams& params) {
  auto raw = api::GetPublicServers(client);
  if (!raw) return std::unexpected(raw.error());
  // A static empty vector gives the null case an object to refer to that outlives the call.
  static const std::vector<api::ServerBasic> kNone;
  return processPublicServers(raw->Data ? *raw->Data : kNone, params);
}

}  // namespace quivlet::servers
