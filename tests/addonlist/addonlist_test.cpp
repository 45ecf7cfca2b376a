// addonlist.txt: line parsing, registering, removing, moving to the top, the enabled
// order, encodings and line endings kept byte for byte, and replacing the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "addon/addonlist/addonlist.h"
#include "support/files.h"
#include "support/game_folder.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;

using testing_support::slurp;
using testing_support::spit;

// A replaced file gets a new inode (temporary file + rename).
ino_t inodeOf(const fs::path& p) {
  // st is value-initialised, so a failed stat yields inode 0 rather than indeterminate bytes.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

// A game folder with left4dead2/ in a fresh temporary folder.
// A scratch game folder per test (support/game_folder.h).
class GameDir : public ::testing::Test, protected testing_support::GameInstall {
 protected:
  GameDir() : GameInstall("quivlet-addonlist") {}
};

// ---- lines ----

TEST(AddonListLines, ParseLineAndEntry) {
  // The cases show the rules: at least four quote characters make an entry, the first quoted
  // string is the name, and the last quoted string is the flag. The flag is trimmed, and only
  // exactly "1" means enabled, so "10" is disabled.
  struct {
    const char* line;
    bool found;
    const char* name;
    bool enabled;
  } cases[] = {
      {"\t\"a.vpk\"\t\t\"1\"", true, "a.vpk", true},
      {"\t\"a.vpk\"\t\t\"0\"\r", true, "a.vpk", false},
      {"\"b.vpk\" \" 1 \"", true, "b.vpk", true},           // flag trimmed
      {"\"c.vpk\" \"x\" \"1\"", true, "c.vpk", true},       // the last quoted string is the flag
      {"\"c.vpk\" \"1\" \"0\"", true, "c.vpk", false},
      {"\"\" \"1\"", true, "", true},                       // empty name, still an entry
      {"\"workshop\\1.vpk\" \"10\"", true, "workshop\\1.vpk", false},
      {"\"AddonList\"", false, "", false},                  // two quotes only
      {"\"d.vpk\"\t\t1", false, "", false},                 // unquoted flag
      {"\"e.vpk\" \"1", false, "", false},                  // three quotes
      {"{", false, "", false},
      {"", false, "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Both parsers run on every line and must agree on whether there is an entry and on its name.
    auto n = addonlist::parseAddonListLine(c.line);
    auto e = addonlist::parseAddonListEntry(c.line);
    ASSERT_EQ(n.has_value(), c.found);
    ASSERT_EQ(e.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(*n, c.name);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->enabled, c.enabled);
  }
}

// A workshop name must start with "workshop" followed by a slash or backslash, in any case.
// Picture names need a jpg, jpeg, png, gif or webp extension at the very end, in any case.
TEST(AddonListLines, WorkshopPictureAndLineSearch) {
  EXPECT_TRUE(addonlist::isWorkshopAddonName("workshop\\1.vpk"));
  EXPECT_TRUE(addonlist::isWorkshopAddonName("WorkShop/1.vpk"));
  EXPECT_FALSE(addonlist::isWorkshopAddonName("workshop1.vpk"));
  EXPECT_FALSE(addonlist::isWorkshopAddonName("my\\workshop\\1.vpk"));
  for (const char* n : {"a.jpg", "a.JPEG", "b.png", "c.Gif", "d.webp", "x\\y.PNG"})
    EXPECT_TRUE(addonlist::isAddonImageName(n)) << n;
  for (const char* n : {"a.vpk", "jpg", "a.jpg.vpk", "a.png\\b"}) EXPECT_FALSE(addonlist::isAddonImageName(n)) << n;

  std::vector<std::string> lines = {"\"AddonList\"", "{", "\t\"a.vpk\"\t\"1\"",
                                    "\t\"workshop/2.vpk\"\t\"1\"", "}", "// } trailing", ""};
  EXPECT_EQ(addonlist::firstWorkshopLine(lines), 3);
  EXPECT_EQ(addonlist::closingBraceLine(lines), 5);
  EXPECT_EQ(addonlist::firstWorkshopLine({"{", "}"}), -1);
  EXPECT_EQ(addonlist::closingBraceLine({"{", "a"}), -1);
}

// ---- registering ----

const std::string kList =
    "\"AddonList\"\n{\n\t\"a.vpk\"\t\t\"1\"\n\t\"b.vpk\"\t\t\"0\"\n"
    "\t\"workshop\\111.vpk\"\t\t\"1\"\n}\n";

// New names go just above the first workshop line, enabled and in input order. Names already
// present, the empty name, pictures and a repeated input name are skipped.
TEST_F(GameDir, RegisterGoesBeforeWorkshopAndSkipsPresentPicturesAndEmpty) {
  spit(list, kList);
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"new.vpk", "a.vpk", "", "shot.JPG", "new.vpk", "z.vpk"}));
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\n{\n\t\"a.vpk\"\t\t\"1\"\n\t\"b.vpk\"\t\t\"0\"\n"
            "\t\"new.vpk\"\t\t\"1\"\n\t\"z.vpk\"\t\t\"1\"\n"
            "\t\"workshop\\111.vpk\"\t\t\"1\"\n}\n");
  // The file is replaced through "<list>.tmp", and no temporary file may remain afterwards.
  EXPECT_FALSE(fs::exists(list.string() + ".tmp"));

  // Everything present: the file is not rewritten.
  ino_t before = inodeOf(list);
  // Nothing new to add, so the file must keep its inode, which means it was not replaced.
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"new.vpk", "a.jpg", ""}));
  EXPECT_EQ(inodeOf(list), before);
}

