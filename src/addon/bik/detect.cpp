// Finding packages that carry .bik files, and listing them.
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"
#include "addon/bik/bik.h"
#include "addon/install/install.h"
#include "util/files.h"
#include "util/pool.h"

namespace quivlet::bik {

namespace fs = std::filesystem;

namespace {

// Number of worker threads that examine packages at once.
constexpr int kWorkers = 20;


// Compares the last four bytes against ".bik" with ASCII case folding, so "Media/Intro.BIK"
// matches.
bool endsWithBik(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".bik";
}

std::vector<std::string> bikPaths(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const std::string& f : files)
    if (endsWithBik(f)) out.push_back(f);
  return out;
}

// Only the text after the last dot counts: "map.VPK" matches, "map.vpk.bak" does not.
bool hasVPKExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".vpk";
}

}  // namespace

void to_json(nlohmann::json& j, const AddonWithBik& a) {
  j = nlohmann::json{
      {"name", a.Name}, {"path", a.Path}, {"title", a.Title}, {"image", a.Image}, {"biks", a.Biks}};
}
// nlohmann::json's default object keeps its keys sorted, so writing them alphabetically gives the
// same bytes as dumping to_json.
void write_json(util::JsonOut& out, const AddonWithBik& a) {
  // The tree's key order.
  out.begin_object();
  out.key("biks");
  out.begin_array();
  for (const std::string& b : a.Biks) out.string(b);
  out.end_array();
  out.field("image", a.Image);
  out.field("name", a.Name);
  out.field("path", a.Path);
  out.field("title", a.Title);
  out.end_object();
}
void to_json(nlohmann::json& j, const BikFileInfo& b) { j = nlohmann::json{{"name", b.Name}}; }
void from_json(const nlohmann::json& j, BikMapping& m) {
  // Missing keys give empty strings, which later fail as invalid targets or unknown sources.
  m.Source = j.value("source", "");
  m.Target = j.value("target", "");
}
void from_json(const nlohmann::json& j, BikCopyMapping& m) {
  m.Source = j.value("source", "");
  m.Target = j.value("target", "");
}
void to_json(nlohmann::json& j, const BackupProgress& p) {
  j = nlohmann::json{{"current", p.Current}, {"total", p.Total}, {"name", p.Name}};
}

Result<std::vector<AddonWithBik>> ListAddonsWithBik(addons::Manager& manager,
                                                    std::string_view gamePath,
                                                    const addons::ProgressFn& progress) {
  if (gamePath.empty()) return fail("游戏路径未设置");
  auto file = addonlist::addonListPath(gamePath);
  if (!file) return std::unexpected(file.error());
  auto block = addonlist::readAddonListBlock(*file);
  if (!block) return std::unexpected(block.error());
  auto dir = install::addonsDir(gamePath);
  if (!dir) return std::unexpected(dir.error());

  struct Candidate {
    std::string name;
    fs::path path;
  };
  std::vector<Candidate> candidates;
  // Rows whose name leaves the add-on folder, lacks the .vpk extension, is missing, is a directory
  // or cannot be checked are skipped before any package is opened.
  for (addonlist::AddonListRow& row : addonlist::addonListRows(*block)) {
    auto path = addons::resolveAddonPath(*dir, row.name);
    if (!path || !hasVPKExtension(*path)) continue;
    std::error_code ec;
    auto st = fs::status(*path, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
    candidates.push_back({std::move(row.name), std::move(*path)});
  }
  // Sorting by name in byte order and then dropping neighbours with equal names leaves one
  // candidate per name and fixes the output order.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  candidates.erase(
      std::unique(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.name == b.name; }),
      candidates.end());

  // Each worker writes only its own slot, so the result keeps candidate order however the pool
  // schedules the work, without a lock.
  std::vector<std::optional<AddonWithBik>> slots(candidates.size());
  std::atomic<int> done{0};
  const int total = static_cast<int>(candidates.size());
  util::run_pool(candidates.size(), kWorkers, [&](size_t i) {
    const Candidate& c = candidates[i];
    // getVPKMeta never returns null and gives an empty entry for an unreadable package, so such a
    // package simply yields no .bik paths.
    auto meta = manager.getVPKMeta(c.path.string(), true, true, true);
    std::vector<std::string> biks = bikPaths(meta->files);
    if (!biks.empty())
      slots[i] = AddonWithBik{c.name, c.path.string(), meta->title, meta->image, std::move(biks)};
    // The atomic counter makes current run 1..total without gaps even though progress is called
    // from several workers in completion order.
    int current = done.fetch_add(1) + 1;
    if (progress) progress(current, total, c.name);
  });

  std::vector<AddonWithBik> out;
  for (auto& s : slots)
    if (s) out.push_back(std::move(*s));
  return out;
}

Result<std::vector<std::string>> ListBIKFiles(addons::Manager& manager,
                                              const std::string& packagePath) {
  auto files = manager.ListVPKFiles(packagePath);
  if (!files) return std::unexpected(files.error());
  // The listing's error for a package without files passes through; a package with files but no
  // .bik gives an empty list here, unlike ParseBikFiles.
  return bikPaths(*files);
}

Result<std::vector<BikFileInfo>> ParseBikFiles(addons::Manager& manager,
                                               const std::string& packagePath) {
  auto biks = ListBIKFiles(manager, packagePath);
  if (!biks) return std::unexpected(biks.error());
  if (biks->empty()) return fail("VPK 中未找到 .bik 背景文件");
  std::vector<BikFileInfo> out;
  out.reserve(biks->size());
  for (std::string& b : *biks) out.push_back({std::move(b)});
  return out;
}

}  // namespace quivlet::bik
