// Bound methods of the self-update.
#pragma once

#include <string>

#include "updater/updater.h"
#include "util/error.h"

namespace quivlet::app {

class App;

// {"hasUpdate", "currentVersion", "remoteVersion", "notes"}; "检查更新失败: …"
Result<updater::UpdateInfo> CheckUpdate(App& app);
// Returns only on failure; on success the new executable replaces this process.
Result<void> DoUpdate(App& app);
// "2.0.3"
std::string GetAppVersion(App& app);

}  // namespace quivlet::app