// The presence check is case-sensitive, so "a.vpk" is added beside "A.VPK". Removal ignores case
// and drops both lines.
TEST_F(GameDir, RegisterComparesCaseRemoveIgnoresIt) {
  spit(list, "\"AddonList\"\n{\n\t\"A.VPK\"\t\t\"1\"\n}\n");
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"a.vpk"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"A.VPK\"\t\t\"1\"\n\t\"a.vpk\"\t\t\"1\"\n}\n");
  ASSERT_TRUE(addonlist::removeAddonListEntries(gamePath, {"a.vpk"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n}\n");
}

// The third argument inserts before the named entry, matched ignoring case. An unknown name falls
// back to the first workshop line.
TEST_F(GameDir, RegisterBeforeNamedEntryOrFallsBackToWorkshop) {
  spit(list, kList);
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"x.vpk"}, {"B.VPK"}));
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"y.vpk"}, {"nothere.vpk"}));
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\n{\n\t\"a.vpk\"\t\t\"1\"\n\t\"x.vpk\"\t\t\"1\"\n\t\"b.vpk\"\t\t\"0\"\n"
            "\t\"y.vpk\"\t\t\"1\"\n\t\"workshop\\111.vpk\"\t\t\"1\"\n}\n");
}

// With no workshop line, insertion goes above the line holding the closing brace, which here has
// trailing spaces.
TEST_F(GameDir, RegisterWithOnlyLocalPackagesGoesBeforeTheLastBraceLine) {
  spit(list, "\"AddonList\"\r\n{\r\n\t\"a.vpk\"\t\t\"1\"\r\n}  \r\n");
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"n.vpk"}));
  // Old lines keep their carriage returns; the new line has none.
  EXPECT_EQ(slurp(list), "\"AddonList\"\r\n{\r\n\t\"a.vpk\"\t\t\"1\"\r\n\t\"n.vpk\"\t\t\"1\"\n}  \r\n");
}

// The cases are: no brace at all, a '}' before the '{', and a '{' that is never closed. Each one
// fails with the same message and leaves the bytes on disk unchanged.
TEST_F(GameDir, RegisterRefusesAListWithoutABraceBlock) {
  for (std::string bad : {"\"AddonList\"\n\t\"a.vpk\" \"1\"\n", "} {", "{ no close"}) {
    spit(list, bad);
    auto r = addonlist::registerAddonListEntries(gamePath, {"n.vpk"});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "addonlist.txt 格式不正确：找不到有效的 {} 块");
    EXPECT_EQ(slurp(list), bad);
  }
}

// A missing list is not created by any edit, reads of it come back empty, and an empty game path
// or empty name list also succeeds.
TEST_F(GameDir, MissingListIsNeverAnError) {
  EXPECT_TRUE(addonlist::registerAddonListEntries(gamePath, {"n.vpk"}));
  EXPECT_TRUE(addonlist::removeAddonListEntries(gamePath, {"n.vpk"}));
  EXPECT_TRUE(addonlist::ensureAddonListFirst(gamePath, {"n.vpk"}));
  EXPECT_FALSE(fs::exists(list));
  EXPECT_TRUE(addonlist::addonListOrder(list).empty());
  EXPECT_EQ(addonlist::firstAddonListEntryName(list, {}), "");
  EXPECT_TRUE(addonlist::registerAddonListEntries("", {"n.vpk"}));
  EXPECT_TRUE(addonlist::registerAddonListEntries(gamePath, {}));
}

