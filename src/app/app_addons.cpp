// Bound methods of the add-on area (see app_addons.h).
#include "app/app_addons.h"

#include "addon/addonlist/addonlist.h"
#include "addon/install/install.h"
#include "app/app.h"

namespace quivlet {

Result<void> RemoveAddonListEntries(App&, std::string gamePath, std::vector<std::string> names) {
  return removeAddonListEntries(gamePath, names);
}

Result<std::vector<std::string>> InstallZipToAddons(App&, std::string archivePath,
                                                    std::string gamePath) {
  auto r = installZipToAddons(archivePath, gamePath);
  if (!r.status) return std::unexpected(r.status.error());
  return r.names;
}

Result<std::string> InstallFileToAddons(App&, std::string sourcePath, std::string gamePath,
                                        std::vector<std::string> before) {
  return installFileToAddons(sourcePath, gamePath, before);
}

Result<FileFingerprint> HashFile(App&, std::string path) { return hashFile(path); }

Result<nlohmann::json> MatchWorkshopInstalls(App&, std::string gamePath,
                                             std::vector<WorkshopRecord> records) {
  auto m = matchWorkshopInstalls(gamePath, records);
  if (!m.status) return std::unexpected(m.status.error());
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [file, item] : m.files) out[file] = item;
  return out;
}

}  // namespace quivlet
