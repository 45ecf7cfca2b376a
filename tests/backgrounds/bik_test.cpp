// Background video tools on scratch game folders: detection over the add-on list, listing
// and extracting .bik files from packages, copying loose files, backups, and the BIK check
// that keeps anything else out of the game.
#include "addon/bik/bik.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "bik_fixture.h"

namespace quivlet {
namespace {

using namespace testing_addons;
using namespace testing_bik;

// Adds an add-on manager, built over a recording file-manager opener, to the game-folder fixture,
// so that ListAddonsWithBik and ParseBikFiles can be handed a manager without further setup.
class BikTools : public GameFolder {
 protected:
  addons::Manager manager{std::make_shared<desktop::RecordingFileManagerOpener>()};
};

// Each header comes from bikBytes with one field changed from its default, so each refused case
// fails on that one field. The passing cases set the accepted limits: the signature must be "BIK"
// or "KB2" followed by a known revision letter, frames must be 1 to 1000000, width 1 to 7680 and
// height 1 to 4800. The 27-byte cut ends before the last byte of the height, which bikBytes writes
// at bytes 24 to 27.
TEST(BikHeader, AcceptsBinkOneAndTwoAndRefusesEverythingElse) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"Bink 1, revision i", bikBytes("BIKi"), true},
      {"Bink 1, revision b", bikBytes("BIKb"), true},
      {"Bink 2, revision a", bikBytes("KB2a"), true},
      {"Bink 2, revision j", bikBytes("KB2j"), true},
      {"unknown revision", bikBytes("BIKz"), false},
      {"lower-case signature", bikBytes("biki"), false},
      {"a PNG renamed", std::string("\x89PNG\r\n\x1A\n") + std::string(40, '\0'), false},
      {"no frames", bikBytes("BIKi", 0), false},
      {"too many frames", bikBytes("BIKi", 1000001), false},
      {"zero width", bikBytes("BIKi", 10, 0), false},
      {"too wide", bikBytes("BIKi", 10, 7681), false},
      {"too tall", bikBytes("BIKi", 10, 640, 4801), false},
      {"largest sizes", bikBytes("BIKi", 1000000, 7680, 4800), true},
      {"header cut short", bikBytes("BIKi").substr(0, 27), false},
      {"empty", "", false},
  };
  // The case label is streamed into the failure message, because one loop covers every case.
  for (const Case& c : cases) EXPECT_EQ(bik::isBikHeader(c.bytes), c.ok) << c.what;
}

