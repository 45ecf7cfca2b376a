// Extraction: everything into a folder (never outside it), selected entries under chosen
// names, one entry beside the package, previews as data URLs, and the bound methods.
#include <gtest/gtest.h>

#include <set>

#include "addon/vpk/vpk.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

using namespace vpktest;

// Builds one raw record for rawTree; the archive field keeps its default unless a test sets it to
// place bytes in a numbered archive.
RawEntry entry(std::string ext, std::string dir, std::string name, uint32_t offset, uint32_t length,
               std::string preload = "") {
  RawEntry e;
  e.ext = std::move(ext);
  e.dir = std::move(dir);
  e.name = std::move(name);
  e.offset = offset;
  e.length = length;
  e.preload = std::move(preload);
  return e;
}

// Relative paths of every regular file below root; folders are not listed, so an empty folder left
// behind does not show.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
  return out;
}

TEST(VPKExtract, AllFilesWithProgress) {
  TempDir tmp;
  auto bytes = vpk::BuildVPK({{"readme", "r"}, {"scripts/vscripts/a.nut", "nut"}, {"b.txt", ""}});
  ASSERT_TRUE(bytes);
  std::string pkg = tmp.write("pkg.vpk", *bytes);
  std::vector<std::string> seen;
  // The callback gets a count starting at 1, the total and the entry path, expected in the order
  // the entries were given; out/deeper does not exist yet, so extraction must create it.
  auto done = vpk::extractAllVPKFiles(pkg, tmp.path() / "out/deeper",
                                 [&](int n, int total, const std::string& p) {
                                   EXPECT_EQ(total, 3);
                                   seen.push_back(std::to_string(n) + ":" + p);
                                 });
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(seen, (std::vector<std::string>{"1:readme", "2:scripts/vscripts/a.nut", "3:b.txt"}));
  EXPECT_EQ(slurp(tmp.path() / "out/deeper/scripts/vscripts/a.nut"), "nut");
  EXPECT_EQ(slurp(tmp.path() / "out/deeper/readme"), "r");
  EXPECT_TRUE(fs::exists(tmp.path() / "out/deeper/b.txt"));

  // ExtractVPKToDir: the folder beside the package, named after it.
  auto dir = vpk::extractVPKToDir(pkg);
  ASSERT_TRUE(dir) << dir.error().message;
  // extractVPKToDir picks the folder beside pkg.vpk named after its stem, pkg.
  EXPECT_EQ(*dir, (tmp.path() / "pkg").string());
  EXPECT_EQ(filesBelow(*dir), (std::set<std::string>{"readme", "b.txt", "scripts/vscripts/a.nut"}));
}

// Entries whose paths climb out, are absolute or name a drive are skipped; the others are
// written, and nothing appears outside the output folder.
TEST(VPKExtract, NeverWritesOutsideTheOutputFolder) {
  TempDir tmp;
  // Each entry takes the one byte at its own offset, so a file's content tells which entry wrote
  // it: ok2 sits at offset 7 and must read "7".
  const std::string data = "0123456789";
  // Six entries climb out, name an absolute folder or name a drive; good, good\inner and a/./b
  // stay inside, the last landing in a/b.
  std::vector<RawEntry> entries = {
      entry("txt", " ", "..\\..\\evil1", 0, 1), entry("txt", "..", "evil2", 1, 1),
      entry("txt", "../..", "evil3", 2, 1),     entry("txt", "/tmp", "evil4", 3, 1),
      entry("txt", "C:", "evil5", 4, 1),        entry("txt", "a/../../..", "evil6", 5, 1),
      entry("txt", "good", "ok", 6, 1),         entry("txt", "good\\inner", "ok2", 7, 1),
      entry("txt", "a/./b", "ok3", 8, 1),
  };
  std::string pkg = tmp.write("box/evil.vpk", rawPackage(1, rawTree(entries), data));
  int written = 0;
  // total counts all nine entries, skipped ones included, while n last reaches 3, the number
  // written.
  auto done =
      vpk::extractAllVPKFiles(pkg, tmp.path() / "box/out/x", [&](int n, int total, const std::string&) {
        written = n;
        EXPECT_EQ(total, 9);
      });
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(written, 3);
  // Listing all of tmp catches any file written beside the output folder, not only inside it.
  EXPECT_EQ(filesBelow(tmp.path()),
            (std::set<std::string>{"box/evil.vpk", "box/out/x/good/ok.txt",
                                   "box/out/x/good/inner/ok2.txt", "box/out/x/a/b/ok3.txt"}));
  EXPECT_EQ(slurp(tmp.path() / "box/out/x/good/inner/ok2.txt"), "7");
  EXPECT_FALSE(fs::exists("/tmp/evil4.txt"));
}

