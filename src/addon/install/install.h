// Installing downloads into the game's add-on folder (left4dead2/addons): every VPK package
// of a ZIP archive, or one file as it is, then registering them in addonlist.txt.
//
// Archive entries are flattened: only the last segment of an entry's name (after turning
// backslashes into slashes) is used, so "maps/x.vpk", "../../x.vpk", "/abs/x.vpk" and
// "..\\x.vpk" all land as addons/x.vpk and nothing is ever written outside the folder.
// Each file is written through "<name>.tmp" and a rename, so a file that fails halfway
// never appears under its final name. A name that addonlist.txt cannot hold (a double
// quote, a line break, a tab or any other control character) is never installed: it would
// add lines of the archive's choosing to the list. Before extracting, the sizes the archive
// declares (plus kFreeSpaceMargin) must fit in the free space of the add-on folder's file
// system, and an entry that inflates past its declared size is stopped. Registration is best effort: the files stay in place
// when the list cannot be edited (for example when the game has not made it yet).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::install {

// content folder / "addons" of a game executable path; errors of gameExeDir.
Result<std::filesystem::path> addonsDir(std::string_view gamePath);

// Kept free on the add-on folder's file system after an archive is extracted.
inline constexpr uint64_t kFreeSpaceMargin = 64ull << 20;

// True when addonlist.txt can hold the name as one quoted value: no double quote, no
// control character (line breaks, tabs, NUL, …) and no DEL.
bool fitsAddonList(std::string_view name);

// Bytes an unprivileged user may still write on the file system holding `dir` (statvfs).
Result<uint64_t> freeSpaceOf(const std::filesystem::path& dir);

struct ZipInstallOptions {
  // Free space of the add-on folder's file system; null: freeSpaceOf.
  std::function<Result<uint64_t>(const std::filesystem::path&)> free_space;
};

// The outcome of an archive install: the names written in archive order (a name appears
// twice when two entries share it) and, when writing stopped, the error.
struct ZipInstallResult {
  std::vector<std::string> names;
  Result<> status;
};

// Errors: "安装包路径为空",
// "游戏路径未设置，安装失败，请在设置页面配置游戏路径或者手动解压安装包到模组目录", "无法创建
// addons 目录：%w", "无法打开安装包：%w", "磁盘空间不足：…" (nothing written), "释放 %s
// 失败：%w" (names written so far are kept and nothing is registered), "安装包里没有找到 VPK
// 文件", "安装包里的 VPK 文件名含有引号或控制字符，无法写入模组列表：%s" (every VPK entry had
// such a name). Entries with such names are skipped (and logged) when others install.
ZipInstallResult installZipToAddons(std::string_view archivePath, std::string_view gamePath,
                                    const ZipInstallOptions& options = {});

// Copies one file into the add-on folder under its own name and registers it before the
// first of before present in the list. Returns the installed name.
// Errors: "源文件路径为空",
// "游戏路径未设置，安装失败，请在设置页面配置游戏路径或者手动复制文件到模组目录",
// "源文件名无效：%s" (also for a name addonlist.txt cannot hold), "无法创建 addons 目录：%w", "无法读取文件 %s：%w", "复制 %s 失败：%w".
Result<std::string> installFileToAddons(std::string_view sourcePath, std::string_view gamePath,
                                        const std::vector<std::string>& before);

// The last segment of a name after turning backslashes into slashes; "" for names that
// end in a separator.
std::string lastNameSegment(std::string_view name);

}  // namespace quivlet::install