// A target name must be one path component. Empty, "." and "..", either slash and a leading slash
// are refused, while dots elsewhere, such as ".hidden" or "x..bik", are allowed.
TEST(BikNames, OnlyPlainFileNamesAreTargets) {
  for (const char* ok : {"background01.bik", "a b.bik", ".hidden", "x..bik"})
    EXPECT_TRUE(bik::isPlainFileName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../x.bik", "media/x.bik", "media\\x.bik", "/abs.bik"})
    EXPECT_FALSE(bik::isPlainFileName(bad)) << bad;
  // Built with an explicit length, because a const char* would end at the NUL and the check would
  // only see "a".
  EXPECT_FALSE(bik::isPlainFileName(std::string("a\0b", 3)));
}

// The list exercises each rule for choosing packages. a.vpk is listed twice but examined once.
// c.VPK is disabled with "0" and has an upper-case suffix, yet it is still examined and found.
// gone.vpk is not on disk, notes.txt lacks the .vpk suffix, and folder.vpk is a directory, so none
// of the three is examined. broken.vpk and b.vpk are examined but yield nothing.
TEST_F(BikTools, DetectionExaminesListedPackagesThatExistAndKeepsStoredCase) {
  spit(addons / "a.vpk",
       makeVPK({{"addoninfo.txt", "\"AddonInfo\"\n{\n\taddontitle \"Menu A\"\n}\n"},
                {"media/Background01.BIK", bikBytes()},
                {"media/background02.bik", bikBytes()},
                {"materials/x.vmt", "x"}}));
  spit(addons / "b.vpk", makeVPK({{"maps/b.bsp", "bsp"}}));
  spit(addons / "c.VPK", makeVPK({{"media/l4d2_background.bik", bikBytes()}}));
  // The list names this package with a backslash ("workshop\\7.vpk"). The result keeps that Name
  // but resolves Path to the real subfolder.
  spit(addons / "workshop" / "7.vpk", makeVPK({{"media/w.bik", bikBytes()}}));
  spit(addons / "notes.txt", "not a package");
  // Garbage with a .vpk name still counts toward the progress total, because the name and the
  // existence of a file decide what is examined, not whether the file parses.
  spit(addons / "broken.vpk", "garbage, not a package");
  fs::create_directories(addons / "folder.vpk");
  writeList(
      "\"AddonList\"\n{\n"
      "\t\"workshop\\7.vpk\"\t\t\"1\"\n"
      "\t\"c.VPK\"\t\t\"0\"\n"
      "\t\"a.vpk\"\t\t\"1\"\n"
      "\t\"gone.vpk\"\t\t\"1\"\n"
      "\t\"b.vpk\"\t\t\"1\"\n"
      "\t\"notes.txt\"\t\t\"1\"\n"
      "\t\"folder.vpk\"\t\t\"1\"\n"
      "\t\"broken.vpk\"\t\t\"1\"\n"
      "\t\"a.vpk\"\t\t\"1\"\n"
      "}\n");

  // The progress callback's shared sets are locked, so the test holds even if progress arrives
  // from more than one thread.
  std::mutex mu;
  std::multiset<std::string> names;
  std::set<int> currents;
  std::set<int> totals;
  auto found =
      bik::ListAddonsWithBik(manager, gamePath, [&](int cur, int total, const std::string& n) {
        std::lock_guard lock(mu);
        names.insert(n);
        currents.insert(cur);
        totals.insert(total);
      });
  // found is an expected-style result; on failure its error message is printed before the test
  // stops.
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].Name, "a.vpk");
  EXPECT_EQ((*found)[0].Title, "Menu A");
  EXPECT_EQ((*found)[0].Path, (addons / "a.vpk").string());
  // Names keep the case they are stored with in the package and are listed only for entries ending
  // in .bik in any case, so materials/x.vmt is left out.
  EXPECT_EQ((*found)[0].Biks,
            (std::vector<std::string>{"media/Background01.BIK", "media/background02.bik"}));
  EXPECT_EQ((*found)[1].Name, "c.VPK");
  EXPECT_EQ((*found)[2].Name, "workshop\\7.vpk");
  EXPECT_EQ((*found)[2].Path, (addons / "workshop" / "7.vpk").string());
  // examined: a, b, broken, c, workshop (once each); not gone, notes.txt or the folder
  EXPECT_EQ(names, (std::multiset<std::string>{"a.vpk", "b.vpk", "broken.vpk", "c.VPK",
                                               "workshop\\7.vpk"}));
  // Five packages are examined, so the counter runs 1 through 5 against a total of 5. Sets are
  // used because the order of the calls is not checked.
  EXPECT_EQ(currents, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(totals, (std::set<int>{5}));

  // The JSON form uses the keys name, path, title, image and biks. image is empty because this
  // package carries no image.
  nlohmann::json j = (*found)[0];
  EXPECT_EQ(j, nlohmann::json::parse(R"({"name":"a.vpk","path":")" + (addons / "a.vpk").string() +
                                     R"(","title":"Menu A","image":"",
                                     "biks":["media/Background01.BIK","media/background02.bik"]})"));
}

