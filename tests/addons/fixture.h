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
#include "support/files.h"
#include "support/game_folder.h"

namespace quivlet::testing_addons {

namespace fs = std::filesystem;

using testing_support::slurp;
using testing_support::spit;

// A package made by the project's writer.
inline std::string makeVPK(const std::unordered_map<std::string, std::string>& files) {
  auto bytes = vpk::BuildVPK(files);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::string();
}

using testing_support::treeOf;  // sorted file names of a folder (recursive, relative)

// A scratch game folder per test (support/game_folder.h).
class GameFolder : public ::testing::Test, protected testing_support::GameInstall {
 protected:
  GameFolder() : GameInstall("quivlet-addons") {}
  void writeList(std::string_view body) { spit(list, body); }
};

}  // namespace quivlet::testing_addons
