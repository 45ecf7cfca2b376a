// Subtitle name replacement and loose caption overrides with their backups and markers.
#include "gamefiles/names/subtitles.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace quivlet {
namespace {

namespace fs = std::filesystem;

// Only the value of each "key" "value" line changes. Latin names match as whole words in any case,
// Cyrillic included, while Chinese names match inside running text. Longer names are tried first,
// and names are literal, not patterns. Keys, lines with text before the key, lines with an
// unclosed key and CRLF endings are left as they are.
TEST(SubtitleNames, ReplacementRules) {
  struct Case {
    const char* what;
    names::replacementMap map;
    std::string in, out;
  } cases[] = {
      {"word boundaries, any case, key kept",
       {{"Bill", "比尔"}},
       "\"Bill.Hello\" \"Bill, bill, BILL and Billy\"",
       "\"Bill.Hello\" \"比尔, 比尔, 比尔 and Billy\""},
      {"Chinese names inside running text",
       {{"比尔", "威廉"}},
       "\"k\" \"我是比尔你好\"",
       "\"k\" \"我是威廉你好\""},
      {"longer name first",
       {{"Nick", "A"}, {"Nickolas", "B"}},
       "\"k\" \"Nickolas and Nick\"",
       "\"k\" \"B and A\""},
      {"text before the key", {{"Bill", "X"}}, "x \"Bill\" \"Bill\"", "x \"Bill\" \"Bill\""},
      {"unclosed key", {{"Bill", "X"}}, "\"Bill Bill", "\"Bill Bill"},
      {"carriage returns kept",
       {{"Bill", "X"}},
       "\t\"a\" \"Bill\"\r\n\"b\" \"none\"\r\n",
       "\t\"a\" \"X\"\r\n\"b\" \"none\"\r\n"},
      {"markup is plain text",
       {{"clr", "X"}},
       "\"a\" \"<clr:1,2,3>Bill\"",
       "\"a\" \"<X:1,2,3>Bill\""},
      {"metacharacters are literal", {{"A.B", "X"}}, "\"k\" \"A.B AxB\"", "\"k\" \"X AxB\""},
      {"empty map", {}, "\"k\" \"Bill\"", "\"k\" \"Bill\""},
      {"Unicode case folding", {{"Билл", "X"}}, "\"k\" \"БИЛЛ\"", "\"k\" \"X\""},
  };
  // Each case's description is attached to its failure message, so a failing rule is named.
  for (const auto& c : cases) EXPECT_EQ(names::replaceSubtitleNames(c.in, c.map), c.out) << c.what;
}

// For each changed character, both the current game-language name (trimmed) and the English name
// map to the new one. Nick is unchanged and adds nothing, and Zoey appears once because both
// languages spell it the same way.
TEST(SubtitleNames, ReplacementMapCandidates) {
  names::tokenMap game = {{"L4D360UI_NamVet", " 比尔 "}, {"L4D360UI_TeenGirl", "Zoey"}};
  names::tokenMap english = {{"L4D360UI_NamVet", "Bill"}, {"L4D360UI_TeenGirl", "Zoey"}};
  auto m = names::buildSubtitleReplacements({{"bill", "威廉"}, {"zoey", "Zoey2"}, {"nick", "Nick"}}, game,
                                     english);
  names::replacementMap want = {{"比尔", "威廉"}, {"Bill", "威廉"}, {"Zoey", "Zoey2"}};
  EXPECT_EQ(m, want);
}

// A unique /tmp directory, removed with all its contents when the test ends.
struct TempDir {
  TempDir() {
    char t[] = "/tmp/quivlet-subs-XXXXXX";
    root = mkdtemp(t);
  }
  ~TempDir() { fs::remove_all(root); }
  fs::path root;
};

using testing_support::slurp;

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // A folder that does not exist gives an empty map, so a folder that was never created compares
  // equal to an empty snapshot.
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? slurp(e.path()) : "<dir>";
  return out;
}

// A game-owned .dat is moved to a .bak before being replaced, and a .dat that did not exist gets a
// .new marker instead. Restoring uses both to put the folder back exactly, and a second restore
// must change nothing.
TEST(SubtitleOverrides, BackupsOnceMarkersAndExactRestore) {
  TempDir d;
  fs::create_directories(d.root / "resource");
  std::ofstream(d.root / "resource/subtitles_english.dat", std::ios::binary) << "game's own";
  std::ofstream(d.root / "resource/other.txt") << "keep";
  auto before = snapshot(d.root);

  std::unordered_map<std::string, std::string> first = {{"subtitles_english.dat", "ours 1"},
                                                        {"subtitles_schinese.dat", "ours A"}};
  // The map keys are bare file names; the function writes them under the root's resource folder.
  ASSERT_TRUE(names::writeSubtitleOverrides(d.root, first));
  EXPECT_EQ(slurp(d.root / "resource/subtitles_english.dat.ovnq-character-names.bak"),
            "game's own");
  EXPECT_TRUE(fs::exists(d.root / "resource/subtitles_schinese.dat.ovnq-character-names.new"));
  EXPECT_TRUE(names::subtitleOverridden(d.root, "subtitles_schinese.dat"));
  // A second write keeps the first backup and adds no backup of our own file.
  ASSERT_TRUE(names::writeSubtitleOverrides(
      d.root, {{"subtitles_english.dat", "ours 2"}, {"subtitles_schinese.dat", "ours B"}}));
  EXPECT_EQ(slurp(d.root / "resource/subtitles_english.dat.ovnq-character-names.bak"),
            "game's own");
  EXPECT_FALSE(fs::exists(d.root / "resource/subtitles_schinese.dat.ovnq-character-names.bak"));
  EXPECT_EQ(slurp(d.root / "resource/subtitles_english.dat"), "ours 2");

  ASSERT_TRUE(names::restoreSubtitleOverrides(d.root));
  EXPECT_EQ(snapshot(d.root), before);  // the created file is gone, the game's is back
  EXPECT_FALSE(names::subtitleOverridden(d.root, "subtitles_english.dat"));
  ASSERT_TRUE(names::restoreSubtitleOverrides(d.root));  // nothing left to do
  EXPECT_EQ(snapshot(d.root), before);
}

// Restoring a missing folder and writing an empty set both succeed, and neither creates a resource
// folder. When resource is a regular file, the write fails with the directory-creation error.
TEST(SubtitleOverrides, MissingFolderAndFailures) {
  TempDir d;
  EXPECT_TRUE(names::restoreSubtitleOverrides(d.root / "nothing"));
  EXPECT_TRUE(names::writeSubtitleOverrides(d.root, {}));
  EXPECT_FALSE(fs::exists(d.root / "resource"));
  // A resource path that is a file cannot hold overrides.
  std::ofstream(d.root / "resource") << "file";
  auto r = names::writeSubtitleOverrides(d.root, {{"subtitles_english.dat", "x"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("创建游戏字幕目录失败: ")) << r.error().message;
}

// Compiled output starts with the VCCD magic. A source missing its Language field fails with the
// compile-failure prefix followed by the parser's reason.
TEST(SubtitleCompile, CompilesRewrittenSourceAndReportsFailures) {
  auto ok = names::compileSubtitles("\"lang\" { \"Language\" \"english\" \"Tokens\" { \"a\" \"b\" } }");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->substr(0, 4), "VCCD");
  auto bad = names::compileSubtitles("\"lang\" {");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "字幕编译失败: 字幕源不完整：缺少 \"Language\"");
}

}  // namespace
}  // namespace quivlet
