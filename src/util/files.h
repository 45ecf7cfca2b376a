// Small file helpers shared by every module.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/file_writer.h"  // write_file_atomic: the one way to write a whole file

namespace quivlet {
namespace fs = std::filesystem;
}  // namespace quivlet

namespace quivlet::util {

// Whole file as bytes. Error text: the system's reason; a missing file is kNotFound.
Result<std::string> read_file(const fs::path& path);

// mkdir -p with mode 0755.
Result<> make_dirs(const fs::path& dir);

}  // namespace quivlet::util
