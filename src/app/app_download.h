// Bound methods of the download manager (download/manager.h).
//
// clang-format off
//   DownloadAndOpen(url, filename) → task id      starts a download; filename may be ""
//   GetDownloads() → [Task]                        sorted task list (download/task.h)
//   CancelDownload(id), CancelPendingDownloads(), ClearDownloads()
//   PauseDownload(id)     a pending or running task stops transferring and shows "paused",
//                         keeping its partial file; no effect on other states
//   ResumeDownload(id)    a paused task continues from its partial file; no effect otherwise
//   GetDownloadDir() → folder, SetDownloadDir(folder) → error
//   PickDownloadDir() → folder or "" when cancelled (does not change the setting)
//   OpenDownloadDir() → error   shows the save folder in the file manager (made if missing)
// clang-format on
#pragma once

#include <string>
#include <vector>

#include "download/task.h"
#include "util/error.h"

namespace quivlet::app {

class App;

std::string DownloadAndOpen(App& app, const std::string& url, const std::string& filename);
std::vector<download::Task> GetDownloads(App& app);
void CancelDownload(App& app, const std::string& id);
void CancelPendingDownloads(App& app);
void ClearDownloads(App& app);
void PauseDownload(App& app, const std::string& id);
void ResumeDownload(App& app, const std::string& id);
std::string GetDownloadDir(App& app);
Result<> SetDownloadDir(App& app, const std::string& path);
Result<std::string> PickDownloadDir(App& app);
Result<> OpenDownloadDir(App& app);

}  // namespace quivlet::app
