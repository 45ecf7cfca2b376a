// Shared test helpers for files: a scratch folder removed with the test, and whole-file
// reads and writes that need no error handling in a test body.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quivlet::testing_support {

namespace fs = std::filesystem;

// The whole file; empty when it cannot be read.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the bytes as the whole file, creating missing parent folders.
inline void spit(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sorted names under a folder (recursive, relative to it).
inline std::vector<std::string> treeOf(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh folder under /tmp for the object's lifetime.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view tag = "quivlet-test") {
    std::string tmpl = "/tmp/" + std::string(tag) + "-XXXXXX";
    root_ = mkdtemp(tmpl.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(const fs::path& rel) const { return root_ / rel; }

 private:
  fs::path root_;
};

}  // namespace quivlet::testing_support
