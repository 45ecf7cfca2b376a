// Bound methods of the add-on area (see app_addons.h).
#include "app/app_addons.h"

#include "addon/addonlist/addonlist.h"
#include "addon/catalogue/catalogue.h"
#include "addon/install/install.h"
#include "app/app.h"

namespace quivlet::app {

namespace {

// Creates the managers on first use, so any bound method below works before initManagers has been
// called elsewhere; after that the same addonManager is reused.
addons::Manager& manager(App& app) {
  if (!app.addonManager) app.initManagers();
  return *app.addonManager;
}

// Sends JSON null instead of an empty array, so the interface sees null when nothing was removed;
// e.g. {} gives null and {"a.vpk"} gives ["a.vpk"].
nlohmann::json namesJSON(const std::vector<std::string>& names) {
  return names.empty() ? nlohmann::json(nullptr) : nlohmann::json(names);
}

}  // namespace

Result<addons::EntryList> GetAddonList(App& app, std::string gamePath) {
  auto rows = manager(app).GetList(gamePath);
  // A manager error is passed on unchanged; only success is wrapped in an EntryList.
  if (!rows) return std::unexpected(rows.error());
  return addons::EntryList{std::move(*rows)};
}

Result<addons::EntryList> GetAddonListWithProgress(App& app, std::string gamePath) {
  auto rows = manager(app).GetListWithProgress(
      gamePath, [&app](int current, int total, const std::string& name) {
        app.emitEvent("addon:load-progress", addons::LoadProgress{current, total, name});
      });
  if (!rows) return std::unexpected(rows.error());
  return addons::EntryList{std::move(*rows)};
}

Result<void> SaveAddonList(App& app, std::string gamePath, std::vector<addons::Entry> rows) {
  return manager(app).SaveList(gamePath, rows);
}

Result<nlohmann::json> GetAddonConflicts(App& app, std::string gamePath,
                                         std::vector<std::string> names) {
  // An empty game path or an empty name list returns null at once, without creating the manager or
  // asking it anything.
  if (gamePath.empty() || names.empty()) return nlohmann::json(nullptr);
  return nlohmann::json(manager(app).GetConflicts(gamePath, names));
}

Result<nlohmann::json> DeleteAddonFiles(App& app, std::string gamePath,
                                        std::vector<std::string> names) {
  // The manager's list of removed names becomes an array, or null when it removed none.
  auto r = manager(app).DeleteFiles(gamePath, names);
  if (!r) return std::unexpected(r.error());
  return namesJSON(*r);
}

Result<nlohmann::json> DeleteAddonFilesAndImages(App& app, std::string gamePath,
                                                 std::vector<std::string> names) {
  auto r = manager(app).DeleteFilesAndImages(gamePath, names);
  if (!r) return std::unexpected(r.error());
  return namesJSON(*r);
}

Result<void> OpenAddonFolder(App& app, std::string gamePath) {
  return manager(app).OpenFolder(gamePath);
}

Result<void> OpenAddonFile(App& app, std::string gamePath, std::string name) {
  return manager(app).OpenAddonFile(gamePath, name);
}

// Calls the addonlist module directly, so this method never creates the managers.
Result<void> RemoveAddonListEntries(App&, std::string gamePath, std::vector<std::string> names) {
  return addonlist::removeAddonListEntries(gamePath, names);
}

Result<std::vector<std::string>> InstallZipToAddons(App&, std::string archivePath,
                                                    std::string gamePath) {
  auto r = install::installZipToAddons(archivePath, gamePath);
  // The install result carries its status and its names separately; the names are returned only
  // when the status holds no error.
  if (!r.status) return std::unexpected(r.status.error());
  return r.names;
}

Result<std::string> InstallFileToAddons(App&, std::string sourcePath, std::string gamePath,
                                        std::vector<std::string> before) {
  return install::installFileToAddons(sourcePath, gamePath, before);
}

Result<fingerprint::FileFingerprint> HashFile(App&, std::string path) { return fingerprint::hashFile(path); }

Result<nlohmann::json> MatchWorkshopInstalls(App&, std::string gamePath,
                                             std::vector<fingerprint::WorkshopRecord> records) {
  auto m = fingerprint::matchWorkshopInstalls(gamePath, records);
  if (!m.status) return std::unexpected(m.status.error());
  // Starts from an empty object, so no matches gives {} rather than null; each matched file name
  // maps to its workshop item, and a repeated file name keeps the later item.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [file, item] : m.files) out[file] = item;
  return out;
}

}  // namespace quivlet::app