// Detection fails on an empty game path or an unreadable addonlist.txt, and the second message
// carries the path of the list. A malformed list is an error, but a list with no usable package
// yields an empty result.
TEST_F(BikTools, DetectionErrorsAndEmptyLists) {
  // A null progress callback is accepted.
  EXPECT_EQ(bik::ListAddonsWithBik(manager, "", nullptr).error().message, "游戏路径未设置");
  auto missing = bik::ListAddonsWithBik(manager, gamePath, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("无法读取 addonlist.txt："));
  EXPECT_TRUE(missing.error().message.ends_with("（路径：" + list.string() + "）"));

  struct Case {
    const char* list;
    const char* error;  // "" → an empty result
  } cases[] = {
      {"\"AddonList\"\n", "addonlist.txt 格式不正确：找不到有效的 {} 块"},
      {"} \"a.vpk\" \"1\" {", "addonlist.txt 格式不正确：找不到有效的 {} 块"},
      {"\"AddonList\"\n{\n}\n", ""},
      {"\"AddonList\"\n{\n\t\"gone.vpk\"\t\"1\"\n}\n", ""},
  };
  for (const Case& c : cases) {
    writeList(c.list);
    int calls = 0;
    auto r =
        bik::ListAddonsWithBik(manager, gamePath, [&](int, int, const std::string&) { ++calls; });
    // A non-empty expected message marks a case that must fail.
    if (*c.error) {
      ASSERT_FALSE(r) << c.list;
      EXPECT_EQ(r.error().message, c.error);
    } else {
      ASSERT_TRUE(r) << c.list;
      EXPECT_TRUE(r->empty());
      EXPECT_EQ(calls, 0) << "a package missing from disk sends no progress";
    }
  }
}

// ParseBikFiles works on one package path. A package without .bik entries and a package that
// cannot be read give different messages, and an absent file reports the same as junk.
TEST_F(BikTools, ParsingListsBikFilesOrSaysWhyNot) {
  spit(addons / "menu.vpk", makeVPK({{"media/Background01.BIK", bikBytes()}, {"readme.txt", "x"}}));
  spit(addons / "none.vpk", makeVPK({{"readme.txt", "x"}}));
  spit(addons / "junk.vpk", "not a package at all");
  auto files = bik::ParseBikFiles(manager, (addons / "menu.vpk").string());
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Name, "media/Background01.BIK");
  // Each entry serialises to an object holding only its name.
  EXPECT_EQ(nlohmann::json(*files),
            nlohmann::json::parse(R"([{"name":"media/Background01.BIK"}])"));

  struct Case {
    fs::path pkg;
    const char* error;
  } cases[] = {
      {addons / "none.vpk", "VPK 中未找到 .bik 背景文件"},
      {addons / "junk.vpk", "VPK 文件中未找到任何文件"},
      {addons / "absent.vpk", "VPK 文件中未找到任何文件"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bik::ParseBikFiles(manager, c.pkg.string()).error().message, c.error) << c.pkg;
}

