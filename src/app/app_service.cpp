/*
 * Adapts the login session and the service endpoints to the App. Every endpoint call builds a new
 * api::Client on the AuthManager returned by authOf, which creates the managers the first time it
 * is needed. Results pass through unchanged, except the address lists, which are reduced to their
 * Data field, and the connection check, which returns a fixed text.
 */
#include "app/app_service.h"

#include "api/auth.h"
#include "api/servers_endpoints.h"
#include "app/app.h"

namespace quivlet::app {

api::AuthManager& authOf(App& app) {
  // Lazy creation: calls made before start-up has set up the managers still get a session manager.
  if (!app.auth) app.initManagers();
  return *app.auth;
}

namespace {
api::Client client(App& app) { return api::NewClient(authOf(app)); }

// Keeps only the Data field of an address response, written to JSON by util::write_value; an error
// is passed on unchanged.
Result<nlohmann::json> dataOnly(Result<api::ServerAddressesResponse> r) {
  if (!r) return std::unexpected(r.error());
  nlohmann::json out;
  util::write_value(out, r->Data);
  return out;
}
}  // namespace

Result<void> Login(App& app, const std::string& username, const std::string& password) {
  return authOf(app).Login(username, password);
}

Result<void> Logout(App& app) { return authOf(app).Logout(); }

api::LoginStatus GetLoginStatus(App& app) {
  api::AuthManager& a = authOf(app);
  // Login state and username are read by two separate calls on the manager.
  bool in = a.IsLoggedIn();
  return {in, a.GetUsername()};
}

api::LoginStatus VerifySession(App& app) { return authOf(app).VerifySession(); }

Result<api::WordPressUser> GetCurrentUser(App& app) { return api::GetCurrentUser(client(app)); }

Result<api::StatusResponse> GetStatus(App& app) { return api::GetStatus(client(app)); }

// Any successful status reply gives the text "connected"; the reply's content is discarded.
Result<std::string> CheckConnection(App& app) {
  auto r = api::GetStatus(client(app));
  if (!r) return std::unexpected(r.error());
  return std::string("connected");
}

Result<api::GroupsResponse> GetGroups(App& app) { return api::GetGroups(client(app)); }

Result<api::GroupServersResponse> GetGroupServers(App& app, const std::string& group) {
  return api::GetGroupServers(client(app), group);
}

Result<nlohmann::json> GetGroupServerAddresses(App& app, const std::string& group) {
  return dataOnly(api::GetGroupServerAddresses(client(app), group));
}

Result<nlohmann::json> GetPublicServerAddresses(App& app) {
  return dataOnly(api::GetPublicServerAddresses(client(app)));
}

Result<api::ServerDetailResponse> GetServerDetail(App& app, const std::string& address) {
  return api::GetServerDetail(client(app), address);
}

Result<api::PublicGroupPanelResponse> GetPublicGroupPanel(App& app) {
  return api::GetPublicGroupPanel(client(app));
}

Result<api::GroupFavListResponse> GetGroupFavorites(App& app) {
  return api::GetGroupFavorites(client(app));
}

Result<api::GroupFavOpResponse> AddGroupFavorite(App& app, const std::string& group) {
  return api::AddGroupFavorite(client(app), group);
}

Result<api::GroupFavOpResponse> RemoveGroupFavorite(App& app, const std::string& group) {
  return api::RemoveGroupFavorite(client(app), group);
}

// refresh is passed on to the Steam friends endpoint as it is, together with the filter.
Result<api::SteamFriendsResponse> GetFriends(App& app, const std::string& filter, bool refresh) {
  return api::GetSteamFriends(client(app), filter, refresh);
}

Result<api::SteamUserResponse> GetSteamUser(App& app, const std::string& steamid) {
  return api::GetSteamUser(client(app), steamid);
}

}  // namespace quivlet::app
