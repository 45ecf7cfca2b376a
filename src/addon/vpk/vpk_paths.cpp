// Path rules of packages: internal path normalisation and splitting, numbered archive
// names, safe file names, and where an internal path may be written on disk.
#include <fmt/format.h>

#include "addon/vpk/vpk.h"

namespace quivlet::vpk {

// Splits on both '/' and '\\' and drops empty runs, so "\\a//b\\" becomes "a/b". "." and ".."
// segments are kept as they are, and input made only of separators gives an empty string.
std::string normalizeVPKPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && (path[i] == '/' || path[i] == '\\')) ++i;
    size_t start = i;
    while (i < path.size() && path[i] != '/' && path[i] != '\\') ++i;
    if (i > start) {
      if (!out.empty()) out.push_back('/');
      out.append(path.substr(start, i - start));
    }
  }
  return out;
}

// The folder is what comes before the last '/' of the normalised path, and the extension is what
// follows the file name's last dot. Examples: "a/b/c.tar.gz" gives dir "a/b", name "c.tar", ext
// "gz". ".cfg" has its dot at 0, so all of ".cfg" is the name with no extension.
vpkPathParts splitVPKInternalPath(std::string_view path) {
  std::string norm = normalizeVPKPath(path);
  vpkPathParts parts;
  std::string_view file = norm;
  if (size_t slash = norm.rfind('/'); slash != std::string::npos) {
    parts.dir = norm.substr(0, slash);
    file = std::string_view(norm).substr(slash + 1);
  }
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    parts.name = std::string(file);
  } else {
    parts.name = std::string(file.substr(0, dot));
    parts.ext = std::string(file.substr(dot + 1));
  }
  return parts;
}

// "pak01_dir.vpk" with 3 gives "pak01_003.vpk". Otherwise a dot counts as an extension only inside
// the last path component, so "d.x/pak" with 3 gives "d.x/pak_003.vpk". The index is padded to
// three digits, and larger numbers simply grow wider.
std::string vpkArchivePath(std::string_view packagePath, int index) {
  constexpr std::string_view kDirSuffix = "_dir.vpk";
  std::string_view stem = packagePath;
  if (stem.ends_with(kDirSuffix)) {
    stem.remove_suffix(kDirSuffix.size());
  } else {
    size_t sep = stem.find_last_of("/\\");
    size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep))
      stem = stem.substr(0, dot);
  }
  return fmt::format("{}_{:03d}.vpk", stem, index);
}

// Trims surrounding whitespace, then turns control characters and any of <>:"/\|?* into '_'. Text
// that is empty or all whitespace becomes "package".
std::string sanitizeFileName(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = text.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return "package";
  size_t e = text.find_last_not_of(kSpace);
  std::string out(text.substr(b, e - b + 1));
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  return out.empty() ? "package" : out;
}

// Refuses empty or absolute paths, a drive-letter first segment and any ".." segment. Empty and
// "." segments are skipped, so "a\\./b" gives "a/b", while "./" leaves nothing and is refused.
std::optional<std::filesystem::path> vpkSafeRelativePath(std::string_view internalPath) {
  if (internalPath.empty() || internalPath.front() == '/' || internalPath.front() == '\\')
    return std::nullopt;
  std::filesystem::path rel;
  bool first = true;
  size_t i = 0;
  // With <=, the segment after the last separator still gets its turn; i then becomes size + 1 and
  // the loop ends.
  while (i <= internalPath.size()) {
    size_t end = internalPath.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = internalPath.size();
    std::string_view seg = internalPath.substr(i, end - i);
    i = end + 1;
    if (first && seg.size() >= 2 && seg[1] == ':' &&
        ((seg[0] >= 'A' && seg[0] <= 'Z') || (seg[0] >= 'a' && seg[0] <= 'z')))
      return std::nullopt;  // "C:" or "C:name": a drive on the system the package came from
    first = false;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") return std::nullopt;
    rel /= std::string(seg);
  }
  if (rel.empty()) return std::nullopt;
  return rel;
}

}  // namespace quivlet::vpk
