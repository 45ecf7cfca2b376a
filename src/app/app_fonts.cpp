/*
 * Connects the font tools to the App: listing and picking fonts, installing a font file into the
 * user font folder, and checking, installing and removing the game's font substitution. Every
 * FontMod call builds its environment through fontModEnvFor, so replacing that one function
 * changes what all of them see. That environment starts from the default one, ties merge
 * cancellation to the app's stop flag, and turns merge progress into font merge events.
 */
#include "app/app_fonts.h"

#include "app/app.h"
#include "desktop/file_manager.h"
#include "gamefiles/fonts/font_catalog.h"
#include "steam/discovery.h"

namespace quivlet::app {

std::vector<fonts::FontFamily> ListInstalledFonts(App&) { return fonts::listInstalledFonts(); }

Result<std::string> SelectFontFile(App& app) {
  return app.openFile("选择字体文件", {{"字体文件", "*.ttf;*.ttc;*.otf"}});
}

Result<std::string> InstallFontFile(App&, const std::string& path) {
  // An empty path fails here, before the user font folder is looked up.
  if (path.empty()) return fail("未选择字体文件");
  std::filesystem::path dest = fonts::userFontFolder();
  // An empty folder path means no home directory could be found, so nothing is written.
  if (dest.empty()) return fail("写入用户字体目录失败: 无法确定主目录");
  return fonts::installFontFileTo(path, dest, &fonts::refreshFontCache);
}

std::function<fonts::FontModEnv(App&)> fontModEnvFor = [](App& app) {
  fonts::FontModEnv env = fonts::defaultFontModEnv();
  // The env keeps a pointer to app.stopping and a lambda holding app by reference, so it must not
  // outlive the App.
  env.merge.cancel = &app.stopping;
  env.merge.progress = [&app](const std::string& stage, const std::string& message) {
    app.emitEvent(fonts::kFontMergeEvent, nlohmann::json{{"stage", stage}, {"message", message}});
  };
  return env;
};

std::vector<std::string> GetFontModDLLNames(App&) { return fonts::kFontModDLLNames; }

Result<fonts::FontModStatus> GetFontModStatus(App& app, const std::string& exe) {
  return fonts::fontModStatus(exe, fontModEnvFor(app));
}

Result<std::string> InstallFontMod(App& app, const std::string& exe, const fonts::FontModConfig& cfg) {
  return fonts::installFontMod(exe, cfg, fontModEnvFor(app));
}

Result<void> UninstallFontMod(App& app, const std::string& exe) {
  return fonts::uninstallFontMod(exe, fontModEnvFor(app));
}

Result<int64_t> SelectFontModDLL(App& app) {
  auto picked = app.openFile("选择 FontMod DLL（32 位）", {{"DLL 文件", "*.dll"}});
  // A dialog error is passed on as a new failure carrying only its message.
  if (!picked) return fail(picked.error().message);
  // A cancelled dialog gives an empty path, which returns 0 instead of an error, so 0 means
  // nothing was stored.
  if (picked->empty()) return int64_t{0};
  return fonts::storeFontModDll(*picked, fontModEnvFor(app));
}

Result<void> OpenGameExeDir(App& app, const std::string& exe) {
  auto dir = steam::gameExeDir(exe);
  if (!dir) return fail(dir.error().message);
  std::error_code ec;
  if (!std::filesystem::is_directory(*dir, ec)) return fail("游戏目录不存在: " + *dir);
  // The file manager injected into the app is used when set; otherwise the system file manager is
  // used.
  auto opener = app.fileManager ? app.fileManager : desktop::system_file_manager();
  return opener->showFolder(*dir);
}

}  // namespace quivlet::app