// ---- encodings ----

TEST_F(GameDir, GbkListStaysGbkByteForByte) {
  // "中文.vpk" and "地图.vpk" in GBK, one disabled; CRLF line ends.
  const std::string gbk = "\"AddonList\"\r\n{\r\n\t\"\xD6\xD0\xCE\xC4.vpk\"\t\t\"1\"\r\n"
                          "\t\"\xB5\xD8\xCD\xBC.vpk\"\t\t\"0\"\r\n}\r\n";
  spit(list, gbk);
  // A GBK list is decoded for reading, and only enabled entries are listed.
  EXPECT_EQ(addonlist::addonListOrder(list), std::vector<std::string>{"中文.vpk"});
  // Names passed in are skipped, matched ignoring case, so the first entry gives way to the
  // second.
  EXPECT_EQ(addonlist::firstAddonListEntryName(list, {"中文.VPK"}), "地图.vpk");

  // The new name is encoded back to GBK with a bare newline. "中文.vpk" is already present and is
  // skipped.
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"新地图.vpk", "中文.vpk"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\r\n{\r\n\t\"\xD6\xD0\xCE\xC4.vpk\"\t\t\"1\"\r\n"
                         "\t\"\xB5\xD8\xCD\xBC.vpk\"\t\t\"0\"\r\n"
                         "\t\"\xD0\xC2\xB5\xD8\xCD\xBC.vpk\"\t\t\"1\"\n}\r\n");
  // Removal matches the decoded name ignoring case, and the surrounding lines keep their exact
  // bytes.
  ASSERT_TRUE(addonlist::removeAddonListEntries(gamePath, {"地图.VPK"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\r\n{\r\n\t\"\xD6\xD0\xCE\xC4.vpk\"\t\t\"1\"\r\n"
                         "\t\"\xD0\xC2\xB5\xD8\xCD\xBC.vpk\"\t\t\"1\"\n}\r\n");
}

TEST_F(GameDir, Utf8ListStaysUtf8AndGbkWriteFailureKeepsTheFile) {
  spit(list, "\"AddonList\"\n{\n\t\"中文.vpk\"\t\t\"1\"\n}\n");
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"测试.vpk"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"中文.vpk\"\t\t\"1\"\n\t\"测试.vpk\"\t\t\"1\"\n}\n");

  // A name GBK cannot hold, for a GBK list: nothing is written.
  const std::string gbk = "\"AddonList\"\n{\n\t\"\xD6\xD0\xCE\xC4.vpk\"\t\t\"1\"\n}\n";
  spit(list, gbk);
  // The emoji has no GBK encoding, so the rewrite fails with that message prefix before the file
  // is touched.
  auto r = addonlist::registerAddonListEntries(gamePath, {"emoji-\xF0\x9F\x98\x80.vpk"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("写回 addonlist.txt 失败：")) << r.error().message;
  EXPECT_EQ(slurp(list), gbk);
}

// When the text cannot be decoded, editing and reading both work on the raw bytes, and names come
// back byte for byte.
TEST_F(GameDir, UndecodableListIsEditedAsRawBytes) {
  const std::string raw = "\"AddonList\"\n{\n\t\"\xFF\xFE.vpk\"\t\t\"1\"\n}\n";
  spit(list, raw);
  ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"n.vpk"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"\xFF\xFE.vpk\"\t\t\"1\"\n\t\"n.vpk\"\t\t\"1\"\n}\n");
  EXPECT_EQ(addonlist::addonListOrder(list), (std::vector<std::string>{"\xFF\xFE.vpk", "n.vpk"}));
}

// ---- removing, moving to the top, order ----

TEST_F(GameDir, RemoveKeepsOtherLinesAndIgnoresTwoQuoteLines) {
  // The two-quote line "a.vpk" is not an entry, so it survives the removal of "A.vpk". The empty
  // name matches nothing.
  const std::string text = "\"AddonList\"\n{\n\t\"a.vpk\"\n\t\"a.vpk\"\t\"1\"\n\t\"b.vpk\"\t\"1\"\n}";
  spit(list, text);
  ASSERT_TRUE(addonlist::removeAddonListEntries(gamePath, {"A.vpk", ""}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"a.vpk\"\n\t\"b.vpk\"\t\"1\"\n}");
  ino_t before = inodeOf(list);
  // A removal that matches nothing must leave the same inode, so the file is not replaced.
  ASSERT_TRUE(addonlist::removeAddonListEntries(gamePath, {"zzz.vpk"}));  // nothing matched: untouched
  EXPECT_EQ(inodeOf(list), before);
}

// The entry is moved above the workshop line and its flag turned from "0" to "1".
TEST_F(GameDir, EnsureFirstMovesAboveEveryOtherEntryAndIsStable) {
  spit(list, "\"AddonList\"\n{\n\t\"workshop\\1.vpk\"\t\t\"1\"\n\t\"ovnq-x.vpk\"\t\t\"0\"\n}\n");
  ASSERT_TRUE(addonlist::ensureAddonListFirst(gamePath, {"ovnq-x.vpk"}));
  const std::string want =
      "\"AddonList\"\n{\n\t\"ovnq-x.vpk\"\t\t\"1\"\n\t\"workshop\\1.vpk\"\t\t\"1\"\n}\n";
  EXPECT_EQ(slurp(list), want);
  ASSERT_TRUE(addonlist::ensureAddonListFirst(gamePath, {"OVNQ-X.vpk"}));
  // The case given wins: the old line is removed (any case), the new one registered.
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\n{\n\t\"OVNQ-X.vpk\"\t\t\"1\"\n\t\"workshop\\1.vpk\"\t\t\"1\"\n}\n");

  // A list holding only the names: they come back before the closing brace.
  spit(list, "\"AddonList\"\n{\n\t\"ovnq-x.vpk\"\t\t\"0\"\n}\n");
  // When the list holds only that entry, it goes back above the closing brace, now enabled.
  ASSERT_TRUE(addonlist::ensureAddonListFirst(gamePath, {"ovnq-x.vpk"}));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"ovnq-x.vpk\"\t\t\"1\"\n}\n");
}

// Enabled entries come back in file order. The flag " 1\t" counts once trimmed, a carriage return
// after the closing quote is tolerated, and a missing closing brace is not checked.
TEST_F(GameDir, OrderListsEnabledEntriesInFileOrder) {
  spit(list, "\"AddonList\"\n{\n\t\"c.vpk\" \"1\"\n\t\"b.vpk\" \"0\"\n\t\"two-quotes\"\n"
             "\t\"workshop\\9.vpk\" \" 1\t\"\n\t\"a.vpk\" \"1\"\r\n");  // no brace check
  EXPECT_EQ(addonlist::addonListOrder(list), (std::vector<std::string>{"c.vpk", "workshop\\9.vpk", "a.vpk"}));
}

// Eight threads each register ten distinct names. All 80 must survive, so no concurrent rewrite
// may drop another thread's entry.
TEST_F(GameDir, ConcurrentRegistrationsLoseNothing) {
  spit(list, "\"AddonList\"\n{\n}\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(addonlist::registerAddonListEntries(gamePath, {"p" + std::to_string(t) + "-" + std::to_string(i) + ".vpk"}));
    });
  for (auto& th : threads) th.join();
  auto order = addonlist::addonListOrder(list);
  EXPECT_EQ(order.size(), 80u);
}

// ---- replacing a file ----

TEST_F(GameDir, WriteReaderReplacesOrLeavesTheOldFile) {
  fs::path target = root / "f.bin";
  spit(target, "old");
  std::string big(200000, 'x');
  // The source may be a string, a stream or a reader function. Each one replaces the target's
  // whole content.
  ASSERT_TRUE(addonlist::writeReaderToFile(big, target));
  EXPECT_EQ(slurp(target), big);

  std::istringstream in("from a stream");
  ASSERT_TRUE(addonlist::writeReaderToFile(in, target));
  EXPECT_EQ(slurp(target), "from a stream");

  // The reader yields one byte and then an error. The error text must pass through unchanged, the
  // target must keep its old content, and no temporary file may remain.
  int calls = 0;
  auto failing = [&](char* buf, size_t) -> Result<size_t> {
    if (calls++ == 0) {
      buf[0] = 'p';
      return size_t{1};
    }
    return fail("source broke");
  };
  auto r = addonlist::writeReaderToFile(failing, target);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "source broke");
  EXPECT_EQ(slurp(target), "from a stream");
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));

  // The error names "<target>.tmp", which shows the write goes to the temporary file first.
  auto missing = addonlist::writeReaderToFile("x", root / "no-such-dir" / "f");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("no-such-dir/f.tmp"), std::string::npos);
}

}  // namespace
}  // namespace quivlet
