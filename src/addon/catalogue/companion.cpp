// Companion pictures beside packages, safe add-on paths and the picture clean-up.
#include <algorithm>
#include <set>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"
#include "addon/catalogue/catalogue.h"
#include "addon/catalogue/names.h"
#include "util/files.h"

namespace quivlet::addons {

namespace fs = std::filesystem;
using addonlist::detail::lowerName;

// Removes a trailing "(digits)" copy marker, so "map (2)" gives "map " and "map(2)" gives "map". A
// name that is only the marker, such as "(2)", and an empty "()" or a non-digit one like "(v2)"
// come back unchanged.
std::string stripCopySuffix(std::string_view name) {
  if (name.empty() || name.back() != ')') return std::string(name);
  size_t open = name.rfind('(');
  if (open == std::string_view::npos || open == 0) return std::string(name);
  // These are the characters between the parentheses: size - open - 2 drops both "(" and the
  // closing ")".
  std::string_view digits = name.substr(open + 1, name.size() - open - 2);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(name);
  return std::string(name.substr(0, open));
}

// Gives the name that groups a picture with its copies. Spaces left before a stripped marker are
// trimmed, so "map (2)" and "map(2)" both give "map", while a name without a marker keeps its own
// trailing spaces.
std::string companionImageBase(std::string_view name) {
  std::string s = stripCopySuffix(name);
  // An unchanged size means no marker was stripped.
  if (s.size() == name.size()) return s;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Only a dot after the last separator counts, so "dir.x/file" gives "". ".hidden" is returned
// whole, which leaves it an empty stem.
std::string extOf(std::string_view name) {
  size_t sep = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  return std::string(name.substr(dot));
}

std::string stemOf(std::string_view fileName) {
  return std::string(fileName.substr(0, fileName.size() - extOf(fileName).size()));
}

// An error while stepping ends the listing early with ok still true, and an entry whose type
// cannot be read counts as a file.
std::vector<DirItem> listDir(const fs::path& dir, bool& ok) {
  std::vector<DirItem> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  ok = !ec;
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    out.push_back({it->path().filename().string(), it->is_directory(e2)});
  }
  // Sorting makes candidate order in the picture index, and the picture kept by
  // removeCompanionImages, depend only on names.
  std::sort(out.begin(), out.end(),
            [](const DirItem& a, const DirItem& b) { return a.name < b.name; });
  return out;
}

namespace {

// A package is a name ending in ".vpk" in any case after lowerName, or one with no extension at
// all.
bool packageLike(const fs::path& p) {
  std::string ext = lowerName(extOf(p.filename().string()));
  return ext.empty() || ext == ".vpk";
}

}  // namespace

// Lists each package's folder once and indexes its .jpg and .png files under three lowered keys:
// exact stem, plain base for files without a copy marker, and copies base. For example, "map.jpg"
// goes to exact["map"] and plain["map"], and "map (2).png" goes to exact["map (2)"] and
// copies["map"]. A folder that can't be listed still gets an empty index, so it is not tried
// again.
companionImageIndexes buildCompanionImageIndexes(const std::vector<fs::path>& paths) {
  companionImageIndexes out;
  for (const fs::path& p : paths) {
    if (p.empty() || !packageLike(p)) continue;
    std::string folder = p.parent_path().string();
    if (out.count(folder)) continue;
    companionImageIndex& idx = out[folder];
    bool ok = false;
    for (const DirItem& item : listDir(p.parent_path(), ok)) {
      if (item.isDir) continue;
      std::string ext = lowerName(extOf(item.name));
      if (ext != ".jpg" && ext != ".png") continue;
      std::string stem = stemOf(item.name);
      std::string base = companionImageBase(stem);
      std::string full = (p.parent_path() / item.name).string();
      idx.exact[lowerName(stem)].push_back(full);
      (base == stem ? idx.plain : idx.copies)[lowerName(base)].push_back(full);
    }
  }
  return out;
}

// Tries the exact stem, then the plain base, then copies, and returns the first readable non-empty
// picture as a data URL. Within one key, files come in listDir's sorted order. For "map (2).vpk"
// the order is "map (2).*", then "map.*", then other "map (n).*". Returns "" when nothing matches
// or the path isn't package-like.
std::string companionImageIndex::read(const fs::path& packagePath) const {
  if (!packageLike(packagePath)) return "";
  std::string stem = stemOf(packagePath.filename().string());
  std::string base = lowerName(companionImageBase(stem));
  std::set<std::string> tried;
  for (auto [map, key] :
       {std::pair{&exact, lowerName(stem)}, std::pair{&plain, base}, std::pair{&copies, base}}) {
    auto it = map->find(key);
    if (it == map->end()) continue;
    for (const std::string& candidate : it->second) {
      // A file without a marker sits under both exact and plain, and tried stops it being read
      // twice.
      if (!tried.insert(candidate).second) continue;
      auto bytes = util::read_file(candidate);
      // An unreadable or empty file falls through to the next candidate.
      if (!bytes || bytes->empty()) continue;
      bool png = lowerName(extOf(candidate)) == ".png";
      return dataURL(png ? "image/png" : "image/jpeg", *bytes);
    }
  }
  return "";
}

// Indexes are keyed by the parent_path string, the same form buildCompanionImageIndexes stores.
std::string companionImageFor(const companionImageIndexes& indexes, const fs::path& packagePath) {
  auto it = indexes.find(packagePath.parent_path().string());
  return it == indexes.end() ? "" : it->second.read(packagePath);
}

// Joins a list name under addonsDir only when, judged lexically without touching the disk, it
// stays inside that folder. Empty, rooted and drive-letter names are refused, and so is
// "a/../../x.vpk", which normalises to "../x.vpk". Backslashes count as separators, so
// "workshop\x.vpk" gives addonsDir/workshop/x.vpk.
std::optional<fs::path> resolveAddonPath(const fs::path& addonsDir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string n(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n.front() == '/') return std::nullopt;
  if (n.size() >= 2 && n[1] == ':') return std::nullopt;  // a drive: C:x.vpk, C:/x.vpk
  fs::path clean = fs::path(n).lexically_normal();
  std::string c = clean.string();
  while (c.size() > 1 && c.back() == '/') c.pop_back();
  if (c.empty() || c == "." || c == "..") return std::nullopt;
  fs::path joined = addonsDir / c;
  fs::path rel = joined.lexically_relative(addonsDir);
  std::string r = rel.string();
  // This second check runs on the joined result, where any path that climbs out starts with "..".
  if (r.empty() || r == ".." || r.starts_with("../")) return std::nullopt;
  return joined;
}

// Finds the picture files in addonsDir whose lowered base matches the removed package's base. When
// there are two or more it deletes all but one, ignoring removal errors; a single picture is left
// alone.
void removeCompanionImages(const fs::path& addonsDir, std::string_view removedName) {
  // Copies are matched without the space before their suffix: deleting "map.vpk" tidies
  // "map (2).jpg" as a copy of "map.jpg".
  std::string key = companionImageBase(stemOf(removedName));
  std::string keyLower = lowerName(key);
  bool ok = false;
  std::vector<std::string> found;
  for (const DirItem& item : listDir(addonsDir, ok)) {
    if (item.isDir || !addonlist::isAddonImageName(item.name)) continue;
    if (lowerName(companionImageBase(stemOf(item.name))) == keyLower) found.push_back(item.name);
  }
  if (found.size() < 2) return;
  // Keeps the picture whose stem equals the key, or the first in sorted order when none does. For
  // example, found ["map (2).jpg", "map.jpg"] (a space sorts before a dot) keeps index 1,
  // "map.jpg", and removes "map (2).jpg".
  size_t keep = 0;
  for (size_t i = 0; i < found.size(); ++i)
    if (lowerName(stemOf(found[i])) == keyLower) {
      keep = i;
      break;
    }
  for (size_t i = 0; i < found.size(); ++i) {
    if (i == keep) continue;
    std::error_code ec;
    fs::remove(addonsDir / found[i], ec);
  }
}

}  // namespace quivlet::addons
