// A fake game folder for the radial menu studio: left4dead2/pak01_dir.vpk written by our
// own VPK writer, add-on packages, and addonlist.txt, in a fresh temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "addon/vpk/vpk.h"
#include "gamefiles/radial/radial.h"
#include "support/files.h"

namespace quivlet::radialtest {

namespace fs = std::filesystem;

using testing_support::slurp;
using testing_support::spit;

// QUIVLET_SOURCE_DIR must be defined at build time as the source tree root.
inline fs::path dataDir() { return fs::path(QUIVLET_SOURCE_DIR) / "tests" / "data" / "radial"; }

// The three files of tests/data/radial, keyed by internal path.
inline std::unordered_map<std::string, std::string> sampleFiles() {
  // The keys are the radial module's internal path constants, so a test can replace one file by
  // its key, as the corpus test does.
  return {{radial::kRadialResPath, slurp(dataDir() / "radialmenu.res")},
          {radial::kRadialTxtPath, slurp(dataDir() / "radialmenu.txt")},
          {radial::kRadialSchemePath, slurp(dataDir() / "clientscheme.res")}};
}

// Each instance builds its own temporary tree and deletes it on destruction. gamePath is only a
// string: no executable file is written there. The studio is expected to find the content folder
// next to it.
class FakeGame {
 public:
  explicit FakeGame(const std::unordered_map<std::string, std::string>& gameFiles = sampleFiles()) {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. The result
    // is copied into root before tmpl goes out of scope.
    char tmpl[] = "/tmp/quivlet-radial-XXXXXX";
    root = mkdtemp(tmpl);
    content = root / "game" / "left4dead2";
    fs::create_directories(content);
    gamePath = (root / "game" / "left4dead2.exe").string();
    std::unordered_map<std::string, std::string> all = gameFiles;
    // An unrelated file is added, so the base package holds more than the studio's files.
    all["scripts/other.txt"] = "unrelated";
    writePackage(content / "pak01_dir.vpk", all);
  }
  // remove_all also takes the add-on packages and the addon list written later.
  ~FakeGame() { fs::remove_all(root); }

  static void writePackage(const fs::path& path,
                           const std::unordered_map<std::string, std::string>& files) {
    auto bytes = vpk::BuildVPK(files);
    // ASSERT_TRUE only returns from writePackage, so on a build failure nothing is written and the
    // caller keeps running.
    ASSERT_TRUE(bytes) << bytes.error().message;
    spit(path, *bytes);
  }
  void addAddon(const std::string& name, const std::unordered_map<std::string, std::string>& files) {
    writePackage(content / "addons" / name, files);
  }
  // Entries as (name, enabled) in order.
  void writeAddonList(const std::vector<std::pair<std::string, bool>>& entries,
                      const std::string& le = "\n") {
    // Writes the AddonList KeyValues text with the given line ending, with "1" for an enabled
    // entry and "0" for a disabled one. Passing "\r\n" gives a CRLF file.
    std::string s = "\"AddonList\"" + le + "{" + le;
    for (auto& [n, on] : entries) s += "\t\"" + n + "\"\t\t\"" + (on ? "1" : "0") + "\"" + le;
    s += "}" + le;
    spit(addonList(), s);
  }
  fs::path addonList() const { return content / "addonlist.txt"; }
  // This is the path where the studio's package is written; the app test checks that it is gone
  // after removal.
  fs::path package() const { return content / "addons" / radial::kRadialPackageName; }

  fs::path root;
  fs::path content;
  std::string gamePath;
};

}  // namespace quivlet::radialtest
