// Menu background videos: the game's main-menu background is a set of BIK files in
// left4dead2/media. These tools find packages of the add-on folder that carry .bik files,
// list and extract them under the game's file names, copy loose .bik files into place,
// and back up the current videos into a folder the user picks.
//
// BIK header, as checked here (all integers little-endian; 28 bytes are enough)
// -----------------------------------------------------------------------------
//
//   +0  4 bytes  signature: "BIK" + revision letter b, d, f, g, h, i or k (Bink 1),
//                or "KB2" + revision letter a..n (Bink 2)
//   +4  u32      file size minus 8 (not checked: some tools write it wrongly)
//   +8  u32      frame count, 1..1000000
//   +20 u32      width in pixels, 1..7680
//   +24 u32      height in pixels, 1..4800
//
// A source that fails this check is reported and never written into the game.
//
// Replacing a video: before a copy or an extraction overwrites a file that is already
// in the target folder, the file is kept once as "<name>.ovnq.bak" beside it (a backup
// that already exists is never replaced, so it always holds the first original). Files
// are written through "<name>.tmp" and a rename.
//
// Thread safety: detection runs its own worker pool; everything else runs on the caller's
// thread and shares no state.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "addon/catalogue/catalogue.h"
#include "desktop/file_manager.h"
#include "util/error.h"
#include "util/json_out.h"

namespace quivlet::bik {

// A package of the add-on list that carries .bik files.
struct AddonWithBik {
  std::string Name;               // "name": as written in addonlist.txt
  std::string Path;               // "path": full path of the package
  std::string Title;              // "title": addoninfo title, "" when none
  std::string Image;              // "image": embedded picture as a data URL, "" when none
  std::vector<std::string> Biks;  // "biks": internal paths, stored case, tree order
};
void to_json(nlohmann::json& j, const AddonWithBik& a);
void write_json(util::JsonOut& out, const AddonWithBik& a);  // the bytes of to_json's dump

struct BikFileInfo {
  std::string Name;  // "name": internal path
};
void to_json(nlohmann::json& j, const BikFileInfo& b);

struct BikMapping {
  std::string Source;  // "source": internal path in the package, exact
  std::string Target;  // "target": plain file name in the output folder
};
void from_json(const nlohmann::json& j, BikMapping& m);

struct BikCopyMapping {
  std::string Source;  // "source": full path of a file on disk
  std::string Target;  // "target": plain file name in the target folder
};
void from_json(const nlohmann::json& j, BikCopyMapping& m);

struct BackupProgress {
  int Current = 0;   // "current": 1..total
  int Total = 0;     // "total": files present in the source folder
  std::string Name;  // "name": the file just backed up
};
void to_json(nlohmann::json& j, const BackupProgress& p);

// Packages of the add-on list that exist in the add-on folder as ".vpk" files (any case),
// examined 20 at a time; progress is called once per examined package from the workers.
// Result in byte order of the names; empty when none carries a .bik file.
// Errors: "游戏路径未设置", "无法读取 addonlist.txt：%w（路径：%s）",
// "addonlist.txt 格式不正确：找不到有效的 {} 块".
Result<std::vector<AddonWithBik>> ListAddonsWithBik(addons::Manager& manager,
                                                    std::string_view gamePath,
                                                    const addons::ProgressFn& progress);

// The package's .bik paths (cached listing). Error: "VPK 文件中未找到任何文件".
Result<std::vector<std::string>> ListBIKFiles(addons::Manager& manager,
                                              const std::string& packagePath);

// Errors: ListBIKFiles's; "VPK 中未找到 .bik 背景文件" when the package has none.
Result<std::vector<BikFileInfo>> ParseBikFiles(addons::Manager& manager,
                                               const std::string& packagePath);

// Every source is checked first (present, a BIK, a plain target name); then each is
// written under its target name in outDir. Errors: "未指定要提取的文件",
// "目标文件名无效: %s", "VPK 中未找到文件: %s", "不是有效的 BIK 视频文件: %s",
// "创建目标目录失败: %w", "备份原文件失败 %s: %w", "写入目标文件失败 %s: %w", the reader's.
Result<> ExtractBikFiles(const std::string& packagePath, const std::string& outDir,
                         const std::vector<BikMapping>& mappings);

// Every source is checked first (readable, a BIK, a plain target name); then each is
// copied in order; the first failure ends the copy and earlier files stay.
// Errors: "未指定要复制的文件", "目标文件名无效: %s", "读取源文件失败 %s: %w",
// "不是有效的 BIK 视频文件: %s", "创建目标目录失败: %w", "备份原文件失败 %s: %w",
// "写入目标文件失败 %s: %w".
Result<> CopyBikFiles(const std::string& targetDir, const std::vector<BikCopyMapping>& mappings);

using BackupProgressFn = std::function<void(const BackupProgress&)>;
// Copies the names present in sourceDir into backupDir (replacing), in order, calling
// progress after each. Missing names are skipped. Errors: "创建备份目录失败: %w",
// "文件名无效: %s", "读取源文件失败 %s: %w", "写入备份文件失败 %s: %w".
Result<> BackupBikFiles(const std::string& sourceDir, const std::vector<std::string>& names,
                        const std::string& backupDir, const BackupProgressFn& progress);

// Shows the folder in the file manager. Error: "备份目录不存在: %s", the opener's.
Result<> OpenBackupDir(desktop::FileManagerOpener& opener, const std::string& folder);

// ---- helpers (exposed for tests) ----

// Whether the first bytes of a file look like a BIK video (header above).
bool isBikHeader(std::string_view head);
// Whether name is one plain file name (no separator, not "." or "..", no NUL, not empty).
bool isPlainFileName(std::string_view name);
// Writes bytes to dir/name, keeping an existing file once as "<name>.ovnq.bak" first.
Result<> replaceKeepingOriginal(const std::filesystem::path& file, std::string_view bytes);

}  // namespace quivlet::bik
