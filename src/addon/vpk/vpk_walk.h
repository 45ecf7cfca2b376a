// Folder walking shared by folder packing and the folder listing of the package browser.
// Not for use outside addon/vpk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "util/error.h"

namespace quivlet::vpk::detail {

// Calls onFile(absolute path, path relative to folder with "/", size or 0) for every
// regular file below folder (links to regular files included), visiting each folder's
// entries in byte order of their names and descending into sub-folders where they sort.
// Links to folders are not followed; sockets, pipes and devices are left out. Returns
// the first error of onFile, or "<folder>: <reason>" when a folder cannot be read.
Result<> walkFolderFiles(
    const std::filesystem::path& folder,
    const std::function<Result<>(const std::filesystem::path& file, const std::string& rel,
                                 uintmax_t size)>& onFile);

// Whole content of a file; the error text is the system's reason alone.
Result<std::string> readWholeFile(const std::filesystem::path& file);

// "无法访问目录: %w" when folder cannot be queried, "所选路径不是文件夹" when it is not one.
Result<> checkFolder(const std::string& folder);

// The folder's own name and its parent, trailing slashes and "." ignored.
std::string folderBaseName(const std::filesystem::path& folder);
std::filesystem::path folderParent(const std::filesystem::path& folder);

}  // namespace quivlet::vpk::detail
