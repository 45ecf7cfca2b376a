// Packages made byte by byte for the VPK tests: any tree, including malformed ones.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace quivlet::vpktest {

namespace fs = std::filesystem;

inline void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline uint32_t crcOf(std::string_view s) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

struct RawEntry {
  std::string ext, dir, name;
  std::string preload;
  uint16_t archive = 0x7FFF;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t crc = 0;
  uint16_t terminator = 0xFFFF;
};

// The tree in the given order: a new extension (path) block starts whenever the
// extension (path) differs from the previous entry's. Ends with the final NUL.
inline std::string rawTree(const std::vector<RawEntry>& entries) {
  std::string t;
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    bool newExt = i == 0 || entries[i - 1].ext != e.ext;
    bool newDir = newExt || entries[i - 1].dir != e.dir;
    if (newExt) t.append(e.ext).push_back('\0');
    if (newDir) t.append(e.dir).push_back('\0');
    t.append(e.name).push_back('\0');
    put32(t, e.crc);
    put16(t, static_cast<uint16_t>(e.preload.size()));
    put16(t, e.archive);
    put32(t, e.offset);
    put32(t, e.length);
    put16(t, e.terminator);
    t.append(e.preload);
    bool lastDir =
        i + 1 == entries.size() || entries[i + 1].ext != e.ext || entries[i + 1].dir != e.dir;
    bool lastExt = i + 1 == entries.size() || entries[i + 1].ext != e.ext;
    if (lastDir) t.push_back('\0');
    if (lastExt) t.push_back('\0');
  }
  t.push_back('\0');
  return t;
}

// Header (12 bytes, or 28 for version 2) + tree + data. treeSize overrides the stored size.
inline std::string rawPackage(uint32_t version, const std::string& tree, const std::string& data,
                              std::optional<uint32_t> treeSize = std::nullopt) {
  std::string s;
  put32(s, 0x55AA1234);
  put32(s, version);
  put32(s, treeSize.value_or(static_cast<uint32_t>(tree.size())));
  if (version == 2) {
    put32(s, static_cast<uint32_t>(data.size()));
    put32(s, 0);
    put32(s, 0);
    put32(s, 0);
  }
  return s + tree + data;
}

// A scratch folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    static std::mt19937_64 rng{std::random_device{}()};
    path_ = fs::temp_directory_path() / ("quivlet-vpk-test-" + std::to_string(rng()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string write(const std::string& rel, std::string_view bytes) const {
    fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

 private:
  fs::path path_;
};

using testing_support::slurp;

}  // namespace quivlet::vpktest
