// The add-on catalogue: every package that left4dead2/addonlist.txt names, with its on/off
// flag, a title from the package's addoninfo.txt and a picture from inside the package
// (addonimage.jpg/.jpeg/.png) or from an image file beside it; file conflicts between
// packages; saving the list whole; deleting packages with their pictures; opening the
// folder or a package in the file manager.
//
// Metadata cache: package path (exact text) → vpkMeta, valid while the file's modification
// time (ns) and size are unchanged. Titles/pictures and file lists are parsed separately and
// on demand; parsing never holds the cache lock. Entries are never evicted.
//
// Companion pictures: "<stem>.jpg" or "<stem>.png" beside "<stem>.vpk". Copies that file
// managers make ("map (2).jpg") count for the package without the suffix: map (2).vpk shows
// map (2).jpg if present, else map.jpg, else any map (N).jpg.
//
// Thread safety: every Manager method may be called from any thread at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desktop/file_manager.h"
#include "util/error.h"
#include "util/json_out.h"

namespace quivlet::addons {

// One row of the list.
struct Entry {
  std::string Name;      // "name": as written in addonlist.txt
  std::string Title;     // "title": from addoninfo.txt, "" when none
  std::string Image;     // "image": "data:image/jpeg|png;base64,..." or ""
  bool Enabled = false;  // "enabled"
};
void to_json(nlohmann::json& j, const Entry& e);
void from_json(const nlohmann::json& j, Entry& e);
void write_json(util::JsonOut& out, const Entry& e);  // the bytes of to_json's dump
// A list of entries as the bridge answers it: an empty list is JSON null.
using EntryList = util::ListOrNull<Entry>;

struct LoadProgress {
  int Current = 0;   // "current": packages done, 1..total without gaps
  int Total = 0;     // "total"
  std::string Name;  // "name": the entry just finished
};
void to_json(nlohmann::json& j, const LoadProgress& p);

struct Conflict {
  std::string Name;                // "name": the other package
  std::vector<std::string> Files;  // "files": shared internal paths, byte order
};
void to_json(nlohmann::json& j, const Conflict& c);
using ConflictMap = std::map<std::string, std::vector<Conflict>>;

struct vpkMeta {
  std::string title;
  std::string image;               // data URL or ""
  std::vector<std::string> files;  // full internal paths, stored case, tree order
  int64_t modTime = 0;             // ns since the epoch
  int64_t size = 0;
  bool titleParsed = false, imageParsed = false, filesParsed = false;
};

// Called from worker threads: (done so far, total, name of the entry just finished).
using ProgressFn = std::function<void(int current, int total, const std::string& name)>;

class Manager {
 public:
  // opener: the file manager (desktop/file_manager.h); null uses the desktop's.
  explicit Manager(std::shared_ptr<desktop::FileManagerOpener> opener = nullptr);

  // Errors: "游戏路径未设置，请先在启动页→菜单→本地路径中配置",
  // "无法读取 addonlist.txt：%w（路径：%s）", "addonlist.txt 格式不正确：找不到有效的 {} 块".
  Result<std::vector<Entry>> GetListWithProgress(std::string_view gamePath,
                                                 const ProgressFn& progress);
  Result<std::vector<Entry>> GetList(std::string_view gamePath) {
    return GetListWithProgress(gamePath, nullptr);
  }
  // Rewrites the whole list in GBK. Errors: "游戏路径未设置", "编码失败：%w", the write's.
  Result<> SaveList(std::string_view gamePath, const std::vector<Entry>& rows);
  // name → its conflicts sorted by the other's name; names without conflicts are absent.
  ConflictMap GetConflicts(std::string_view gamePath, const std::vector<std::string>& names);
  // Errors: "游戏路径未设置"; the opener's.
  Result<> OpenFolder(std::string_view gamePath);
  // Errors: "游戏路径未设置", "模组名称不能为空", "模组文件不存在: %s"; the opener's.
  Result<> OpenAddonFile(std::string_view gamePath, std::string_view name);
  // The names removed, in input order. Error: "游戏路径未设置".
  Result<std::vector<std::string>> DeleteFiles(std::string_view gamePath,
                                               const std::vector<std::string>& names);
  Result<std::vector<std::string>> DeleteFilesAndImages(std::string_view gamePath,
                                                        const std::vector<std::string>& names);
  // The cached file list of one package. Error: "VPK 文件中未找到任何文件".
  Result<std::vector<std::string>> ListVPKFiles(const std::string& packagePath);

  // The cache entry point; never null. Unreadable packages give an empty entry.
  std::shared_ptr<const vpkMeta> getVPKMeta(const std::string& path, bool wantTitle, bool wantImage,
                                            bool wantFiles);
  // How many metadata passes ran (for tests and benchmarks).
  int64_t parseCount() const { return parses_.load(); }

 private:
  std::shared_ptr<desktop::FileManagerOpener> opener_;
  std::mutex vpkCacheMu;
  std::unordered_map<std::string, std::shared_ptr<const vpkMeta>> vpkCache;
  std::atomic<int64_t> parses_{0};
};

// ---- helpers (exposed for tests) ----

// The metadata pass over one package; an unreadable package gives an empty result.
vpkMeta parseVPK(const std::string& path, bool wantTitle, bool wantImage, bool wantFiles);
// AddonTitle's quoted value from addoninfo.txt text, "" when none.
std::string parseAddonTitle(std::string_view text);

// "map (2)" → "map " (the space is kept); anything without a copy suffix unchanged.
std::string stripCopySuffix(std::string_view name);
// "map (2)" → "map", "map(2)" → "map"; "(2)" and "map ()" unchanged.
std::string companionImageBase(std::string_view name);

// Companion picture indexes of the folders of a set of package paths.
struct companionImageIndex {
  std::unordered_map<std::string, std::vector<std::string>> exact, plain, copies;
  // The data URL of the package's picture, or "".
  std::string read(const std::filesystem::path& packagePath) const;
};
using companionImageIndexes = std::unordered_map<std::string, companionImageIndex>;  // by folder
companionImageIndexes buildCompanionImageIndexes(const std::vector<std::filesystem::path>& paths);
std::string companionImageFor(const companionImageIndexes& indexes,
                              const std::filesystem::path& packagePath);

// The path of name inside the add-on folder, or nothing when the name is empty, absolute,
// carries a drive, or leaves the folder.
std::optional<std::filesystem::path> resolveAddonPath(const std::filesystem::path& addonsDir,
                                                      std::string_view name);
// Removes duplicate pictures of a removed package, keeping one.
void removeCompanionImages(const std::filesystem::path& addonsDir, std::string_view removedName);

// "data:<mime>;base64,<bytes>".
std::string dataURL(std::string_view mime, std::string_view bytes);

}  // namespace quivlet::addons
