// Bound methods of the menu background videos, the application and launcher backgrounds,
// and the game's autoexec.cfg.
//
// Background videos (events: "bgmod:detect-progress" {"current","total","name"} once per
// examined package, "backup:progress" {"current","total","name"} once per backed-up file):
// clang-format off
//   DetectBikAddons(gamePath)                → [{"name","path","title","image","biks"}] | null
//   ParseBikFiles(pkg)                       → [{"name"}]
//   ExtractBikFiles(pkg, outDir, [{"source","target"}])      → null
//   CopyBikFiles(targetDir, [{"source","target"}])           → null
//   BackupBikFiles(sourceDir, [names], backupDir)            → null
//   SelectModFile() → path | ""     SelectModFiles() → [paths] | null
//   SelectBikFiles() → [paths] | null   SelectBackupDir() → folder | ""
//   OpenBackupDir(folder)                    → null
//
// Application and launcher backgrounds:
//   PickBgImage()   → {"type","filename"} | null (cancelled)
//   GetBgImage()    → {"type","filename"} | null
//   ClearBgImage()  → null
//   SaveLauncherBackground(source, value) → saved path | "" (folder choice cancelled)
//   ResolveLauncherBgURL(address)         → final address
//
// autoexec.cfg (the argument is the content folder, game folder + "/left4dead2"):
//   ReadLocalCfg(contentDir)        → text
//   SaveCfgFile(text, contentDir)   → success message
// clang-format on
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "addon/bik/bik.h"
#include "util/error.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quivlet::net {
class HttpTransport;
}  // namespace quivlet::net

namespace quivlet::app {

class App;

Result<util::ListOrNull<bik::AddonWithBik>> DetectBikAddons(App& app, std::string gamePath);
Result<nlohmann::json> ParseBikFiles(App& app, std::string packagePath);
Result<> ExtractBikFiles(App& app, std::string packagePath, std::string outDir,
                         std::vector<bik::BikMapping> mappings);
Result<> CopyBikFiles(App& app, std::string targetDir, std::vector<bik::BikCopyMapping> mappings);
Result<> BackupBikFiles(App& app, std::string sourceDir, std::vector<std::string> names,
                        std::string backupDir);
Result<std::string> SelectModFile(App& app);
Result<nlohmann::json> SelectModFiles(App& app);
Result<nlohmann::json> SelectBikFiles(App& app);
Result<std::string> SelectBackupDir(App& app);
Result<> OpenBackupDir(App& app, std::string folder);

Result<nlohmann::json> PickBgImage(App& app);
nlohmann::json GetBgImage(App& app);
Result<> ClearBgImage(App& app);
Result<std::string> SaveLauncherBackground(App& app, std::string source, std::string value);
Result<std::string> ResolveLauncherBgURL(App& app, std::string address);

Result<std::string> ReadLocalCfg(App& app, std::string contentDir);
Result<std::string> SaveCfgFile(App& app, std::string text, std::string contentDir);

// The transport the launcher background methods use; null (the default) is the process's
// real transport. Tests point it at a fake or a loopback server.
void setBackgroundTransport(std::shared_ptr<net::HttpTransport> transport);

// The loopback server's "/custom-bg/" hook: serves the stored background from ~/.quivlet.
void serveCustomBackground(const httplib::Request& req, httplib::Response& res);

}  // namespace quivlet::app
