// Finding Steam, the active account and the game on a Linux desktop.
//
// Steam folder: the first of these that exists and holds Steam's files (a "steamapps"
// folder, "steam.sh", or one of Steam's files under "config"):
//   ~/.steam/steam, ~/.steam/root, $XDG_DATA_HOME/Steam, ~/.local/share/Steam,
//   ~/.var/app/com.valvesoftware.Steam/.local/share/Steam (Flatpak)
// Active account: the account marked most recent in config/loginusers.vdf when its
// userdata/<id>/config/localconfig.vdf exists, else the account whose localconfig.vdf is
// the newest.
// Library folders: the Steam folder, then the folders listed in config/libraryfolders.vdf
// and steamapps/libraryfolders.vdf (both the "path" layout and the older numbered one).
//
// Folder rules every tool uses, from the path of the game's executable:
//   game folder      the folder holding the executable (`gameExeDir`)
//   content folder   game folder / "left4dead2"
//   add-ons folder   content folder / "addons"
//   main archive     content folder / "pak01_dir.vpk"
//
// Nothing here caches: every call looks at the disk again, and unreadable files and
// folders only drop a candidate. Only the end results report errors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::steam {

inline constexpr char kGameAppID[] = "550";
inline constexpr char kGameExeName[] = "left4dead2.exe";
// The executables a game folder may hold, in order of preference: the Windows program of a
// Proton or Windows install, else the native launcher script and binary.
inline const std::vector<std::string> kGameExeNames = {"left4dead2.exe", "hl2.sh", "hl2_linux"};
inline constexpr uint64_t kSteamID64Base = 76561197960265728ull;
inline constexpr int64_t kStateFlagInstalled = 4;

// The Steam folder candidates for the current HOME / XDG_DATA_HOME, in order.
std::vector<std::filesystem::path> steamRootCandidates();
// Whether a folder looks like a Steam installation.
bool looksLikeSteamRoot(const std::filesystem::path& dir);
// The Steam folder, or empty.
std::filesystem::path steamRootDir();

// The account id (decimal) marked most recent in loginusers.vdf, or empty.
std::string mostRecentAccountID(const std::filesystem::path& loginusers);
// The active account's id (decimal) under a Steam folder, or empty.
std::string steamActiveAccountID(const std::filesystem::path& steamDir);
// Steam folder / userdata / id / config / localconfig.vdf of the active account, or empty.
std::filesystem::path steamLocalConfigFileIn(const std::filesystem::path& steamDir);
std::filesystem::path steamLocalConfigFile();

// The library folders, Steam folder first, each once (compared on the cleaned path with
// links resolved, ignoring letter case).
std::vector<std::filesystem::path> steamLibraryRoots(const std::filesystem::path& steamDir);
// Whether a libraryfolders.vdf value names a folder (an absolute path).
bool isPathLike(std::string_view value);

struct AppInstall {
  std::filesystem::path dir;  // library / steamapps / common / installdir
  bool installed = false;     // StateFlags has the "fully installed" bit
};
// Reads library / steamapps / appmanifest_<appid>.acf.
// Errors: "读取 %s 失败：%v", "%s 里没有 installdir".
Result<AppInstall> readAppInstallDir(const std::filesystem::path& library, std::string_view appid);

// The game's executable among the libraries: the first library marked installed wins,
// then the first whose manifest lacks the flag. In each library the first existing name
// of exeNames is taken.
Result<std::string> detectGameExeIn(const std::filesystem::path& steamDir, std::string_view appid,
                                    const std::vector<std::string>& exeNames);

// The game folder of an executable's path; '\' and '/' both separate.
// Errors: "未配置游戏路径", "游戏路径格式无效: %s".
Result<std::string> gameExeDir(std::string_view exePath);

}  // namespace quivlet::steam
