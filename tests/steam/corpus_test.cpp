// Real Steam files written by Steam (collected by another project, read in place): the
// values that project's own snapshots assert.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "steam/discovery.h"
#include "steam/vdf.h"
#include "util/files.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;

// The corpus path comes from the QUIVLET_CORPUS_DIR build definition, and every test here skips
// when the folder is missing, so a checkout without the corpus still passes.
const fs::path kDir = fs::path(QUIVLET_CORPUS_DIR) / "steam_vdf" / "steamlocate";

// Looks a node up by its key chain through findBySuffix and returns its value, or the marker
// "<absent>", so a missing key shows up as a readable mismatch instead of a null dereference.
std::string value(const std::vector<steam::vdfNode>& nodes, std::vector<std::string> chain) {
  const steam::vdfNode* n = steam::findBySuffix(nodes, chain);
  return n ? n->value : "<absent>";
}

TEST(SteamCorpus, AppManifestsGiveTheirSnapshotValues) {
  if (!fs::exists(kDir)) GTEST_SKIP() << "corpus folder absent: " << kDir;
  // Each case pairs key chains with the exact value expected at that chain, plus the number of
  // children InstalledDepots must have.
  struct Case {
    const char* file;
    std::vector<std::pair<std::vector<std::string>, std::string>> values;
    size_t depots;
  } cases[] = {
      {"appmanifest_230410.acf",
       {{{"installdir"}, "Warframe"},
        {{"name"}, "Warframe"},
        {{"buildid"}, "6988007"},
        {{"SizeOnDisk"}, "29070834580"},
        {{"StateFlags"}, "4"},
        {{"LastUpdated"}, "1630871495"},
        {{"LauncherPath"}, "C:\\Program Files (x86)\\Steam\\steam.exe"},
        {{"InstallScripts", "230411"}, "installscript.vdf"},
        {{"InstalledDepots", "230411", "manifest"}, "1659398175797234554"},
        {{"UserConfig", "language"}, "english"}},
       1},
      {"appmanifest_599140.acf",
       {{{"installdir"}, "Graveyard Keeper"},
        {{"StateFlags"}, "6"},
        {{"ScheduledAutoUpdate"}, "1678457806"},
        {{"TargetBuildID"}, "8559806"},
        {{"InstalledDepots", "599143", "size"}, "1805798572"},
        {{"MountedConfig", "language"}, "english"}},
       1},
      {"appmanifest_4000.acf",
       {{{"installdir"}, "GarrysMod"}, {{"name"}, "Garry's Mod"}, {{"InstalledDepots", "4003", "size"}, "281149259"}},
       2},
      {"appmanifest_2519830.acf", {{{"appid"}, "2519830"}, {{"installdir"}, "Resonite"}}, 2},
  };
  for (const Case& c : cases) {
    auto text = util::read_file(kDir / c.file);
    ASSERT_TRUE(text) << text.error().message;
    steam::vdfParser p(*text);
    auto nodes = p.parseNodes();
    // complete() must be true after parsing, because a parse that stopped early could still return
    // nodes, and the counts and values alone would not catch it.
    EXPECT_TRUE(p.complete()) << c.file;
    // A manifest has exactly one top-level node, AppState, and every chain below is searched from
    // it.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].key, "AppState");
    for (auto& [chain, expected] : c.values) EXPECT_EQ(value(nodes, chain), expected) << c.file << " " << chain[0];
    const steam::vdfNode* depots = steam::findBySuffix(nodes, {"InstalledDepots"});
    ASSERT_NE(depots, nullptr);
    EXPECT_EQ(depots->children.size(), c.depots) << c.file;
    // The escaped LauncherPath: the offsets cover the bytes as written.
    if (const steam::vdfNode* lp = steam::findBySuffix(nodes, {"LauncherPath"})) {
      // valueStart and valueEnd index the raw text, not the unescaped value: the node holds single
      // backslashes, while the substring still shows the doubled ones written in the file.
      EXPECT_EQ(text->substr(lp->valueStart, lp->valueEnd - lp->valueStart),
                "C:\\\\Program Files (x86)\\\\Steam\\\\steam.exe");
    }
  }
}

TEST(SteamCorpus, ManifestsReadInPlaceThroughALibrary) {
  if (!fs::exists(kDir)) GTEST_SKIP() << "corpus folder absent: " << kDir;
  char tmpl[] = "/tmp/quivlet-steamlib-XXXXXX";
  // mkdtemp rewrites the XXXXXX suffix in place and returns the folder it created; the steamapps
  // subfolder is where readAppInstallDir expects manifests.
  fs::path lib = mkdtemp(tmpl);
  fs::create_directories(lib / "steamapps");
  struct Case {
    const char* appid;
    const char* installdir;
    bool installed;
  } cases[] = {{"230410", "Warframe", true}, {"599140", "Graveyard Keeper", true},
               {"4000", "GarrysMod", true}, {"2519830", "Resonite", true}};
  for (const Case& c : cases) {
    std::string name = std::string("appmanifest_") + c.appid + ".acf";
    // A symlink rather than a copy checks that the manifest is followed and read where the corpus
    // keeps it.
    fs::create_symlink(kDir / name, lib / "steamapps" / name);
    auto app = steam::readAppInstallDir(lib, c.appid);
    ASSERT_TRUE(app) << app.error().message;
    // The install folder is built as steamapps/common/<installdir> under the library, from the
    // manifest's installdir value.
    EXPECT_EQ(app->dir, lib / "steamapps" / "common" / c.installdir);
    EXPECT_EQ(app->installed, c.installed) << c.appid;
  }
  fs::remove_all(lib);
}

TEST(SteamCorpus, LibraryFolderFile) {
  if (!fs::exists(kDir)) GTEST_SKIP() << "corpus folder absent: " << kDir;
  auto text = util::read_file(kDir / "libraryfolder.vdf");
  ASSERT_TRUE(text);
  auto nodes = steam::parseVDF(*text);
  EXPECT_EQ(value(nodes, {"libraryfolder", "contentid"}), "1298765432109876543");
  // The label key is present with an empty value, so it must come back as "" rather than
  // "<absent>".
  EXPECT_EQ(value(nodes, {"libraryfolder", "label"}), "");
}

}  // namespace
}  // namespace quivlet
