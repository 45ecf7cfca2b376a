// Listing the add-on list with titles and pictures, saving it whole, and conflicts.
#include <algorithm>
#include <atomic>
#include <thread>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"
#include "addon/catalogue/catalogue.h"
#include "addon/install/install.h"
#include "util/files.h"
#include "util/pool.h"
#include "util/log.h"

namespace quivlet::addons {

namespace fs = std::filesystem;

namespace {

// Number of workers util::run_pool is given for per-package metadata reads.
constexpr int kWorkers = 20;

}  // namespace

// Reads the list file's rows in order, then fills in each row's title and picture from the
// package's own metadata, using a picture beside the package when the package has none. An empty
// list returns before the add-on folder is looked up.
Result<std::vector<Entry>> Manager::GetListWithProgress(std::string_view gamePath,
                                                        const ProgressFn& progress) {
  if (gamePath.empty()) return fail("游戏路径未设置，请先在启动页→菜单→本地路径中配置");
  auto file = addonlist::addonListPath(gamePath);
  if (!file) return std::unexpected(file.error());
  auto block = addonlist::readAddonListBlock(*file);
  if (!block) return std::unexpected(block.error());

  std::vector<Entry> rows;
  for (addonlist::AddonListRow& row : addonlist::addonListRows(*block)) {
    Entry e;
    e.Name = std::move(row.name);
    e.Enabled = row.enabled;
    rows.push_back(std::move(e));
  }
  if (rows.empty()) return rows;
  auto dir = install::addonsDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  std::vector<fs::path> paths;
  paths.reserve(rows.size());
  // workshop\x.vpk is a path on disk; a name that would leave the folder reads nothing
  for (const Entry& e : rows) paths.push_back(resolveAddonPath(*dir, e.Name).value_or(fs::path()));
  // The index is built once, before the pool starts, so workers only read it; empty paths are
  // skipped.
  companionImageIndexes images = buildCompanionImageIndexes(paths);

  std::atomic<int> done{0};
  const int total = static_cast<int>(rows.size());
  // Each task writes only rows[i] and reads only paths[i], so rows need no lock.
  util::run_pool(rows.size(), kWorkers, [&](size_t i) {
    if (!paths[i].empty()) {
      // Asks for title and image but not the file list. getVPKMeta returns an empty meta rather
      // than null when the file is missing.
      auto meta = getVPKMeta(paths[i].string(), true, true, false);
      rows[i].Title = meta->title;
      rows[i].Image = meta->image;
      if (rows[i].Image.empty()) rows[i].Image = companionImageFor(images, paths[i]);
    }
    // done counts finished rows, so the first call reports 1 and the last reports total whatever
    // order rows finish in. The name is that of the row just done.
    if (progress) progress(done.fetch_add(1) + 1, total, rows[i].Name);
  });
  return rows;
}

// Rebuilds the whole list text from rows in the given order, one "name" "1"/"0" line each,
// converts it to GBK and replaces the list file. Nothing is written if the conversion fails.
Result<> Manager::SaveList(std::string_view gamePath, const std::vector<Entry>& rows) {
  if (gamePath.empty()) return fail("游戏路径未设置");
  auto file = addonlist::addonListPath(gamePath);
  if (!file) return std::unexpected(file.error());
  std::string text = "\"AddonList\"\n{\n";
  for (const Entry& e : rows)
    text += "\t\"" + e.Name + "\"\t\t\"" + (e.Enabled ? "1" : "0") + "\"\n";
  text += "}";
  auto gbk = addonlist::detail::utf8ToGBK(text);
  if (!gbk) return fail_wrap("编码失败：", gbk.error());
  auto r = addonlist::replaceAddonList(*file, *gbk);
  if (r) util::logf("[addons] saved {} row(s) to {}", rows.size(), file->string());
  return r;
}

// Pairs up packages that contain the same inner file and maps each name to the names it clashes
// with, each clash carrying the sorted shared files. Names with no file list or no clash are
// absent. For example, if A and B both hold "models/x.mdl", then out[A] = [{B, [models/x.mdl]}]
// and out[B] = [{A, [models/x.mdl]}].
ConflictMap Manager::GetConflicts(std::string_view gamePath,
                                  const std::vector<std::string>& names) {
  ConflictMap out;
  if (gamePath.empty() || names.empty()) return out;
  auto dir = install::addonsDir(gamePath);
  if (!dir) return out;

  std::vector<std::shared_ptr<const vpkMeta>> metas(names.size());
  util::run_pool(names.size(), kWorkers, [&](size_t i) {
    auto path = resolveAddonPath(*dir, names[i]);
    metas[i] =
        path ? getVPKMeta(path->string(), false, false, true) : std::make_shared<const vpkMeta>();
  });

  // file → owners (each name once, in input order)
  std::unordered_map<std::string_view, std::vector<size_t>> owners;
  // Only the first occurrence of a repeated name counts.
  std::unordered_map<std::string, size_t> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    if (metas[i]->files.empty() || !seen.emplace(names[i], i).second) continue;
    for (const std::string& f : metas[i]->files) {
      // Keys view strings held by metas, which live until the function returns.
      auto& o = owners[f];
      // Skips a file listed twice in one package. Because i only grows, each owner list is
      // ascending, so a < b in every pair.
      if (o.empty() || o.back() != i) o.push_back(i);
    }
  }
  // Keyed by index pair, so each name's conflicts are appended in input order before the sort by
  // name.
  std::map<std::pair<size_t, size_t>, std::vector<std::string>> pairs;
  for (const auto& [file, who] : owners)
    for (size_t a = 0; a < who.size(); ++a)
      for (size_t b = a + 1; b < who.size(); ++b) pairs[{who[a], who[b]}].emplace_back(file);
  for (auto& [pair, files] : pairs) {
    std::sort(files.begin(), files.end());
    out[names[pair.first]].push_back({names[pair.second], files});
    out[names[pair.second]].push_back({names[pair.first], files});
  }
  // The stable sort keeps input order among entries with equal names.
  for (auto& [name, list] : out)
    std::stable_sort(list.begin(), list.end(),
                     [](const Conflict& x, const Conflict& y) { return x.Name < y.Name; });
  return out;
}

}  // namespace quivlet::addons
