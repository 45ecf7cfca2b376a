// Server, group and Steam-profile endpoints of the service. Each takes a Client made for
// the current call; errors are the client core's texts (client.h). Group names are sent
// as one escaped path segment.
//
//   v2 = public namespace /wp-json/l4d2/v2, v1 = member namespace /wp-json/l4d2/v1
//   GetStatus                 GET v2 /status
//   GetGroups                 GET v2 /groups
//   GetGroupServers           GET v2 /groups/{name}/servers?include_players=1
//   GetGroupServerAddresses   GET v2 /groups/{name}/servers/addresses
//   GetPublicServers          GET v2 /public-servers?include_players=1
//   GetPublicServerAddresses  GET v2 /public-servers/addresses
//   GetServerDetail           GET v2 /servers/detail?address=...
//   GetTopStats               GET v2 /stats/top
//   GetPublicGroupPanel       GET v2 /groups/public-panel
//   GetGroupFavorites         GET v1 /groups/favorites
//   AddGroupFavorite          POST v1 /groups/favorites      {"group_name": ...}
//   RemoveGroupFavorite       DELETE v1 /groups/favorites    {"group_name": ...}
//   GetSteamFriends           GET v1 /steam/friends[?filter=..][&refresh=1]
//   GetSteamUser              GET v1 /steam/user?steamid=...
//   GetCurrentUser            GET v1 /me   (the user record without envelope)
#pragma once

#include <string>

#include "api/client.h"
#include "api/models.h"

namespace quivlet::api {

Result<StatusResponse> GetStatus(const Client& c);
Result<GroupsResponse> GetGroups(const Client& c);
Result<GroupServersResponse> GetGroupServers(const Client& c, const std::string& group);
Result<ServerAddressesResponse> GetGroupServerAddresses(const Client& c, const std::string& group);
Result<PublicServersRawResponse> GetPublicServers(const Client& c);
Result<ServerAddressesResponse> GetPublicServerAddresses(const Client& c);
Result<ServerDetailResponse> GetServerDetail(const Client& c, const std::string& address);
Result<RawTopStatsResponse> GetTopStats(const Client& c);
Result<PublicGroupPanelResponse> GetPublicGroupPanel(const Client& c);
Result<GroupFavListResponse> GetGroupFavorites(const Client& c);
Result<GroupFavOpResponse> AddGroupFavorite(const Client& c, const std::string& group);
Result<GroupFavOpResponse> RemoveGroupFavorite(const Client& c, const std::string& group);
Result<SteamFriendsResponse> GetSteamFriends(const Client& c, const std::string& filter,
                                             bool refresh);
Result<SteamUserResponse> GetSteamUser(const Client& c, const std::string& steamid);
Result<WordPressUser> GetCurrentUser(const Client& c);

}  // namespace quivlet::api
