// A scratch game folder (game/left4dead2.exe, game/left4dead2/addons) per test, and small
// helpers to write files, packages and archives into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "addon/vpk/vpk.h"

namespace quivlet::testing_addons {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A package made by the project's writer.
inline std::string makeVPK(const std::unordered_map<std::string, std::string>& files) {
  auto bytes = BuildVPK(files);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::string();
}

// Sorted file names of a folder (recursive, relative).
inline std::vector<std::string> treeOf(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

class GameFolder : public ::testing::Test {
 protected:
  GameFolder() {
    char tmpl[] = "/tmp/quivlet-addons-XXXXXX";
    root = mkdtemp(tmpl);
    game = root / "game";
    addons = game / "left4dead2" / "addons";
    fs::create_directories(addons);
    gamePath = (game / "left4dead2.exe").string();
    list = game / "left4dead2" / "addonlist.txt";
  }
  ~GameFolder() override { fs::remove_all(root); }

  void writeList(std::string_view body) { spit(list, body); }

  fs::path root, game, addons, list;
  std::string gamePath;
};

}  // namespace quivlet::testing_addons