// One package feeds several targets, including the same source twice. A game file that is about to
// be overwritten is copied once to "<name>.ovnq.bak", and a target that did not exist gets no
// backup.
TEST_F(BikTools, ExtractionWritesUnderTargetNamesAndKeepsTheOriginalOnce) {
  std::string one = bikBytes("BIKi", 240, 1280, 720, 500, 'a');
  std::string two = bikBytes("KB2a", 100, 1920, 1080, 700, 'k');
  fs::path pkg = addons / "menu.vpk";
  spit(pkg, makeVPK({{"media/Background01.BIK", one},
                     {"media/two.bik", two},
                     {"media/fake.bik", "this is not a video, only text of some length...."}}));
  fs::path media = game / "left4dead2" / "media";
  spit(media / "background01.bik", "the game's own video");

  // Sources are matched against the names stored in the package; two mappings here reuse
  // media/two.bik.
  ASSERT_TRUE(bik::ExtractBikFiles(pkg.string(), media.string(),
                                   {{"media/Background01.BIK", "background01.bik"},
                                    {"media/two.bik", "background02.bik"},
                                    {"media/two.bik", "background03.bik"}}));
  EXPECT_EQ(slurp(media / "background01.bik"), one);
  EXPECT_EQ(slurp(media / "background02.bik"), two);
  EXPECT_EQ(slurp(media / "background03.bik"), two);
  EXPECT_EQ(slurp(media / "background01.bik.ovnq.bak"), "the game's own video");
  EXPECT_FALSE(fs::exists(media / "background02.bik.ovnq.bak"));

  // a second replacement keeps the first original in the backup
  ASSERT_TRUE(
      bik::ExtractBikFiles(pkg.string(), media.string(), {{"media/two.bik", "background01.bik"}}));
  // The second replacement overwrites background01.bik but leaves the backup holding the game's
  // own video, not the first replacement.
  EXPECT_EQ(slurp(media / "background01.bik"), two);
  EXPECT_EQ(slurp(media / "background01.bik.ovnq.bak"), "the game's own video");

  // Every refused case below starts with a valid mapping or names a valid source. The snapshot
  // shows that all mappings are checked before anything is written.
  auto before = treeOf(media);
  struct Case {
    std::vector<bik::BikMapping> mappings;
    std::string error;
  } cases[] = {
      {{}, "未指定要提取的文件"},
      {{{"media/two.bik", "ok.bik"}, {"media/fake.bik", "x.bik"}},
       "不是有效的 BIK 视频文件: media/fake.bik"},
      {{{"media/two.bik", "ok.bik"}, {"media/nope.bik", "x.bik"}},
       "VPK 中未找到文件: media/nope.bik"},
      {{{"media/background01.bik", "x.bik"}}, "VPK 中未找到文件: media/background01.bik"},
      {{{"media/two.bik", "../escape.bik"}}, "目标文件名无效: ../escape.bik"},
      {{{"media/two.bik", "sub/x.bik"}}, "目标文件名无效: sub/x.bik"},
  };
  // The lookup is case-sensitive: "media/background01.bik" is not found although
  // "media/Background01.BIK" is in the package.
  for (const Case& c : cases) {
    auto r = bik::ExtractBikFiles(pkg.string(), media.string(), c.mappings);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message, c.error);
  }
  EXPECT_EQ(treeOf(media), before) << "a refused extraction writes nothing";
  // The "../escape.bik" target would have landed one level above media if it had been written.
  EXPECT_FALSE(fs::exists(game / "left4dead2" / "escape.bik"));
}

