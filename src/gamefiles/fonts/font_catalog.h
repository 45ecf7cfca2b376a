// The fonts installed on the machine, and installing a font for the current user.
//
// Font folders, in this order (the folders fontconfig reads by default; each is searched
// with its sub-folders, as fontconfig does):
//   /usr/share/fonts, /usr/local/share/fonts, $XDG_DATA_HOME/fonts (~/.local/share/fonts),
//   ~/.fonts
// Font files: ".ttf", ".ttc", ".otf" (extension compared lower-cased).
// Installing copies the file into $XDG_DATA_HOME/fonts and asks fontconfig to refresh its
// cache of that folder (`fc-cache`), so the game and the font lists see it at once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/fonts/font_names.h"
#include "util/error.h"

namespace quivlet::fonts {

std::vector<std::filesystem::path> fontFolders();
// $XDG_DATA_HOME/fonts, else ~/.local/share/fonts; empty when the home is unknown.
std::filesystem::path userFontFolder();

bool isFontFileName(std::string_view name);

// Calls fn for each font file under the folders, folder by folder, sub-folders included
// (linked folders are not followed). Unlistable folders are skipped silently.
void forEachFontFile(const std::vector<std::filesystem::path>& folders,
                     const std::function<void(const std::filesystem::path&)>& fn);

// Families of the font files under the folders, each name once (a later file fills an
// empty localized name), sorted by name in byte order. Broken files are left out.
std::vector<FontFamily> listInstalledFontsIn(const std::vector<std::filesystem::path>& folders);
std::vector<FontFamily> listInstalledFonts();

// Copies a font file into `destFolder` under its own name (mode 0644, through a temporary
// file) and runs `refresh` with the folder. Returns the success message.
// Errors: "未选择字体文件", "字体文件不存在: %w", "读取字体文件失败: %w",
// "不是可识别的字体文件: %w", "写入用户字体目录失败: %w".
Result<std::string> installFontFileTo(const std::string& path,
                                      const std::filesystem::path& destFolder,
                                      const std::function<void(const std::filesystem::path&)>& refresh);

// `fc-cache <folder>`; a failure is logged only (the font still works after the next
// refresh fontconfig makes on its own).
void refreshFontCache(const std::filesystem::path& folder);

}  // namespace quivlet::fonts
