// The stored application background: classifying, storing, finding and clearing it.
#include <algorithm>

#include "gamefiles/backgrounds/background.h"
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"

namespace quivlet::backgrounds {

namespace fs = std::filesystem;

namespace {
// Shared prefix of every stored background name; `bgFiles` requires a dot right after it.
constexpr std::string_view kStem = "custom_bg";

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
}  // namespace

std::string pathExt(std::string_view path) {
  // Returns "" when the last dot comes before the last separator: "a.b/c" gives "", "x.tar.gz"
  // gives ".gz" and "d\\f.PNG" gives ".PNG".
  size_t sep = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  return std::string(path.substr(dot));
}

std::string classifyBgExt(std::string_view path) {
  std::string ext = lower(pathExt(path));
  for (std::string_view e : {".jpg", ".jpeg", ".png", ".webp", ".bmp", ".gif"})
    if (ext == e) return "image";
  if (ext == ".mp4" || ext == ".webm") return "video";
  return "";
}

fs::path bgDir() { return util::home_data_dir(); }

std::vector<fs::path> bgFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // An iteration error, including a missing directory, ends the scan quietly with whatever was
  // found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > kStem.size() && name.starts_with(kStem) && name[kStem.size()] == '.')
      out.push_back(it->path());
  }
  // Sorting gives name order, so ".gif" comes before ".png" when both exist.
  std::sort(out.begin(), out.end());
  return out;
}

void removeBgFiles(const fs::path& dir) {
  for (const fs::path& p : bgFiles(dir)) {
    std::error_code ec;
    fs::remove(p, ec);
  }
}

Result<BgInfo> storeBgFile(const fs::path& dir, const std::string& picked) {
  // Classified from the picked path, and read fully before the directory is touched, so a failure
  // here changes nothing stored.
  std::string type = classifyBgExt(picked);
  if (type.empty()) return fail("unsupported file type: " + pathExt(picked));
  auto bytes = util::read_file(picked);
  if (!bytes) return std::unexpected(bytes.error());
  (void)util::make_dirs(dir);
  // The new copy is written before the old ones go, so a failed write keeps the previous
  // background.
  std::string name = std::string(kStem) + lower(pathExt(picked));
  if (auto w = util::write_file_atomic(dir / name, *bytes); !w) return std::unexpected(w.error());
  // Removing every other `custom_bg.*` keeps the newly written name the only one; a file with the
  // same name was replaced by the write itself.
  for (const fs::path& p : bgFiles(dir)) {
    std::error_code ec;
    if (p.filename() != name) fs::remove(p, ec);
  }
  util::logf("[background] stored {} ({} bytes) as {}", picked, bytes->size(), name);
  return BgInfo{type, name};
}

std::optional<BgInfo> findBgFile(const fs::path& dir) {
  std::vector<fs::path> files = bgFiles(dir);
  if (files.empty()) return std::nullopt;
  // Only the first name counts; if it does not classify, nothing is returned even when a later
  // file would.
  std::string name = files.front().filename().string();
  std::string type = classifyBgExt(name);
  if (type.empty()) return std::nullopt;
  return BgInfo{type, name};
}

}  // namespace quivlet::backgrounds