// Every source is read and checked as BIK before the first copy, so one refused file stops the
// whole batch. A target folder that does not exist yet is created.
TEST_F(BikTools, CopyChecksEverySourceFirstThenCopiesInOrder) {
  fs::path src = root / "picked";
  std::string a = bikBytes("BIKi", 10, 640, 480, 100, 'a');
  // "BIKh" is another accepted Bink 1 revision.
  std::string b = bikBytes("BIKh", 20, 800, 600, 200, 'b');
  spit(src / "a.bik", a);
  spit(src / "b.bik", b);
  spit(src / "movie.bik", "RIFF....AVI not a bink video at all, just some bytes");
  fs::path media = game / "left4dead2" / "media";  // not there yet: created

  // Sources are absolute paths on disk, unlike extraction, where sources are names inside a
  // package.
  ASSERT_TRUE(bik::CopyBikFiles(media.string(), {{(src / "a.bik").string(), "background01.bik"},
                                                 {(src / "b.bik").string(), "background02.bik"}}));
  EXPECT_EQ(slurp(media / "background01.bik"), a);
  EXPECT_EQ(slurp(media / "background02.bik"), b);

  auto before = treeOf(media);
  struct Case {
    std::vector<bik::BikCopyMapping> mappings;
    std::string error;
  } cases[] = {
      {{}, "未指定要复制的文件"},
      {{{(src / "b.bik").string(), "background01.bik"}, {(src / "movie.bik").string(), "x.bik"}},
       "不是有效的 BIK 视频文件: " + (src / "movie.bik").string()},
      {{{(src / "missing.bik").string(), "x.bik"}},
       "读取源文件失败 " + (src / "missing.bik").string() + ": No such file or directory"},
      {{{(src / "a.bik").string(), ".."}}, "目标文件名无效: .."},
  };
  // These cases run after the first copy, so background01.bik holds a. The first case would
  // overwrite it with b before reaching movie.bik, but it stays a.
  for (const Case& c : cases) {
    auto r = bik::CopyBikFiles(media.string(), c.mappings);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message, c.error);
  }
  EXPECT_EQ(treeOf(media), before) << "nothing is copied when one source is refused";
  EXPECT_EQ(slurp(media / "background01.bik"), a);

  // a target folder that cannot be created
  spit(root / "plainfile", "x");
  // A regular file in the way makes the target folder impossible to create.
  auto r = bik::CopyBikFiles((root / "plainfile" / "media").string(),
                             {{(src / "a.bik").string(), "x.bik"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("创建目标目录失败: ")) << r.error().message;
}

// Names missing from the media folder are skipped without error, and progress counts only the
// files copied: three names, two present, total 2 with current 1 and 2. The backup folder and its
// parents are created as needed.
TEST_F(BikTools, BackupSkipsMissingNamesAndReportsEachFile) {
  fs::path media = game / "left4dead2" / "media";
  spit(media / "background01.bik", bikBytes("BIKi", 1, 1, 1, 10, 'x'));
  spit(media / "background03.bik", "third");
  fs::path backup = root / "backups" / "menu";

  std::vector<bik::BackupProgress> events;
  auto progress = [&](const bik::BackupProgress& p) { events.push_back(p); };
  ASSERT_TRUE(bik::BackupBikFiles(media.string(),
                                  {"background01.bik", "background02.bik", "background03.bik"},
                                  backup.string(), progress));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(nlohmann::json(events[0]),
            (nlohmann::json{{"current", 1}, {"total", 2}, {"name", "background01.bik"}}));
  EXPECT_EQ(nlohmann::json(events[1]),
            (nlohmann::json{{"current", 2}, {"total", 2}, {"name", "background03.bik"}}));
  EXPECT_EQ(slurp(backup / "background01.bik"), slurp(media / "background01.bik"));
  EXPECT_EQ(slurp(backup / "background03.bik"), "third");
  EXPECT_EQ(treeOf(backup), (std::vector<std::string>{"background01.bik", "background03.bik"}));

  // backing up again replaces the earlier copies
  spit(media / "background03.bik", "third, changed");
  // A null progress callback is accepted here too.
  ASSERT_TRUE(bik::BackupBikFiles(media.string(), {"background03.bik"}, backup.string(), nullptr));
  EXPECT_EQ(slurp(backup / "background03.bik"), "third, changed");

  events.clear();
  ASSERT_TRUE(
      bik::BackupBikFiles(media.string(), {"nope.bik"}, (root / "empty").string(), progress));
  EXPECT_TRUE(events.empty());
  // fs::is_empty would throw on a missing path, so this also shows the backup folder is created
  // even when no file is copied.
  EXPECT_TRUE(fs::is_empty(root / "empty"));

  // Backup names are checked like copy targets; a path that climbs out of the media folder is
  // refused.
  EXPECT_EQ(bik::BackupBikFiles(media.string(), {"../../addonlist.txt"}, backup.string(), progress)
                .error()
                .message,
            "文件名无效: ../../addonlist.txt");
  spit(root / "plainfile", "x");
  auto r = bik::BackupBikFiles(media.string(), {"background01.bik"},
                               (root / "plainfile" / "b").string(), progress);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("创建备份目录失败: ")) << r.error().message;
}

// The folder's existence is checked before the opener is called. The opener then gets one "folder"
// request, and an opener failure is returned with its message unchanged.
TEST_F(BikTools, OpeningTheBackupFolderNeedsItToExist) {
  desktop::RecordingFileManagerOpener opener;
  EXPECT_EQ(bik::OpenBackupDir(opener, (root / "nope").string()).error().message,
            "备份目录不存在: " + (root / "nope").string());
  ASSERT_TRUE(bik::OpenBackupDir(opener, root.string()));
  ASSERT_EQ(opener.calls().size(), 1u);
  EXPECT_EQ(opener.calls()[0].kind, "folder");
  EXPECT_EQ(opener.calls()[0].path, root.string());
  opener.failWith("no file manager");
  EXPECT_EQ(bik::OpenBackupDir(opener, root.string()).error().message, "no file manager");
}

}  // namespace
}  // namespace quivlet
