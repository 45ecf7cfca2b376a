// Bound methods of the add-on area: the catalogue, addonlist.txt, installing, fingerprints.
//
// clang-format off
//   GetAddonList(gamePath)                  → [Entry {"name","title","image","enabled"}]
//                                             (null when empty)
//   GetAddonListWithProgress(gamePath)      → the same; emits "addon:load-progress"
//                                             {"current","total","name"} once per package
//   SaveAddonList(gamePath, [Entry])        → null; rewrites addonlist.txt whole, in GBK
//   GetAddonConflicts(gamePath, [name])     → {name: [{"name","files"}]} (null for no input)
//   RemoveAddonListEntries(gamePath, [name])→ null
//   DeleteAddonFiles(gamePath, [name])      → [removed name] (null when none)
//   DeleteAddonFilesAndImages(gamePath, [name]) → the same, with the pictures only they used
//   OpenAddonFolder(gamePath)               → null; the file manager shows the add-on folder
//   OpenAddonFile(gamePath, name)           → null; the file manager shows the package selected
//   InstallZipToAddons(archive, gamePath)   → [installed name] in archive order
//   InstallFileToAddons(file, gamePath, [before]) → the installed name
//   HashFile(path)                          → {"hash","size"}
//   MatchWorkshopInstalls(gamePath, [{"item_id","content_hash","size_bytes"}]) → {file: item}
// clang-format on
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "addon/catalogue/catalogue.h"
#include "addon/fingerprint/fingerprint.h"
#include "util/error.h"

namespace quivlet::app {

class App;

Result<addons::EntryList> GetAddonList(App& app, std::string gamePath);
Result<addons::EntryList> GetAddonListWithProgress(App& app, std::string gamePath);
Result<void> SaveAddonList(App& app, std::string gamePath, std::vector<addons::Entry> rows);
Result<nlohmann::json> GetAddonConflicts(App& app, std::string gamePath,
                                         std::vector<std::string> names);
Result<nlohmann::json> DeleteAddonFiles(App& app, std::string gamePath,
                                        std::vector<std::string> names);
Result<nlohmann::json> DeleteAddonFilesAndImages(App& app, std::string gamePath,
                                                 std::vector<std::string> names);
Result<void> OpenAddonFolder(App& app, std::string gamePath);
Result<void> OpenAddonFile(App& app, std::string gamePath, std::string name);
Result<void> RemoveAddonListEntries(App& app, std::string gamePath, std::vector<std::string> names);
Result<std::vector<std::string>> InstallZipToAddons(App& app, std::string archivePath,
                                                    std::string gamePath);
Result<std::string> InstallFileToAddons(App& app, std::string sourcePath, std::string gamePath,
                                        std::vector<std::string> before);
Result<fingerprint::FileFingerprint> HashFile(App& app, std::string path);
Result<nlohmann::json> MatchWorkshopInstalls(App& app, std::string gamePath,
                                             std::vector<fingerprint::WorkshopRecord> records);

}  // namespace quivlet::app
