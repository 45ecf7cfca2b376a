// The public server list as the interface pages it: filtering by state, map origin and
// game mode, fuzzy search over name, map and address, stable sorting and paging. The whole
// list is fetched from the service on every request and processed in memory.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "api/models.h"

namespace quivlet::servers {

struct PublicServersParams {
  int64_t Page = 0, PageSize = 0;
  std::string Query, Sort;  // sort: "players_desc", "players_asc", anything else
  bool ShowOnline = false, ShowEmpty = false, ShowOfficial = false, ShowThird = false;
  std::vector<std::string> Modes;
};
void from_json(const nlohmann::json& j, PublicServersParams& p);
void to_json(nlohmann::json& j, const PublicServersParams& p);

struct Pagination {
  int64_t Page = 0, PageSize = 0, TotalCount = 0, TotalPages = 0;
};
void to_json(nlohmann::json& j, const Pagination& p);

struct PublicServersResponse {
  bool Success = true;
  std::vector<api::ServerBasic> Servers;  // written as null when empty
  Pagination Page;
};
void to_json(nlohmann::json& j, const PublicServersResponse& r);
// The same text as to_json's dump, written straight into a bridge answer.
void write_json(util::JsonOut& out, const PublicServersResponse& r);

// Fuzzy subsequence span of query in text, over lower-cased Unicode characters:
// last match position - first match position; -1 when query is not a subsequence.
int matchSpan(std::u32string_view query_lower, std::u32string_view text_lower);
int matchSpan(std::string_view query, std::string_view text);
int bestSpan(std::string_view query, const api::ServerBasic& s);

std::string getGameModeFilterKey(std::string_view keywords);
bool isOfficialMap(std::string_view name);

std::vector<api::ServerBasic> filterServers(const std::vector<api::ServerBasic>& servers,
                                            std::string_view query, bool showOnline, bool showEmpty,
                                            bool showOfficial, bool showThird,
                                            const std::vector<std::string>& modes);
void sortServers(std::vector<api::ServerBasic>& servers, std::string_view sort,
                 std::string_view query);
PublicServersResponse paginateServers(std::vector<api::ServerBasic> servers, int64_t page,
                                      int64_t pageSize);

// filter + sort + page of an already fetched list.
PublicServersResponse processPublicServers(const std::vector<api::ServerBasic>& servers,
                                           const PublicServersParams& params);
Result<PublicServersResponse> getPublicServers(const api::Client& client,
                                               const PublicServersParams& params);

}  // namespace quivlet::servers
