// Small file helpers shared by every module.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.h"

namespace quivlet {

namespace fs = std::filesystem;

// Whole file as bytes. Error text: the system's reason.
Result<std::string> read_file(const fs::path& path);

// Writes path + suffix (mode 0644), flushes it to disk, then renames it over path, so a
// reader sees either the old or the new bytes, never a torn file. Parent folders are
// created with mode 0755.
Result<> write_file_atomic(const fs::path& path, std::string_view bytes,
                           std::string_view temp_suffix = ".tmp");

// mkdir -p with mode 0755.
Result<> make_dirs(const fs::path& dir);

}  // namespace quivlet
