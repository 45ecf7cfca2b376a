/*
 * Adapts the server browser calls. The public list, top statistics, map statistics and group link
 * check go over the network through a new api::Client built on the app's session. The group
 * subscription list, save and title update only work on the files named by
 * groupSubscriptionFiles().
 */
#include "app/app_servers.h"

#include "api/auth.h"
#include "app/app.h"
#include "app/app_service.h"

namespace quivlet::app {

namespace {
// Each call builds a new Client on the shared AuthManager from authOf, which may create the
// managers first.
api::Client client(App& app) { return api::NewClient(authOf(app)); }
}  // namespace

Result<servers::PublicServersResponse> GetPublicServers(
    App& app, const servers::PublicServersParams& params) {
  return servers::getPublicServers(client(app), params);
}

Result<servers::TopStatsResponse> GetTopStats(App& app, const std::string& group) {
  return servers::getTopStats(client(app), group);
}

Result<nlohmann::json> GetAllMapStats(App& app) { return servers::getAllMapStats(client(app)); }

Result<std::vector<servers::GroupSubscription>> GetGroupSubscriptions(App&) {
  return servers::getGroupSubscriptions(servers::groupSubscriptionFiles());
}

Result<std::string> SaveGroupSubscriptions(App&,
                                           const std::vector<servers::GroupSubscription>& list) {
  return servers::saveGroupSubscriptions(servers::groupSubscriptionFiles(), list);
}

Result<void> UpdateGroupSubscriptionTitle(App&, const std::string& group,
                                          const std::string& title) {
  return servers::updateGroupSubscriptionTitle(servers::groupSubscriptionFiles(), group, title);
}

// Unlike the other subscription calls, checking a link needs the service client.
Result<servers::GroupSubscription> CheckGroupLink(App& app, const std::string& link) {
  return servers::checkGroupLink(client(app), link);
}

}  // namespace quivlet::app
