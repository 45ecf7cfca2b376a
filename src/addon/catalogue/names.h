// Private to addon/catalogue: file name pieces and folder listings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quivlet::addons {

// ".vpk" of "a.b.vpk" (from the last dot of the last element), "" when none.
std::string extOf(std::string_view name);
// The file name without extOf.
std::string stemOf(std::string_view fileName);

struct DirItem {
  std::string name;
  bool isDir = false;
};
// The folder's entries sorted by name (byte order); ok is false when it cannot be listed.
std::vector<DirItem> listDir(const std::filesystem::path& dir, bool& ok);

}  // namespace quivlet::addons
