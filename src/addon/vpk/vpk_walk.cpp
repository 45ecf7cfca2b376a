/*
 * Walks a folder tree depth-first and reports each regular file with a '/'-joined path relative to
 * the starting folder, following links to files but not to folders. The walk stops at the first
 * error, its own or one returned by the callback. It also reads whole files, checks that a path is
 * a folder, and cleans a folder path to give its own name and parent.
 */
#include "addon/vpk/vpk_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "addon/vpk/vpk_internal.h"

namespace quivlet::vpk::detail {

namespace fs = std::filesystem;

namespace {

using FileFn = std::function<Result<>(const fs::path&, const std::string&, uintmax_t)>;

Result<> walkInto(const fs::path& dir, const std::string& relDir, const FileFn& onFile) {
  std::error_code ec;
  std::vector<std::string> names;
  // Names are gathered first and sorted afterwards, so the visiting order is byte order of names
  // whatever order the system lists them in; an iteration error ends the loop and is reported just
  // below.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return fail(dir.string() + ": " + ec.message());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    fs::path abs = dir / name;
    std::string rel = relDir.empty() ? name : relDir + "/" + name;
    struct stat st {};
    // lstat rather than stat, so a link is seen as a link and not as what it points to.
    if (::lstat(abs.c_str(), &st) != 0) return fail(abs.string() + ": " + std::strerror(errno));
    // A subfolder is descended into at its sorted place: with entries a, b/, c the files of b are
    // reported between a and c.
    if (S_ISDIR(st.st_mode)) {
      if (auto r = walkInto(abs, rel, onFile); !r) return r;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link counts as the file it points to; links to folders are not followed.
      if (::stat(abs.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    if (auto r = onFile(abs, rel, static_cast<uintmax_t>(st.st_size)); !r) return r;
  }
  return {};
}

fs::path tidy(const fs::path& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec);
  if (ec) p = folder;
  p = p.lexically_normal();
  // Trailing slashes and "." leave an empty final part after normalising, e.g. "maps/." becomes
  // "<cwd>/maps/", so it is dropped to make "maps" the filename; the root keeps its slash because
  // it has no relative part.
  if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

}  // namespace

Result<> walkFolderFiles(const fs::path& folder, const FileFn& onFile) {
  return walkInto(folder, "", onFile);
}

Result<std::string> readWholeFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  FileHandle handle(fd, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  std::string out;
  if (auto r = readAt(fd, st.st_size, 0, static_cast<uint64_t>(st.st_size), out, file.string()); !r)
    return std::unexpected(r.error());
  return out;
}

Result<> checkFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return fail(std::string("无法访问目录: ") + folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("所选路径不是文件夹");
  return {};
}

std::string folderBaseName(const fs::path& folder) { return tidy(folder).filename().string(); }

fs::path folderParent(const fs::path& folder) { return tidy(folder).parent_path(); }

}  // namespace quivlet::vpk::detail
