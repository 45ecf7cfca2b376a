#include "app/app_fonts.h"

#include "app/app.h"
#include "gamefiles/fonts/font_catalog.h"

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

}  // namespace quivlet
