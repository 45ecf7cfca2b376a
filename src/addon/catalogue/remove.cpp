// Deleting packages with their pictures, and showing them in the file manager.
#include <sys/stat.h>

#include <set>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"
#include "addon/catalogue/catalogue.h"
#include "addon/catalogue/names.h"
#include "addon/install/install.h"
#include "util/log.h"

namespace quivlet::addons {

namespace fs = std::filesystem;
using addonlist::detail::lowerName;

// Deletes each name that resolves inside the add-on folder and isn't a directory, and returns the
// names actually removed in input order. Names that don't resolve or fail to delete are skipped,
// and failures are logged.
Result<std::vector<std::string>> Manager::DeleteFiles(std::string_view gamePath,
                                                      const std::vector<std::string>& names) {
  if (gamePath.empty()) return fail("游戏路径未设置");
  auto dir = install::addonsDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    auto path = resolveAddonPath(*dir, name);
    if (!path) continue;
    std::error_code ec;
    // symlink_status doesn't follow links, so a link to a folder is removed as a link while a real
    // folder is left alone.
    if (fs::is_directory(fs::symlink_status(*path, ec))) continue;
    fs::remove(*path, ec);  // a missing file counts as removed
    if (ec) {
      util::logf("[addons] cannot delete {}: {}", path->string(), ec.message());
      continue;
    }
    removed.push_back(name);
    // Only top-level names have pictures beside them in the add-on folder, and
    // removeCompanionImages leaves at most one of them.
    if (name.find_first_of("/\\") == std::string::npos) removeCompanionImages(*dir, name);
  }
  return removed;
}

// After DeleteFiles, deletes every picture whose base matches a removed name, unless a package
// with that base is still in the folder. For example, removing "map.vpk" while "map (2).vpk"
// remains keeps both "map.jpg" and "map (2).jpg".
Result<std::vector<std::string>> Manager::DeleteFilesAndImages(
    std::string_view gamePath, const std::vector<std::string>& names) {
  auto removed = DeleteFiles(gamePath, names);
  if (!removed || removed->empty()) return removed;
  // DeleteFiles has already resolved this folder for the same gamePath.
  auto dir = install::addonsDir(gamePath);
  bool ok = false;
  std::vector<DirItem> items = listDir(*dir, ok);
  if (!ok) return removed;

  std::set<std::string> gone, kept;
  // Pictures lie beside top-level packages: a name with a folder part matches none.
  for (const std::string& n : *removed) gone.insert(lowerName(companionImageBase(stemOf(n))));
  // kept collects the bases still owned by a remaining package-like file (".vpk" or no extension).
  for (const DirItem& item : items) {
    if (item.isDir) continue;
    std::string ext = lowerName(extOf(item.name));
    if (!ext.empty() && ext != ".vpk") continue;
    std::string base = lowerName(companionImageBase(stemOf(item.name)));
    if (gone.count(base)) kept.insert(base);
  }
  for (const DirItem& item : items) {
    if (item.isDir || !addonlist::isAddonImageName(item.name)) continue;
    std::string base = lowerName(companionImageBase(stemOf(item.name)));
    if (!gone.count(base) || kept.count(base)) continue;
    std::error_code ec;
    fs::remove(*dir / item.name, ec);
  }
  return removed;
}

Result<> Manager::OpenFolder(std::string_view gamePath) {
  if (gamePath.empty()) return fail("游戏路径未设置");
  auto dir = install::addonsDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // Creates the folder first so there is something to show; a failure here is left to showFolder.
  fs::create_directories(*dir, ec);
  return opener_->showFolder(dir->string());
}

Result<> Manager::OpenAddonFile(std::string_view gamePath, std::string_view name) {
  if (gamePath.empty()) return fail("游戏路径未设置");
  if (name.empty()) return fail("模组名称不能为空");
  auto dir = install::addonsDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  // The name comes from the list file: it must stay inside the add-on folder.
  auto path = resolveAddonPath(*dir, name);
  // shown falls back to the plain join, so the error names the file even when the name was
  // refused.
  std::string shown = path ? path->string() : (*dir / std::string(name)).string();
  struct stat st {};
  if (!path || ::stat(path->c_str(), &st) != 0) return fail("模组文件不存在: " + shown);
  return opener_->showItem(path->string());
}

}  // namespace quivlet::addons