// Files whose bytes cannot be read (a missing or short numbered archive) are skipped, with
// nothing left of them; every other file is still written, and the answer counts and names
// the skipped ones.
TEST(VPKExtract, UnreadableFilesAreSkippedAndNamed) {
  TempDir tmp;
  // Eleven entries: a in the package's own data, seven one-byte entries in archive 1, p in archive
  // 0, and s and t in archive 2. The name p_dir.vpk makes the archives p_000, p_001 and p_002, and
  // the output folder p_dir.
  auto inArchive = [](std::string name, uint16_t archive, uint32_t offset, uint32_t length,
                      std::string preload = "") {
    RawEntry e = entry("txt", " ", std::move(name), offset, length, std::move(preload));
    e.archive = archive;
    return e;
  };
  std::vector<RawEntry> tree = {entry("txt", " ", "a", 0, 2)};
  for (int i = 1; i <= 7; ++i) tree.push_back(inArchive("m" + std::to_string(i), 1, i, 1));
  tree.push_back(inArchive("p", 0, 0, 3));
  tree.push_back(inArchive("s", 2, 0, 5, "pre"));  // archive 2 is two bytes short for it
  tree.push_back(inArchive("t", 2, 1, 2));
  std::string pkg = tmp.write("p_dir.vpk", rawPackage(1, rawTree(tree), "aa"));
  tmp.write("p_000.vpk", "xyz");
  tmp.write("p_002.vpk", "abc");
  const fs::path out = tmp.path() / "p_dir";

  auto partly = vpk::extractVPKToDir(pkg);
  ASSERT_FALSE(partly);
  // With p_001 absent, m1 to m7 cannot be opened and s is short: 8 failures against 3 written.
  // Only the first five names are listed before 等, and the reason quoted is the archive-1 open
  // failure.
  const std::string head = "8 个文件无法解压（共 11 个，其余 3 个已写入 " + out.string() +
                           "）：m1.txt、m2.txt、m3.txt、m4.txt、m5.txt 等。原因：无法打开 VPK 分卷 p_001.vpk: ";
  EXPECT_TRUE(partly.error().message.starts_with(head)) << partly.error().message;
  EXPECT_EQ(filesBelow(out), (std::set<std::string>{"a.txt", "p.txt", "t.txt"}));  // no temporaries
  EXPECT_EQ(slurp(out / "a.txt"), "aa");
  EXPECT_EQ(slurp(out / "p.txt"), "xyz");
  EXPECT_EQ(slurp(out / "t.txt"), "bc");

  // A short read alone: one name, no "等", the read failure as the reason.
  std::string archive1;
  // Archive 1 becomes "01234567", so each m_i at offset i reads the digit i.
  for (int i = 0; i <= 7; ++i) archive1 += static_cast<char>('0' + i);
  tmp.write("p_001.vpk", archive1);
  int progressed = 0;
  // Progress fires only for the ten files written, while total still counts all 11.
  auto shortOnly = vpk::extractAllVPKFiles(pkg, out, [&](int, int total, const std::string&) {
    EXPECT_EQ(total, 11);
    ++progressed;
  });
  ASSERT_FALSE(shortOnly);
  EXPECT_TRUE(shortOnly.error().message.starts_with("1 个文件无法解压（共 11 个，其余 10 个已写入 " +
                                                    out.string() + "）：s.txt。原因：读取 VPK 文件数据失败 s.txt: "))
      << shortOnly.error().message;
  EXPECT_EQ(progressed, 10);
  EXPECT_EQ(slurp(out / "m7.txt"), "7");
  EXPECT_FALSE(fs::exists(out / "s.txt"));

  // With five bytes in archive 2, s is its preload "pre" followed by "abcde", and t at offset 1
  // still reads "bc".
  tmp.write("p_002.vpk", "abcde");
  auto whole = vpk::extractVPKToDir(pkg);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(slurp(out / "s.txt"), "preabcde");
  EXPECT_EQ(filesBelow(out).size(), 11u);
}

TEST(VPKExtract, WriteFailures) {
  TempDir tmp;
  auto bytes = vpk::BuildVPK({{"a/b.txt", "x"}});
  std::string pkg = tmp.write("p.vpk", *bytes);
  std::string blocker = tmp.write("file", "not a folder");
  // An output path that is an existing file fails when the folder is created, before any entry is
  // handled.
  auto outIsFile = vpk::extractAllVPKFiles(pkg, blocker);
  ASSERT_FALSE(outIsFile);
  EXPECT_TRUE(outIsFile.error().message.starts_with("创建输出目录失败: "))
      << outIsFile.error().message;

  tmp.write("out2/a", "a file where a folder is needed");
  // out2/a is a file where a folder is needed, so the one entry fails and is reported in the
  // summary form, with 0 written.
  auto blocked = vpk::extractAllVPKFiles(pkg, tmp.path() / "out2");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message.starts_with(
      "1 个文件无法解压（共 1 个，其余 0 个已写入 " + (tmp.path() / "out2").string() +
      "）：a/b.txt。原因：写入文件失败 " + (tmp.path() / "out2/a/b.txt").string() + ": "))
      << blocked.error().message;
}

