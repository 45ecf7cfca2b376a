/*
 * Implements the bound methods for menu background videos, the application and launcher
 * backgrounds, autoexec.cfg, and the loopback handler that streams the stored custom background.
 * Most methods forward to the bik, backgrounds and cfgfile modules, pass their errors on unchanged
 * and relay progress callbacks as application events. Dialog methods turn an empty choice into
 * null or an empty string before any further work. Launcher downloads use a transport that can be
 * swapped at run time, and the /custom-bg/ handler reads the file lazily with pread so the body
 * goes out in chunks.
 */
#include "app/app_backgrounds.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "addon/catalogue/catalogue.h"
#include "app/app.h"
#include "desktop/file_manager.h"
#include "gamefiles/backgrounds/background.h"
#include "gamefiles/cfg/cfgfile.h"
#include "net/http.h"

namespace quivlet::app {

namespace {

constexpr char kNoApplication[] = "dialogs are unavailable without a running application";

// An atomic shared_ptr lets setBackgroundTransport swap the transport while another thread reads
// it; empty means the default transport is used.
std::atomic<std::shared_ptr<net::HttpTransport>> g_transport;

std::shared_ptr<net::HttpTransport> transport() {
  // Loading once means the returned pointer keeps its transport alive even if another one is
  // stored during the call.
  auto t = g_transport.load();
  return t ? t : net::default_transport();
}

addons::Manager& manager(App& app) {
  if (!app.addonManager) app.initManagers();
  return *app.addonManager;
}

// An empty path list becomes JSON null; otherwise the paths are returned as an array.
nlohmann::json pathsOrNull(std::vector<std::string> paths) {
  if (paths.empty()) return nullptr;
  return paths;
}

// Each filter pairs a label shown in the dialog with its glob pattern.
const std::vector<shell::FileFilter> kModFilters = {{"VPK 模组文件", "*.vpk"}};
const std::vector<shell::FileFilter> kBikFilters = {{"BIK 视频文件", "*.bik"}};

}  // namespace

void setBackgroundTransport(std::shared_ptr<net::HttpTransport> t) {
  g_transport.store(std::move(t));
}

// ---- background videos ----

Result<util::ListOrNull<bik::AddonWithBik>> DetectBikAddons(App& app, std::string gamePath) {
  auto found = bik::ListAddonsWithBik(
      manager(app), gamePath, [&app](int current, int total, const std::string& name) {
        // Each progress callback becomes one "bgmod:detect-progress" event with the current count,
        // the total and the package name.
        app.emitEvent("bgmod:detect-progress", addons::LoadProgress{current, total, name});
      });
  if (!found) return std::unexpected(found.error());
  return util::ListOrNull<bik::AddonWithBik>{std::move(*found)};
}

Result<nlohmann::json> ParseBikFiles(App& app, std::string packagePath) {
  auto files = bik::ParseBikFiles(manager(app), packagePath);
  if (!files) return std::unexpected(files.error());
  return nlohmann::json(*files);
}

Result<> ExtractBikFiles(App&, std::string packagePath, std::string outDir,
                         std::vector<bik::BikMapping> mappings) {
  return bik::ExtractBikFiles(packagePath, outDir, mappings);
}

Result<> CopyBikFiles(App&, std::string targetDir, std::vector<bik::BikCopyMapping> mappings) {
  return bik::CopyBikFiles(targetDir, mappings);
}

Result<> BackupBikFiles(App& app, std::string sourceDir, std::vector<std::string> names,
                        std::string backupDir) {
  return bik::BackupBikFiles(sourceDir, names, backupDir, [&app](const bik::BackupProgress& p) {
    // The progress value is sent as it is, one "backup:progress" event per callback.
    app.emitEvent("backup:progress", p);
  });
}

Result<std::string> SelectModFile(App& app) { return app.openFile("选择模组文件", kModFilters); }

Result<nlohmann::json> SelectModFiles(App& app) {
  auto files = app.openFiles("选择模组文件", kModFilters);
  if (!files) return std::unexpected(files.error());
  return pathsOrNull(std::move(*files));
}

Result<nlohmann::json> SelectBikFiles(App& app) {
  auto files = app.openFiles("选择 BIK 背景文件", kBikFilters);
  if (!files) return std::unexpected(files.error());
  return pathsOrNull(std::move(*files));
}

Result<std::string> SelectBackupDir(App& app) {
  return app.openDirectory("选择备份保存目录（不建议选游戏目录，修复完整性时可能被删除）");
}

Result<> OpenBackupDir(App& app, std::string folder) {
  // An injected file manager on the app comes first, so tests can replace it; otherwise the system
  // one is used.
  auto opener = app.fileManager ? app.fileManager : desktop::system_file_manager();
  return bik::OpenBackupDir(*opener, folder);
}

// ---- application and launcher backgrounds ----

Result<nlohmann::json> PickBgImage(App& app) {
  auto picked = app.openFile(
      "选择背景", {{"所有支持的文件", "*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.gif;*.mp4;*.webm"},
                   {"图片文件", "*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.gif"},
                   {"视频文件", "*.mp4;*.webm"}});
  if (!picked) return std::unexpected(picked.error());
  // An empty path means no file was chosen, so nothing is stored and null is returned.
  if (picked->empty()) return nlohmann::json(nullptr);
  auto info = backgrounds::storeBgFile(backgrounds::bgDir(), *picked);
  if (!info) return std::unexpected(info.error());
  return nlohmann::json(*info);
}

nlohmann::json GetBgImage(App&) {
  auto info = backgrounds::findBgFile(backgrounds::bgDir());
  // No stored background gives null rather than an error.
  if (!info) return nullptr;
  return *info;
}

Result<> ClearBgImage(App&) {
  // Whatever removeBgFiles does is not checked, so clearing always reports success.
  backgrounds::removeBgFiles(backgrounds::bgDir());
  return {};
}

Result<std::string> SaveLauncherBackground(App& app, std::string source, std::string value) {
  // Fails before any dialog when no shell is running, because the folder picker needs one.
  if (!app.shell()) return fail(kNoApplication);
  // Validation runs before the folder dialog, so a bad source or value fails without prompting the
  // user.
  if (auto v = backgrounds::validateLauncherBgSource(source, value); !v)
    return std::unexpected(v.error());
  auto folder = app.openDirectory("选择保存目录");
  if (!folder) return std::unexpected(folder.error());
  // An empty folder means the choice was dismissed: nothing is loaded or downloaded and an empty
  // string is returned.
  if (folder->empty()) return std::string();
  // The source "custom" reuses the stored background from bgDir; any other source downloads value
  // through the current transport.
  auto image = source == "custom"
                   ? backgrounds::loadCustomLauncherBg(backgrounds::bgDir())
                   : backgrounds::downloadLauncherBgImage(*transport(), std::string(value));
  if (!image) return std::unexpected(image.error());
  // The path from writeLauncherBg is the answer; its errors pass through.
  return backgrounds::writeLauncherBg(*folder, *image, std::chrono::system_clock::now());
}

Result<std::string> ResolveLauncherBgURL(App&, std::string address) {
  return backgrounds::resolveLauncherBgURL(*transport(), address);
}

// ---- autoexec.cfg ----

Result<std::string> ReadLocalCfg(App&, std::string contentDir) {
  return cfgfile::ReadLocalCfg(contentDir);
}

Result<std::string> SaveCfgFile(App&, std::string text, std::string contentDir) {
  return cfgfile::SaveCfgFile(text, contentDir);
}

// ---- the /custom-bg/ route ----

void serveCustomBackground(const httplib::Request& req, httplib::Response& res) {
  // The server parsed any Range header into req.ranges and would cut the body again
  // after this handler; ranges are applied here (with the checks the library lacks), so
  // its copy is emptied. The request object itself is not const inside the server.
  const_cast<httplib::Request&>(req).ranges.clear();

  constexpr std::string_view kPrefix = "/custom-bg/";
  backgrounds::BgRequest r;
  // A path outside the prefix leaves r.rest empty, and serveBg decides what to answer.
  if (req.path.starts_with(kPrefix)) r.rest = req.path.substr(kPrefix.size());
  r.range = req.get_header_value("Range");
  r.ifRange = req.get_header_value("If-Range");
  r.ifNoneMatch = req.get_header_value("If-None-Match");
  r.ifModifiedSince = req.get_header_value("If-Modified-Since");
  // serveBg makes every decision about conditions and ranges; this handler only copies request
  // headers in and the answer out.
  backgrounds::BgAnswer a = backgrounds::serveBg(backgrounds::bgDir(), r);

  res.status = a.status;
  for (auto& [name, value] : a.headers) res.set_header(name, value);
  // With no file or a zero length the answer is a.body; a 304 sends no body.
  if (a.file.empty() || a.length == 0) {
    if (a.status == 304) return;
    res.set_content(a.body, a.contentType);
    return;
  }
  // O_CLOEXEC keeps the descriptor from being inherited by child processes.
  int fd = ::open(a.file.c_str(), O_RDONLY | O_CLOEXEC);
  // If the file is gone between serveBg and open, the prepared headers are dropped and a plain 404
  // replaces the answer.
  if (fd < 0) {
    res.status = 404;
    res.headers.clear();
    res.set_content("404 page not found", "text/plain; charset=utf-8");
    return;
  }
  // Every copy of the provider lambda shares the descriptor, which is closed when the last copy is
  // destroyed, after the response ends.
  auto shared = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  // base is where the answer starts in the file, while the library's offset counts from the start
  // of the body; e.g. for bytes=100- with offset 0 the read starts at file byte 100.
  uint64_t base = a.offset;
  res.set_content_provider(a.length, a.contentType,
                           [shared, base](size_t offset, size_t length, httplib::DataSink& sink) {
                             char buf[64 * 1024];
                             // Each call sends at most 64 KiB; the library calls again for the
                             // rest of the length.
                             size_t n = std::min(length, sizeof buf);
                             ssize_t got;
                             do {
                               got = ::pread(*shared, buf, n, static_cast<off_t>(base + offset));
                             } while (got < 0 && errno == EINTR);
                             if (got <= 0)
                               return false;  // the file shrank or vanished: end the answer
                             // A failed write to the sink returns false and stops the stream.
                             return sink.write(buf, static_cast<size_t>(got));
                           });
}

}  // namespace quivlet::app
