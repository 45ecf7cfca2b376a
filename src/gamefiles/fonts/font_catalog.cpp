/*
 * Lists installed font families and installs font files for the user. forEachFontFile walks the
 * font folders recursively and picks files by extension. listInstalledFontsIn reads the families
 * of each file and merges them by name. installFontFileTo checks that the file is a font, copies
 * it into the folder and calls the refresh callback, which is typically refreshFontCache.
 */
#include "gamefiles/fonts/font_catalog.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include <fmt/format.h>

#include "gamefiles/fonts/process.h"
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"

namespace quivlet::fonts {

namespace fs = std::filesystem;

// Order matters to callers that take the first match.
std::vector<fs::path> fontFolders() {
  std::vector<fs::path> out = {"/usr/share/fonts", "/usr/local/share/fonts"};
  if (fs::path user = userFontFolder(); !user.empty()) out.push_back(user);
  if (fs::path home = util::home_dir(); !home.empty()) out.push_back(home / ".fonts");
  return out;
}

fs::path userFontFolder() {
  fs::path base = util::data_base_dir();
  return base.empty() ? fs::path() : base / "fonts";
}

// The extension is taken from the last dot, so "a.TTF" counts and a name without a dot does not.
bool isFontFileName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// The error_code forms never throw. A folder that cannot be opened is skipped, and an error while
// iterating ends only that folder.
void forEachFontFile(const std::vector<fs::path>& folders,
                     const std::function<void(const fs::path&)>& fn) {
  for (const fs::path& dir : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code fec;
      // is_regular_file follows symbolic links, so linked font files are included.
      if (!it->is_regular_file(fec) || fec) continue;
      if (isFontFileName(it->path().filename().string())) fn(it->path());
    }
  }
}

// try_emplace keeps the first localized name it sees. A later file replaces it only while it is
// still empty.
std::vector<FontFamily> listInstalledFontsIn(const std::vector<fs::path>& folders) {
  std::unordered_map<std::string, std::string> byName;
  forEachFontFile(folders, [&](const fs::path& file) {
    auto families = readFontFamilies(file);
    if (!families) return;
    for (FontFamily& f : *families) {
      auto [it, added] = byName.try_emplace(f.Name, f.Localized);
      if (!added && it->second.empty()) it->second = f.Localized;
    }
  });
  std::vector<FontFamily> out;
  out.reserve(byName.size());
  for (auto& [name, loc] : byName) out.push_back({name, loc});
  // std::string comparison orders by bytes, so upper-case names sort before lower-case ones.
  std::sort(out.begin(), out.end(), [](const FontFamily& a, const FontFamily& b) { return a.Name < b.Name; });
  return out;
}

std::vector<FontFamily> listInstalledFonts() { return listInstalledFontsIn(fontFolders()); }

Result<std::string> installFontFileTo(const std::string& path, const fs::path& destFolder,
                                      const std::function<void(const fs::path&)>& refresh) {
  if (path.empty()) return fail("未选择字体文件");
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    // The reason is the error text, else whether the path exists but is not a regular file, else
    // "no such file".
    std::string why = ec ? ec.message() : (fs::exists(path, ec) ? "不是普通文件" : "no such file");
    return fail(fmt::format("字体文件不存在: {}: {}", path, why));
  }
  auto bytes = util::read_file(path);
  if (!bytes) return fail_wrap("读取字体文件失败: ", bytes.error());
  // A file that is no font would sit in the folder unused while we report success.
  if (auto families = readFontFamilyBytes(*bytes); !families)
    return fail_wrap("不是可识别的字体文件: ", families.error());
  const fs::path name = fs::path(path).filename();
  const fs::path dest = destFolder / name;
  // When dest does not exist, equivalent reports an error and returns false, so the copy is
  // written.
  if (fs::equivalent(path, dest, ec)) {
    // Already in place: only the cache needs to learn about it.
  } else if (auto w = util::write_file_atomic(dest, *bytes, {.temp_suffix = ".quivlet.tmp"}); !w) {
    return fail_wrap("写入用户字体目录失败: ", w.error());
  }
  // This runs even when the file was already in place.
  if (refresh) refresh(destFolder);
  return fmt::format("已安装字体 {}，刷新字体列表后可在下拉框选择", name.stem().string());
}

// Failures and timeouts are only logged. The wait is at most 60 seconds.
void refreshFontCache(const fs::path& folder) {
  ProcessRequest req;
  req.argv = {"fc-cache", folder.string()};
  req.timeout = std::chrono::seconds(60);
  auto r = runProcess(req);
  if (!r) util::logf("[fonts] fc-cache could not start: {}", r.error().message);
  else if (r->exitCode != 0)
    util::logf("[fonts] fc-cache {}: {}", describeEnd(*r, req.timeout), r->err);
}

}  // namespace quivlet::fonts
