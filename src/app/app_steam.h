// Bound methods of the Steam area: finding and starting the game, joining servers through
// Steam, the game's Steam launch options, and the pickers of the launch settings.
//
// clang-format off
//   DetectGameExe()                  -> "…/left4dead2.exe" (or the native launcher) | error
//   LaunchGame()                     -> null | error; opens "steam://rungameid/550"
//   ConnectServer(address)           -> null | error; opens "steam://connect/" + address
//     Both fail when no Steam install is found, no URL handler is installed, or the
//     handler answers with a failure.
//   LaunchGameLocal(path, args)      -> null | error; starts the program directly
//   PickGameExe()                    -> path | "" (cancelled) | error
//   PickAnyFile()                    -> path | "" (cancelled) | error
//   GetSteamLaunchOptions()          -> string | error
//   SetSteamLaunchOptions(options)   -> null | error
// clang-format on
#pragma once

#include <string>

#include "app/app.h"
#include "steam/launcher.h"
#include "util/error.h"

namespace quivlet::app {

inline constexpr char kNoSteamInstall[] =
    "未找到 Steam 客户端安装目录：请先安装 Steam，或在启动页→菜单→本地路径中配置游戏程序后直接启动";

// The app's launcher, or the system's when none was set.
steam::Launcher& launcherOf(App& app);

Result<std::string> DetectGameExe(App& app);
Result<void> LaunchGame(App& app);
Result<void> ConnectServer(App& app, const std::string& address);
Result<void> LaunchGameLocal(App& app, const std::string& path, const std::string& args);
Result<std::string> PickGameExe(App& app);
Result<std::string> PickAnyFile(App& app);
Result<std::string> GetSteamLaunchOptions(App& app);
Result<void> SetSteamLaunchOptions(App& app, const std::string& options);

}  // namespace quivlet::app
