/*
 * Gathers the game's own content. collectOfficialPaths puts every path listed by the "_dir.vpk"
 * indexes under the game root, plus the loose files of fixed content folders, into one lower-case
 * set; packages that fail to parse become warnings rather than errors. collectOfficialMaps lists
 * the stems of the .bsp files in the official map folders. collectOfficialCampaigns reads the
 * campaign mission scripts from the left4dead2 and update pak01_dir.vpk. It splits each script's
 * maps into present chapters and missing maps against that map set. Folders are walked in sorted
 * name order, so results and warnings come out in the same order on each run.
 */
#include "addon/mymaps/official.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "addon/mymaps/mission.h"
#include "addon/vpk/vpk.h"

namespace quivlet::mymaps {

namespace fs = std::filesystem;

namespace {

// Only the first 1 MiB of each script is read, so Map lines after that are not seen.
constexpr uint32_t kScriptReadLimit = 1048576;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}

bool isDir(const fs::path& p) {
  // The error_code overload makes an unreadable path count as "not a folder" instead of throwing.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The entries of a folder, sorted by name; nothing when it cannot be listed.
std::vector<fs::directory_entry> listSorted(const fs::path& dir) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // A listing error stops the walk but keeps the entries read so far; the sort uses byte order of
  // the file names.
  for (; !ec && it != end; it.increment(ec)) out.push_back(*it);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return out;
}

bool entryIsDir(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec);
}

void addPackagePaths(const fs::path& dir, officialPaths& out) {
  for (const auto& e : listSorted(dir)) {
    if (entryIsDir(e)) continue;
    const std::string name = e.path().filename().string();
    // The suffix test ignores case, so "Pak01_Dir.VPK" counts.
    if (!lower(name).ends_with("_dir.vpk")) continue;
    auto index = vpk::parseVPKEntries(e.path().string());
    if (!index) {
      // One broken package only adds a warning; the remaining packages are still read.
      out.warnings.push_back(fmt::format("官方包 {} 解析失败：{}", name, index.error().message));
      continue;
    }
    // The set merges paths that several packages list.
    for (const auto& [path, ref] : index->entries) out.paths.emplace(path);
  }
}

void addLooseFiles(const fs::path& content, const std::string& folder, officialPaths& out) {
  const fs::path base = content / folder;
  if (!isDir(base)) return;
  std::error_code ec;
  fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (it->is_directory(fec)) continue;
    // Example: content/materials/Foo/Bar.vmt becomes "materials/foo/bar.vmt", with "/" separators
    // whatever the platform.
    std::string rel = it->path().lexically_relative(base).generic_string();
    if (rel.empty() || rel == ".") continue;
    out.paths.insert(lower(folder + "/" + rel));
  }
}

}  // namespace

fs::path officialGameRoot(const fs::path& exeDir) {
  const fs::path parent = exeDir.parent_path();
  // The parent != exeDir test stops a filesystem root, whose parent is itself, from being taken as
  // the game root.
  if (!parent.empty() && parent != exeDir && isDir(parent / "left4dead2")) return parent;
  return exeDir;
}

officialPaths collectOfficialPaths(const fs::path& exeDir) {
  officialPaths out;
  const fs::path root = officialGameRoot(exeDir);
  // When the root is itself a folder named addons, its own packages are skipped.
  if (lower(root.filename().string()) != "addons") addPackagePaths(root, out);
  for (const auto& e : listSorted(root)) {
    // Add-on packages must not count as official content, so the addons folder is skipped.
    if (!entryIsDir(e) || lower(e.path().filename().string()) == "addons") continue;
    addPackagePaths(e.path(), out);
  }

  // Loose files come from root/left4dead2, or from the executable's folder when that folder is
  // missing.
  const fs::path content = isDir(root / "left4dead2") ? root / "left4dead2" : exeDir;
  for (const char* folder : {"sound", "scenes", "materials", "models", "scripts", "particles",
                             "resource", "expressions", "media", "maps", "cfg"})
    addLooseFiles(content, folder, out);
  return out;
}

std::unordered_set<std::string> collectOfficialMaps(const fs::path& gameDir) {
  std::unordered_set<std::string> maps;
  for (const char* folder :
       {"left4dead2", "left4dead2_dlc1", "left4dead2_dlc2", "left4dead2_dlc3", "update"}) {
    // A missing maps folder simply lists nothing.
    for (const auto& e : listSorted(gameDir / folder / "maps")) {
      if (entryIsDir(e)) continue;
      if (lower(e.path().extension().string()) != ".bsp") continue;
      maps.insert(lower(e.path().stem().string()));
    }
  }
  return maps;
}

std::vector<MyCampaignItem> collectOfficialCampaigns(const fs::path& gameDir) {
  const auto officialMaps = collectOfficialMaps(gameDir);
  std::vector<missionScript> scripts;
  std::unordered_map<std::string, size_t> byPath;
  for (const char* folder : {"left4dead2", "update"}) {
    auto reader = vpk::openVPKReader((gameDir / folder / "pak01_dir.vpk").string());
    // A package that cannot be opened is skipped without a warning.
    if (!reader) continue;
    std::vector<std::pair<int64_t, std::string>> paths;
    for (const auto& [path, ref] : reader->entries)
      if (path.starts_with("missions/campaign") && path.ends_with(".txt"))
        paths.emplace_back(campaignIndexOf(path), path);
    // Pairs sort by number first, then by path, so names that give kNotANumber still keep a fixed
    // order among themselves.
    std::sort(paths.begin(), paths.end());
    for (const auto& [number, path] : paths) {
      auto text = reader->ReadRange(path, 0, kScriptReadLimit);
      if (!text) continue;
      auto ms = parseMissionScript(path, folder, *text);
      if (!ms) continue;
      // A script that update ships at the same path replaces left4dead2's in the same slot, so its
      // position in the order is kept.
      if (auto it = byPath.find(path); it != byPath.end()) {
        scripts[it->second] = std::move(*ms);
      } else {
        byPath.emplace(path, scripts.size());
        scripts.push_back(std::move(*ms));
      }
    }
    (void)reader->Close();
  }

  std::vector<MyCampaignItem> items;
  items.reserve(scripts.size());
  for (missionScript& ms : scripts) {
    MyCampaignItem& item = items.emplace_back();
    item.Official = true;
    item.Identifier = std::move(ms.Name);
    item.DisplayTitle = std::move(ms.DisplayTitle);
    item.ScriptPath = std::move(ms.Path);
    item.ScriptPkg = std::move(ms.Pkg);
    for (std::string& map : ms.Maps)
      (officialMaps.contains(map) ? item.Chapters : item.MissingMaps).push_back(std::move(map));
    std::sort(item.Chapters.begin(), item.Chapters.end());
  }
  return items;
}

}  // namespace quivlet::mymaps
