/*
 * Adapts the Steam area to the App: it finds and starts the game, joins servers, picks programs,
 * and reads or writes the game's Steam launch options. Every start or URL open goes through
 * launcherOf, so a launcher injected into the app takes the place of the system one everywhere.
 * Finding the game and opening the game URL both depend on the Steam root found by discovery.
 * Writing the launch options is refused while Steam is running.
 */
#include "app/app_steam.h"

#include <filesystem>

#include <fmt/format.h>

#include "steam/discovery.h"
#include "steam/launch_options.h"
#include "steam/text.h"

namespace quivlet::app {

namespace fs = std::filesystem;

namespace {

// The names the game picker accepts, compared in lower case.
bool isGameExeName(std::string name) {
  // Only ASCII A–Z are lowered and other bytes stay as they are, so "HL2.SH" is compared as
  // "hl2.sh".
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const std::string& n : steam::kGameExeNames)
    if (name == n) return true;
  return false;
}

}  // namespace

steam::Launcher& launcherOf(App& app) {
  // The function-local static is built once, on the first call, and is shared by every App that
  // has no launcher set.
  static steam::SystemLauncher system;
  return app.launcher ? *app.launcher : system;
}

Result<std::string> DetectGameExe(App&) {
  return steam::detectGameExeIn(steam::steamRootDir(), steam::kGameAppID, steam::kGameExeNames);
}

Result<void> LaunchGame(App& app) {
  // Only the Steam root is checked; when no install is found, this fails before any URL is opened.
  if (steam::steamRootDir().empty()) return fail(kNoSteamInstall);
  return launcherOf(app).openUrl("steam://rungameid/550");
}

// No install check here: the address is handed to whatever opens steam:// links (a Flatpak
// or Snap Steam the discovery does not know still joins); only a handler failure is reported.
Result<void> ConnectServer(App& app, const std::string& address) {
  return launcherOf(app).openUrl("steam://connect/" + address);
}

Result<void> LaunchGameLocal(App& app, const std::string& path, const std::string& args) {
  if (path.empty()) return fail("游戏路径不能为空");
  steam::LaunchRequest req;
  req.program = path;
  // The args string is split by splitLaunchArgs, and the program runs in its own folder, so
  // /games/l4d2/hl2.sh starts in /games/l4d2.
  req.args = steam::splitLaunchArgs(args);
  req.workingDir = fs::path(path).parent_path().string();
  return launcherOf(app).start(req);
}

Result<std::string> PickGameExe(App& app) {
  auto picked = app.openFile("选择 left4dead2.exe 或 hl2.sh",
                             {{"Left 4 Dead 2 游戏程序", "left4dead2.exe;hl2.sh;hl2_linux"},
                              {"可执行文件", "*.exe;*.sh;*_linux"}});
  // A dialog error, or a cancel that gives an empty path, is returned unchanged.
  if (!picked || picked->empty()) return picked;
  std::string name = fs::path(*picked).filename().string();
  // Only the file name is checked, not the folder, so any folder holding a file with an accepted
  // name passes.
  if (!isGameExeName(name))
    return fail(fmt::format("请选择 left4dead2.exe、hl2.sh 或 hl2_linux，当前选择的文件为 {}", name));
  return picked;
}

Result<std::string> PickAnyFile(App& app) {
  return app.openFile("选择可执行文件", {{"程序和脚本", "*"}, {"Shell 脚本", "*.sh"}});
}

Result<std::string> GetSteamLaunchOptions(App&) {
  fs::path cfg = steam::steamLocalConfigFile();
  if (cfg.empty()) return fail(steam::kNoSteamConfig);
  return steam::readLaunchOptionsFrom(cfg);
}

Result<void> SetSteamLaunchOptions(App& app, const std::string& options) {
  fs::path cfg = steam::steamLocalConfigFile();
  if (cfg.empty()) return fail(steam::kNoSteamConfig);
  // Both checks come before writing: a missing config file is reported first, then a running
  // Steam.
  if (launcherOf(app).steamRunning()) return fail(steam::kSteamRunning);
  return steam::writeLaunchOptionsTo(cfg, steam::trimSpace(options));
}

}  // namespace quivlet::app
