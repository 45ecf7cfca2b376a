// The scan: packages (phase 1), maps (phase 2), grouping into campaigns and the rules for
// required and missing content.
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "addon/mymaps/bsp.h"
#include "addon/mymaps/mission.h"
#include "addon/mymaps/mymaps.h"
#include "addon/mymaps/official.h"
#include "addon/mymaps/pool.h"
#include "addon/vpk/vpk.h"

namespace quivlet::mymaps {

namespace fs = std::filesystem;

namespace {

// Task limits handed to runBounded: up to 20 packages at a time in phase 1, 8 maps in phase 2.
constexpr size_t kPackageTasks = 20;
constexpr size_t kMapTasks = 8;
// Mission scripts are read only up to 1 MiB; a longer one is parsed from its first MiB.
constexpr uint32_t kScriptReadLimit = 1048576;

using pkgIndex = uint32_t;

struct pkgScan {
  std::vector<std::string> paths;  // every entry path (lower case)
  std::vector<missionScript> scripts;
  std::vector<std::string> warnings;
};

// owner is the first package, in name order, that holds this map path.
struct bspCandidate {
  std::string internal;  // "maps/....bsp", lower case
  pkgIndex owner = 0;
};

struct mapScan {
  refSet refs, embedded;
  std::vector<std::string> warnings;
};

// idxs grows in ascending candidate order; owner comes from the map that created the group.
struct depGroup {
  std::optional<size_t> ms;  // index into the script list
  pkgIndex owner = 0;
  std::vector<size_t> idxs;  // candidate indexes
};

// Backslashes are turned into slashes so Windows-style paths split too; a bare executable name
// gives ".".
fs::path exeFolder(const std::string& exePath) {
  std::string s = exePath;
  std::replace(s.begin(), s.end(), '\\', '/');
  fs::path dir = fs::path(s).parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// Example: "Foo.VPK" passes, while "vpk" (three characters) does not.
bool hasVPKExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return ext == ".vpk";
}

// A package that fails to open yields one warning and an empty scan. Mission paths are sorted so
// each package's scripts come out in the same order every run.
pkgScan scanPackage(const std::string& path, const std::string& name) {
  pkgScan out;
  auto reader = vpk::openVPKReader(path);
  if (!reader) {
    out.warnings.push_back(fmt::format("{}：解析失败（{}）", name, reader.error().message));
    return out;
  }
  std::vector<std::string> missions;
  for (const auto& [p, ref] : reader->entries)
    if (p.starts_with("missions/") && p.ends_with(".txt")) missions.emplace_back(p);
  std::sort(missions.begin(), missions.end());
  for (const std::string& p : missions) {
    auto text = reader->ReadRange(p, 0, kScriptReadLimit);
    if (!text) continue;
    if (auto ms = parseMissionScript(p, name, *text)) out.scripts.push_back(std::move(*ms));
  }
  out.paths.reserve(reader->entries.size());
  for (const auto& [p, ref] : reader->entries) out.paths.emplace_back(p);
  (void)reader->Close();
  return out;
}

// Whether hits out of entries reach 3 %, in exact integer arithmetic.
bool reachesThreePercent(int64_t part, int64_t whole) {
  // Multiplying instead of dividing keeps the test exact: 3 of 100 gives 300 >= 300 (true), 2 of
  // 67 gives 200 >= 201 (false). An empty whole is never reached.
  return whole > 0 && part * 100 >= whole * 3;
}

}  // namespace

Result<MyMapsResult> DetectMyMaps(const std::string& gameExePath, const progressFn& progress) {
  const auto started = std::chrono::steady_clock::now();
  if (gameExePath.empty()) return fail("游戏路径未设置，请先在启动页→菜单→本地路径中配置");

  MyMapsResult result;
  result.GamePath = gameExePath;
  const fs::path exeDir = exeFolder(gameExePath);
  const fs::path addonDir = exeDir / "left4dead2" / "addons";
  result.AddonDir = addonDir.string();

  // ---- the packages, sorted by file name ----
  std::vector<std::string> names;
  {
    std::error_code ec;
    // The non-throwing iterator turns a missing or unreadable addons folder into the error; an
    // entry whose type cannot be read counts as not a directory.
    fs::directory_iterator it(addonDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code dec;
      if (it->is_directory(dec)) continue;
      std::string name = it->path().filename().string();
      if (hasVPKExtension(name)) names.push_back(std::move(name));
    }
    if (ec)
      return fail(fmt::format("无法读取 addons 目录：{}（路径：{}）", ec.message(), result.AddonDir));
  }
  // Sorting makes package indexes follow file-name order, which the owner lists below rely on.
  std::sort(names.begin(), names.end());
  result.TotalVPKs = static_cast<int>(names.size());
  const int total = result.TotalVPKs;

  // ---- phase 1: directories and mission scripts ----
  std::vector<pkgScan> pkgs(names.size());
  // Each task writes only its own pkgs[i], so tasks share no result slot. The count passed to
  // progress is i + 1, the package's position, not the number finished so far.
  runBounded(names.size(), kPackageTasks, [&](size_t i) {
    try {
      pkgs[i] = scanPackage((addonDir / names[i]).string(), names[i]);
    } catch (const std::exception& e) {
      pkgs[i] = pkgScan{};
      pkgs[i].warnings.push_back(fmt::format("{}：解析异常（{}）", names[i], e.what()));
    }
    if (progress) {
      try {
        progress(static_cast<int>(i) + 1, total, names[i]);
      } catch (const std::exception&) {
        // a failed progress report never stops the scan
      }
    }
  });

  // Owners are recorded in package order, so the first owner of a path is the first
  // package in name order that holds it.
  std::vector<missionScript> scripts;
  std::vector<int64_t> entryCount(names.size(), 0);
  std::unordered_map<std::string, std::vector<pkgIndex>> owners;
  size_t allPaths = 0;
  for (const pkgScan& p : pkgs) allPaths += p.paths.size();
  owners.reserve(allPaths);
  for (size_t i = 0; i < pkgs.size(); ++i) {
    pkgScan& p = pkgs[i];
    result.Warnings.insert(result.Warnings.end(), p.warnings.begin(), p.warnings.end());
    for (missionScript& ms : p.scripts) scripts.push_back(std::move(ms));
    entryCount[i] = static_cast<int64_t>(p.paths.size());
    // Path strings are moved into the owner table and each slot is reset, so the scan data is not
    // held twice.
    for (std::string& path : p.paths) owners[std::move(path)].push_back(static_cast<pkgIndex>(i));
    p = pkgScan{};
  }

  officialPaths official = collectOfficialPaths(exeDir);
  result.Warnings.insert(result.Warnings.end(), official.warnings.begin(), official.warnings.end());
  result.OfficialPaths = static_cast<int>(official.paths.size());

  // ---- phase 2: the maps ----
  std::vector<bspCandidate> candidates;
  // The owner table's order is unspecified, so candidates are sorted by path to keep map and group
  // order stable.
  for (const auto& [path, who] : owners)
    if (path.starts_with("maps/") && path.ends_with(".bsp")) candidates.push_back({path, who.front()});
  std::sort(candidates.begin(), candidates.end(),
            [](const bspCandidate& a, const bspCandidate& b) { return a.internal < b.internal; });

  std::vector<mapScan> maps(candidates.size());
  runBounded(candidates.size(), kMapTasks, [&](size_t m) {
    const bspCandidate& c = candidates[m];
    try {
      // Only the first owner's copy is read, even when several packages hold the same map path.
      auto refs = extractMapRefs((addonDir / names[c.owner]).string(), c.internal);
      if (!refs) {
        maps[m].warnings.push_back(fmt::format("{}：{}", c.internal, refs.error().message));
        return;
      }
      maps[m].refs = std::move(refs->refs);
      maps[m].embedded = std::move(refs->embedded);
      maps[m].warnings = std::move(refs->warnings);
    } catch (const std::exception& e) {
      maps[m] = mapScan{};
      maps[m].warnings.push_back(fmt::format("{}：解析异常（{}）", c.internal, e.what()));
    }
  });
  for (const mapScan& m : maps)
    result.Warnings.insert(result.Warnings.end(), m.warnings.begin(), m.warnings.end());

  // ---- grouping ----
  std::unordered_map<std::string, std::vector<size_t>> scriptsByMap;
  // Per package: how many scripts it has and the index of the last, used when a map names no
  // script.
  std::unordered_map<std::string, std::pair<int, size_t>> scriptsByPkg;  // count, last
  for (size_t s = 0; s < scripts.size(); ++s) {
    for (const std::string& map : scripts[s].Maps) scriptsByMap[map].push_back(s);
    auto& [count, last] = scriptsByPkg[scripts[s].Pkg];
    ++count;
    last = s;
  }

  std::vector<depGroup> groups;
  std::unordered_map<std::string, size_t> groupByKey;
  // Groups are keyed by script path or package; the first join creates the group. A script listing
  // a map twice, or two packages' scripts with the same path, would add the same map twice in a
  // row, which the back() check prevents.
  auto join = [&](const std::string& key, std::optional<size_t> ms, size_t m) {
    auto [it, created] = groupByKey.try_emplace(key, groups.size());
    if (created) groups.push_back(depGroup{ms, candidates[m].owner, {}});
    std::vector<size_t>& idxs = groups[it->second].idxs;
    if (idxs.empty() || idxs.back() != m) idxs.push_back(m);
  };
  for (size_t m = 0; m < candidates.size(); ++m) {
    const std::string& path = candidates[m].internal;
    // Strips "maps/" and ".bsp": "maps/c1m1_hotel.bsp" gives "c1m1_hotel".
    const std::string mapName = path.substr(5, path.size() - 5 - 4);
    const std::string& ownerName = names[candidates[m].owner];
    std::vector<size_t> listing;
    if (auto it = scriptsByMap.find(mapName); it != scriptsByMap.end()) listing = it->second;
    // A map no script names joins its package's script only when that package has exactly one;
    // otherwise it forms a group keyed by the package. A map named by several scripts joins each
    // of their groups.
    if (listing.empty()) {
      if (auto it = scriptsByPkg.find(ownerName); it != scriptsByPkg.end() && it->second.first == 1)
        listing.push_back(it->second.second);
    }
    for (size_t s : listing) join("mission:" + scripts[s].Path, s, m);
    if (listing.empty()) join("pkg:" + ownerName, std::nullopt, m);
  }

  // ---- one item per group ----
  std::vector<MyCampaignItem> items;
  items.reserve(groups.size());
  for (const depGroup& g : groups) {
    MyCampaignItem& item = items.emplace_back();
    if (g.ms) {
      const missionScript& ms = scripts[*g.ms];
      item.Identifier = ms.Name;
      item.DisplayTitle = ms.DisplayTitle;
      item.ScriptPath = ms.Path;
      item.ScriptPkg = ms.Pkg;
    } else {
      const std::string& owner = names[g.owner];
      // The ".vpk" test is case-sensitive, so "X.VPK" keeps its full name as title.
      item.DisplayTitle = owner.ends_with(".vpk") ? owner.substr(0, owner.size() - 4) : owner;
      item.ScriptPkg = owner;
    }

    std::set<pkgIndex> ownerSet;
    refSet refs, embedded;
    for (size_t m : g.idxs) {
      const std::string& path = candidates[m].internal;
      item.Chapters.push_back(path.substr(5, path.size() - 5 - 4));
      ownerSet.insert(candidates[m].owner);
      refs.insert(maps[m].refs.begin(), maps[m].refs.end());
      embedded.insert(maps[m].embedded.begin(), maps[m].embedded.end());
    }
    std::sort(item.Chapters.begin(), item.Chapters.end());
    for (pkgIndex p : ownerSet) item.OwnerVPKs.push_back(names[p]);
    std::sort(item.OwnerVPKs.begin(), item.OwnerVPKs.end());
    // binary_search works because Chapters was sorted just above; script maps not found become
    // MissingMaps.
    if (g.ms) {
      for (const std::string& map : scripts[*g.ms].Maps)
        if (!std::binary_search(item.Chapters.begin(), item.Chapters.end(), map))
          item.MissingMaps.push_back(map);
    }

    // Hits: how many of the group's references each package holds, official or not.
    std::unordered_map<pkgIndex, int64_t> hits;
    std::set<pkgIndex> providers;
    // Hits count every holder of every reference, official or embedded ones included. Only other
    // references are required; one no package holds is missing, and every holder of the rest
    // becomes a provider.
    for (const std::string& ref : refs) {
      auto who = owners.find(ref);
      if (who != owners.end())
        for (pkgIndex p : who->second) ++hits[p];
      if (official.paths.contains(ref) || embedded.contains(ref)) continue;
      ++item.RequiredRefs;
      if (who == owners.end()) {
        ++item.MissingRefs;
        continue;
      }
      providers.insert(who->second.begin(), who->second.end());
    }

    // Owners are always required. Another provider is required when its hits reach 3 % of its
    // entries: with 1000 entries, 30 hits qualify and 25 only count as optional.
    std::set<pkgIndex> required = ownerSet;
    for (pkgIndex p : providers) {
      if (required.contains(p)) continue;
      auto h = hits.find(p);
      if (h != hits.end() && reachesThreePercent(h->second, entryCount[p])) required.insert(p);
      else ++item.OptionalCnt;
    }
    for (pkgIndex p : required) item.RequiredVPKs.push_back(names[p]);
    std::sort(item.RequiredVPKs.begin(), item.RequiredVPKs.end());

    item.RefCount = static_cast<int>(refs.size());
    item.MissingRate = item.RequiredRefs > 0
                           ? static_cast<double>(item.MissingRefs) / item.RequiredRefs
                           : 0.0;
    // Needs at least 5 missing references that are also 3 % of the required ones: 5 of 100 counts,
    // 6 of 200 counts, 5 of 200 does not.
    item.Missing = item.RequiredRefs >= 1 && item.MissingRefs >= 5 &&
                   reachesThreePercent(item.MissingRefs, item.RequiredRefs);
  }
  // The sort is stable, so items with equal identifiers keep group creation order.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return a.Identifier < b.Identifier;
  });

  // Official campaigns come first, then the detected items in sorted order.
  result.Campaigns = collectOfficialCampaigns(exeDir);
  for (MyCampaignItem& item : items) result.Campaigns.push_back(std::move(item));
  result.CampaignCount = static_cast<int>(result.Campaigns.size());
  result.ElapsedMS = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count();
  return result;
}

}  // namespace quivlet::mymaps
