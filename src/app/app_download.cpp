/*
 * Binds the download area to the app's download manager, which initManagers creates on first use.
 * Each method forwards to one manager call and returns its value, so task state lives only in the
 * manager. Picking a folder uses the app's dialog, and opening the folder first creates it, then
 * shows it through the injected or the system file manager.
 */
#include "app/app_download.h"

#include "app/app.h"
#include "desktop/file_manager.h"
#include "download/manager.h"
#include "util/files.h"

namespace quivlet::app {

namespace {
download::Manager& manager(App& app) {
  if (!app.downloads) app.initManagers();
  return *app.downloads;
}
}  // namespace

// Only the new task's ID is returned; its progress is read later through GetDownloads.
std::string DownloadAndOpen(App& app, const std::string& url, const std::string& filename) {
  return manager(app).AddTask(url, filename).ID;
}
std::vector<download::Task> GetDownloads(App& app) { return manager(app).GetTasks(); }
void CancelDownload(App& app, const std::string& id) { manager(app).CancelTask(id); }
void CancelPendingDownloads(App& app) { manager(app).CancelPending(); }
void ClearDownloads(App& app) { manager(app).ClearCompleted(); }
void PauseDownload(App& app, const std::string& id) { manager(app).PauseTask(id); }
void ResumeDownload(App& app, const std::string& id) { manager(app).ResumeTask(id); }
std::string GetDownloadDir(App& app) { return manager(app).GetSaveDir(); }
Result<> SetDownloadDir(App& app, const std::string& path) { return manager(app).SetSaveDir(path); }

Result<std::string> PickDownloadDir(App& app) { return app.openDirectory("选择下载保存目录"); }

Result<> OpenDownloadDir(App& app) {
  std::string dir = manager(app).GetSaveDir();
  // The default folder is only made by the first download; showing it makes it too.
  (void)util::make_dirs(dir);
  // An injected file manager on the app comes first; otherwise the system one is used.
  auto opener = app.fileManager ? app.fileManager : desktop::system_file_manager();
  return opener->showFolder(dir);
}

}  // namespace quivlet::app
