/*
 * Passes the update calls to the updater with the system environment; the version is the updater's
 * constant.
 */
#include "app/app_update.h"

namespace quivlet::app {

Result<updater::UpdateInfo> CheckUpdate(App&) { return updater::CheckUpdate(updater::systemEnv()); }

Result<void> DoUpdate(App&) { return updater::DoUpdate(updater::systemEnv()); }

std::string GetAppVersion(App&) { return updater::kAppVersion; }

}  // namespace quivlet::app
