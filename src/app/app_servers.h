// Bound methods of the server browser: the processed public list and statistics boards,
// and the followed private groups (group_servers.json beside the executable).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "servers/group_subscriptions.h"
#include "servers/public_list.h"
#include "servers/stats.h"
#include "util/error.h"

namespace quivlet::app {

class App;

Result<servers::PublicServersResponse> GetPublicServers(App& app,
                                                        const servers::PublicServersParams& params);
Result<servers::TopStatsResponse> GetTopStats(App& app, const std::string& group);
Result<nlohmann::json> GetAllMapStats(App& app);

Result<std::vector<servers::GroupSubscription>> GetGroupSubscriptions(App& app);
Result<std::string> SaveGroupSubscriptions(App& app,
                                           const std::vector<servers::GroupSubscription>& list);
Result<void> UpdateGroupSubscriptionTitle(App& app, const std::string& group,
                                          const std::string& title);
Result<servers::GroupSubscription> CheckGroupLink(App& app, const std::string& link);

}  // namespace quivlet::app
