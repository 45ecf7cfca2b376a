/*
 * Maps each endpoint call onto one request through the client core. Public reads build their URL
 * with buildPublicURL and member reads with buildURL, and both go through the local get helper,
 * which decodes into a default-constructed answer and passes on the first error. Adding and
 * removing a favorite share groupFavorite, which marshals a GroupFavInput body and sends it with
 * POST or DELETE to the member namespace.
 */
#include "api/servers_endpoints.h"

namespace quivlet::api {

namespace {

// doGet fills out; on failure its error is returned as is and the partly filled out is dropped.
template <typename T>
Result<T> get(const Client& c, const std::string& url) {
  T out{};
  if (auto r = doGet(c, url, out); !r) return std::unexpected(r.error());
  return out;
}

// Only the group name is escaped, and rest is appended as given, so it must begin with "/":
// groupPath("x", "/servers") gives "/groups/x/servers".
std::string groupPath(const std::string& group, std::string_view rest) {
  return "/groups/" + net::path_escape(group) + std::string(rest);
}

// Builds the URL from BaseURL and kMemberNamespace directly rather than through buildURL; a
// marshal failure returns before any request is sent.
Result<GroupFavOpResponse> groupFavorite(const Client& c, std::string_view method,
                                         const std::string& group) {
  auto body = marshalBody(GroupFavInput{group});
  if (!body) return std::unexpected(body.error());
  GroupFavOpResponse out{};
  auto r = doJSONRequest(c, method, c.BaseURL + std::string(kMemberNamespace) + "/groups/favorites",
                         std::move(*body), out);
  if (!r) return std::unexpected(r.error());
  return out;
}

}  // namespace

Result<StatusResponse> GetStatus(const Client& c) {
  return get<StatusResponse>(c, buildPublicURL(c, "/status"));
}

Result<GroupsResponse> GetGroups(const Client& c) {
  return get<GroupsResponse>(c, buildPublicURL(c, "/groups"));
}

Result<GroupServersResponse> GetGroupServers(const Client& c, const std::string& group) {
  // include_players=1 asks for the player list of each server.
  return get<GroupServersResponse>(
      c, buildPublicURL(c, groupPath(group, "/servers"), {{"include_players", {"1"}}}));
}

Result<ServerAddressesResponse> GetGroupServerAddresses(const Client& c, const std::string& group) {
  return get<ServerAddressesResponse>(c, buildPublicURL(c, groupPath(group, "/servers/addresses")));
}

Result<PublicServersRawResponse> GetPublicServers(const Client& c) {
  return get<PublicServersRawResponse>(
      c, buildPublicURL(c, "/public-servers", {{"include_players", {"1"}}}));
}

Result<ServerAddressesResponse> GetPublicServerAddresses(const Client& c) {
  return get<ServerAddressesResponse>(c, buildPublicURL(c, "/public-servers/addresses"));
}

Result<ServerDetailResponse> GetServerDetail(const Client& c, const std::string& address) {
  return get<ServerDetailResponse>(c,
                                   buildPublicURL(c, "/servers/detail", {{"address", {address}}}));
}

Result<RawTopStatsResponse> GetTopStats(const Client& c) {
  return get<RawTopStatsResponse>(c, buildPublicURL(c, "/stats/top"));
}

Result<PublicGroupPanelResponse> GetPublicGroupPanel(const Client& c) {
  return get<PublicGroupPanelResponse>(c, buildPublicURL(c, "/groups/public-panel"));
}

Result<GroupFavListResponse> GetGroupFavorites(const Client& c) {
  return get<GroupFavListResponse>(c, buildURL(c, "/groups/favorites"));
}

Result<GroupFavOpResponse> AddGroupFavorite(const Client& c, const std::string& group) {
  return groupFavorite(c, "POST", group);
}

Result<GroupFavOpResponse> RemoveGroupFavorite(const Client& c, const std::string& group) {
  return groupFavorite(c, "DELETE", group);
}

// An empty filter and a false refresh leave their parameters out, so GetSteamFriends(c, "", false)
// asks /steam/friends with no query.
Result<SteamFriendsResponse> GetSteamFriends(const Client& c, const std::string& filter,
                                             bool refresh) {
  Query q;
  if (!filter.empty()) q["filter"] = {filter};
  if (refresh) q["refresh"] = {"1"};
  return get<SteamFriendsResponse>(c, buildURL(c, "/steam/friends", q));
}

Result<SteamUserResponse> GetSteamUser(const Client& c, const std::string& steamid) {
  return get<SteamUserResponse>(c, buildURL(c, "/steam/user", {{"steamid", {steamid}}}));
}

// Decodes the user record directly, with no Envelope, unlike the other calls here.
Result<WordPressUser> GetCurrentUser(const Client& c) {
  return get<WordPressUser>(c, buildURL(c, "/me"));
}

}  // namespace quivlet::api
