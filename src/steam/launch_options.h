// The game's Steam launch options, kept by Steam per account in localconfig.vdf:
//
//   "UserLocalConfigStore" { … "Software" { "Valve" { "Steam" { … "apps" {
//       "550" { … "LaunchOptions"  "<escaped text>" … } } } } } }
//
// The file belongs to Steam. An edit replaces the bytes of that one value (or inserts the
// entry as the first of the "550" block) and leaves every other byte as it was. A save
// writes, beside the file:
//   localconfig.vdf.ovnq.bak   the file's bytes before this save (overwritten each save)
//   localconfig.vdf.ovnq.tmp   the new bytes, then renamed over localconfig.vdf
// Both with mode 0644. A file that is not understood to its end is never written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "steam/vdf.h"
#include "util/error.h"

namespace quivlet::steam {

inline constexpr char kNoSteamConfig[] = "未找到 Steam 客户端或当前账号的配置文件";
inline constexpr char kSteamRunning[] =
    "检测到 Steam 正在运行：请先完全退出 Steam 客户端，再保存启动项";

// The node of an application: the exact chain UserLocalConfigStore/Software/Valve/Steam/
// apps/<appid> from the top, else Valve/Steam/apps/<appid> at any depth; nullptr if none.
const vdfNode* findAppNode(const std::vector<vdfNode>& nodes, std::string_view appid);

// The game's launch options in a localconfig.vdf; empty when not set.
// Error: "读取 Steam 配置失败：%v".
Result<std::string> readLaunchOptionsFrom(const std::filesystem::path& file);

// The text with the game's launch options set to `options` (stored escaped), or the
// refusal. Pure: no file is touched.
Result<std::string> spliceLaunchOptions(std::string_view text, std::string_view appid,
                                        std::string_view options);

// Reads the file, splices, writes the backup, writes the temporary file and renames it
// over the file. Every refusal or failure before the rename leaves the file as it was.
Result<> writeLaunchOptionsTo(const std::filesystem::path& file, std::string_view options);

}  // namespace quivlet::steam
