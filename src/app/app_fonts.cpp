#include "app/app_fonts.h"

#include "app/app.h"
#include "desktop/file_manager.h"
#include "gamefiles/fonts/font_catalog.h"
#include "steam/discovery.h"

namespace quivlet {

std::vector<FontFamily> ListInstalledFonts(App&) { return listInstalledFonts(); }

Result<std::string> SelectFontFile(App& app) {
  return app.openFile("选择字体文件", {{"字体文件", "*.ttf;*.ttc;*.otf"}});
}

Result<std::string> InstallFontFile(App&, const std::string& path) {
  if (path.empty()) return fail("未选择字体文件");
  std::filesystem::path dest = userFontFolder();
  if (dest.empty()) return fail("写入用户字体目录失败: 无法确定主目录");
  return installFontFileTo(path, dest, &refreshFontCache);
}

std::function<FontModEnv(App&)> fontModEnvFor = [](App& app) {
  FontModEnv env = defaultFontModEnv();
  env.merge.cancel = &app.stopping;
  env.merge.progress = [&app](const std::string& stage, const std::string& message) {
    app.emitEvent(kFontMergeEvent, nlohmann::json{{"stage", stage}, {"message", message}});
  };
  return env;
};

std::vector<std::string> GetFontModDLLNames(App&) { return kFontModDLLNames; }

Result<FontModStatus> GetFontModStatus(App& app, const std::string& exe) {
  return fontModStatus(exe, fontModEnvFor(app));
}

Result<std::string> InstallFontMod(App& app, const std::string& exe, const FontModConfig& cfg) {
  return installFontMod(exe, cfg, fontModEnvFor(app));
}

Result<void> UninstallFontMod(App& app, const std::string& exe) {
  return uninstallFontMod(exe, fontModEnvFor(app));
}

Result<int64_t> SelectFontModDLL(App& app) {
  auto picked = app.openFile("选择 FontMod DLL（32 位）", {{"DLL 文件", "*.dll"}});
  if (!picked) return fail(picked.error().message);
  if (picked->empty()) return int64_t{0};
  return storeFontModDll(*picked, fontModEnvFor(app));
}

Result<void> OpenGameExeDir(App& app, const std::string& exe) {
  auto dir = gameExeDir(exe);
  if (!dir) return fail(dir.error().message);
  std::error_code ec;
  if (!std::filesystem::is_directory(*dir, ec)) return fail("游戏目录不存在: " + *dir);
  auto opener = app.fileManager ? app.fileManager : system_file_manager();
  return opener->showFolder(*dir);
}

}  // namespace quivlet
