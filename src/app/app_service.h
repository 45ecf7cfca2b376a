// Bound methods of the login session and of the server, group and Steam-profile
// endpoints. Each call makes a fresh service Client with the session's cookie jar; service
// errors reach the interface as the client core's texts (api/client.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "api/models.h"
#include "util/error.h"

namespace quivlet::api {
class AuthManager;
}  // namespace quivlet::api

namespace quivlet::app {

class App;

// ---- login session ----
Result<void> Login(App& app, const std::string& username, const std::string& password);
Result<void> Logout(App& app);
api::LoginStatus GetLoginStatus(App& app);
api::LoginStatus VerifySession(App& app);
Result<api::WordPressUser> GetCurrentUser(App& app);

// ---- servers, groups, Steam profiles ----
Result<api::StatusResponse> GetStatus(App& app);
Result<std::string> CheckConnection(App& app);  // "connected"
Result<api::GroupsResponse> GetGroups(App& app);
Result<api::GroupServersResponse> GetGroupServers(App& app, const std::string& group);
// The envelope's data only: a list of addresses, or null.
Result<nlohmann::json> GetGroupServerAddresses(App& app, const std::string& group);
Result<nlohmann::json> GetPublicServerAddresses(App& app);
Result<api::ServerDetailResponse> GetServerDetail(App& app, const std::string& address);
Result<api::PublicGroupPanelResponse> GetPublicGroupPanel(App& app);
Result<api::GroupFavListResponse> GetGroupFavorites(App& app);
Result<api::GroupFavOpResponse> AddGroupFavorite(App& app, const std::string& group);
Result<api::GroupFavOpResponse> RemoveGroupFavorite(App& app, const std::string& group);
Result<api::SteamFriendsResponse> GetFriends(App& app, const std::string& filter, bool refresh);
Result<api::SteamUserResponse> GetSteamUser(App& app, const std::string& steamid);

// The session manager of the application, created on first use when start-up has not
// made it yet.
api::AuthManager& authOf(App& app);

}  // namespace quivlet::app