TEST(VPKExtract, SelectedFilesUnderChosenNames) {
  TempDir tmp;
  auto bytes = vpk::BuildVPK({{"media/bg.bik", "video"}, {"media/other.bik", "no"}});
  std::string pkg = tmp.write("p.vpk", *bytes);
  // Each pair maps an entry to a target name in out. One entry may go under several names, and a
  // pair naming a missing entry is skipped without failing the call.
  auto done = vpk::extractFilesMapped(pkg, tmp.path() / "out",
                                 {{"media/bg.bik", "one.bik"},
                                  {"media/bg.bik", "two.bik"},
                                  {"media/missing.bik", "never.bik"}});
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(filesBelow(tmp.path() / "out"), (std::set<std::string>{"one.bik", "two.bik"}));
  EXPECT_EQ(slurp(tmp.path() / "out/one.bik"), "video");
  EXPECT_EQ(slurp(tmp.path() / "out/two.bik"), "video");

  auto none = vpk::extractFilesMapped(pkg, tmp.path() / "out", {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "未指定要提取的文件");
  // A target that climbs is refused, and nothing appears outside out.
  auto climbing = vpk::extractFilesMapped(pkg, tmp.path() / "out", {{"media/bg.bik", "../x.bik"}});
  ASSERT_FALSE(climbing);
  EXPECT_EQ(climbing.error().message, "目标文件名无效: ../x.bik");
  EXPECT_FALSE(fs::exists(tmp.path() / "x.bik"));
  // Target folders are not created.
  auto noFolder = vpk::extractFilesMapped(pkg, tmp.path() / "out", {{"media/bg.bik", "sub/x.bik"}});
  ASSERT_FALSE(noFolder);
  EXPECT_TRUE(noFolder.error().message.starts_with("写入文件失败 ")) << noFolder.error().message;

  // A truncated tree is refused by selected extraction.
  std::string tree = rawTree({entry("txt", " ", "a", 0, 0)});
  // Keeping only the first 10 bytes of the tree truncates it, and mapped extraction refuses the
  // package.
  std::string cut = tmp.write("cut.vpk", rawPackage(1, tree.substr(0, 10), ""));
  auto broken = vpk::extractFilesMapped(cut, tmp.path() / "out", {{"a.txt", "a"}});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "VPK 目录损坏");
}

TEST(VPKExtract, OneFileBesideThePackage) {
  TempDir tmp;
  std::string pkg = tmp.write(
      "pkgs/p.vpk",
      rawPackage(
          1, rawTree({entry(" ", "dir", "sub/", 0, 0, "slash"), entry("cfg", "cfg", "auto", 0, 3)}),
          "cfg"));
  // Only the base name is kept: cfg/auto.cfg lands as auto.cfg beside p.vpk.
  auto cfg = vpk::extractVPKFileBeside(pkg, "cfg/auto.cfg");
  ASSERT_TRUE(cfg) << cfg.error().message;
  EXPECT_EQ(*cfg, (tmp.path() / "pkgs/auto.cfg").string());
  EXPECT_EQ(slurp(*cfg), "cfg");
  // A path ending in a slash has no base name, so the file is written as "file".
  auto slash = vpk::extractVPKFileBeside(pkg, "dir/sub/");
  ASSERT_TRUE(slash) << slash.error().message;
  EXPECT_EQ(*slash, (tmp.path() / "pkgs/file").string());
  EXPECT_EQ(slurp(*slash), "slash");
  // Lookup here is exact, so a different case in the folder name finds nothing.
  auto missing = vpk::extractVPKFileBeside(pkg, "CFG/auto.cfg");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "文件未找到: CFG/auto.cfg");
}

TEST(VPKExtract, ImageDataURLs) {
  TempDir tmp;
  auto bytes = vpk::BuildVPK({{"a.PNG", "hello"},
                         {"b.vtf", "hello"},
                         {"c.svg", "hi"},
                         {"d.webp", ""},
                         {"e.gif", "x"},
                         {"f.bmp", "x"},
                         {"g", "x"}});
  std::string pkg = tmp.write("img.vpk", *bytes);
  // The MIME type follows the extension regardless of case, so a.PNG gives image/png. vtf and a
  // missing extension both give image/jpeg, and an empty file gives an empty payload; "hello"
  // encodes to aGVsbG8=.
  const std::pair<const char*, const char*> cases[] = {
      {"a.PNG", "data:image/png;base64,aGVsbG8="}, {"b.vtf", "data:image/jpeg;base64,aGVsbG8="},
      {"c.svg", "data:image/svg+xml;base64,aGk="}, {"d.webp", "data:image/webp;base64,"},
      {"e.gif", "data:image/gif;base64,eA=="},     {"f.bmp", "data:image/bmp;base64,eA=="},
      {"g", "data:image/jpeg;base64,eA=="},
  };
  // value_or turns an error into "?", so a failure shows as a mismatch labelled with its path.
  for (auto [path, want] : cases)
    EXPECT_EQ(vpk::readVPKImageDataURL(pkg, path).value_or("?"), want) << path;
}

}  // namespace
}  // namespace quivlet
