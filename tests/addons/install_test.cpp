// Installing ZIP archives and single files into the add-on folder: flattening, hostile
// entry names, damaged archives, the shared corpus's real archives, registration.
#include "addon/install/install.h"

#include <zip.h>

#include "fixture.h"

namespace quivlet {
namespace {

using namespace testing_addons;

// A ZIP written with libzip; entries are (name, bytes), a name ending in '/' is a folder.
void makeZip(const fs::path& path,
             const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    if (!name.empty() && name.back() == '/') {
      ASSERT_GE(zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    ASSERT_NE(src, nullptr);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
  }
  ASSERT_EQ(zip_close(za), 0);
}

const char* kList =
    "\"AddonList\"\n{\n\t\"local.vpk\"\t\t\"1\"\n\t\"workshop\\1.vpk\"\t\t\"1\"\n}\n";

class Install : public GameFolder {};

TEST_F(Install, ZipTakesVPKEntriesFlattenedInArchiveOrderAndRegistersThem) {
  writeList(kList);
  fs::path zip = root / "map.zip";
  makeZip(zip, {{"readme.txt", "hi"},
                {"maps/", ""},
                {"maps/c1.vpk", "one"},
                {"C2.VPK", "two"},
                {"maps/deep/c1.vpk", "one again"}});
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.names, (std::vector<std::string>{"c1.vpk", "C2.VPK", "c1.vpk"}));
  EXPECT_EQ(treeOf(addons), (std::vector<std::string>{"C2.VPK", "c1.vpk"}));
  EXPECT_EQ(slurp(addons / "c1.vpk"), "one again");  // the later entry replaces the earlier
  EXPECT_EQ(
      slurp(list),
      "\"AddonList\"\n{\n\t\"local.vpk\"\t\t\"1\"\n\t\"c1.vpk\"\t\t\"1\"\n\t\"C2.VPK\"\t\t\"1\"\n"
      "\t\"workshop\\1.vpk\"\t\t\"1\"\n}\n");
}

TEST_F(Install, HostileEntryNamesLandOnlyInsideTheAddonFolder) {
  fs::path zip = root / "evil.zip";
  makeZip(zip, {{"../../evil1.vpk", "a"},
                {"/abs/evil2.vpk", "b"},
                {"..\\..\\evil3.vpk", "c"},
                {"C:\\Windows\\evil4.vpk", "d"},
                {"ok/..", "e"},
                {"dir\\", "f"},
                {"x.vpk/y.txt", "g"},
                {"evil5.vpk.exe", "h"}});
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.names,
            (std::vector<std::string>{"evil1.vpk", "evil2.vpk", "evil3.vpk", "evil4.vpk"}));
  // everything written lies in addons; nothing beside the game folder or archive
  EXPECT_EQ(treeOf(addons),
            (std::vector<std::string>{"evil1.vpk", "evil2.vpk", "evil3.vpk", "evil4.vpk"}));
  EXPECT_EQ(treeOf(root),
            (std::vector<std::string>{
                "evil.zip", "game", "game/left4dead2", "game/left4dead2/addons",
                "game/left4dead2/addons/evil1.vpk", "game/left4dead2/addons/evil2.vpk",
                "game/left4dead2/addons/evil3.vpk", "game/left4dead2/addons/evil4.vpk"}));
}

TEST_F(Install, GbkEntryNamesKeepTheirChineseName) {
  fs::path zip = root / "cn.zip";
  // "地图.vpk" stored in GBK without the UTF-8 flag, as Chinese Windows tools write it
  int err = 0;
  zip_t* za = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  static const char kData[] = "cn";
  ASSERT_GE(zip_file_add(za, "maps/\xb5\xd8\xcd\xbc.vpk", zip_source_buffer(za, kData, 2, 0),
                         ZIP_FL_ENC_RAW),
            0);
  ASSERT_GE(
      zip_file_add(za, "\xe5\x9c\xb0.vpk", zip_source_buffer(za, kData, 2, 0), ZIP_FL_ENC_UTF_8),
      0);
  ASSERT_EQ(zip_close(za), 0);
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.names, (std::vector<std::string>{"地图.vpk", "地.vpk"}));
  EXPECT_TRUE(fs::exists(addons / "地图.vpk"));
}

TEST_F(Install, LinksInTheAddonFolderAreReplacedNotFollowed) {
  fs::path outside = root / "outside.txt";
  spit(outside, "keep");
  fs::create_symlink(outside, addons / "p.vpk.tmp");
  fs::create_symlink(outside, addons / "p.vpk");
  fs::path zip = root / "p.zip";
  makeZip(zip, {{"p.vpk", "package"}});
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(slurp(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(addons / "p.vpk"));
  EXPECT_EQ(slurp(addons / "p.vpk"), "package");
  EXPECT_FALSE(fs::exists(fs::symlink_status(addons / "p.vpk.tmp")));
}

TEST_F(Install, ZipFailures) {
  fs::path noVPK = root / "none.zip";
  makeZip(noVPK, {{"readme.txt", "x"}, {"maps/", ""}});
  fs::path junk = root / "junk.zip";
  spit(junk, "this is not an archive at all");
  struct {
    std::string archive, game, message;
  } cases[] = {
      {"", gamePath, "安装包路径为空"},
      {noVPK.string(), "",
       "游戏路径未设置，安装失败，请在设置页面配置游戏路径或者手动解压安装包到模组目录"},
      {noVPK.string(), gamePath, "安装包里没有找到 VPK 文件"},
      {junk.string(), gamePath, "无法打开安装包：Not a zip archive"},
      {(root / "missing.zip").string(), gamePath, "无法打开安装包：No such file"},
  };
  for (const auto& c : cases) {
    auto r = install::installZipToAddons(c.archive, c.game);
    ASSERT_FALSE(r.status) << c.archive;
    EXPECT_TRUE(r.status.error().message.starts_with(c.message)) << r.status.error().message;
    EXPECT_TRUE(r.names.empty());
  }
  EXPECT_TRUE(treeOf(addons).empty());
}

TEST_F(Install, DamagedEntryStopsWithoutLeavingAPartialFile) {
  writeList(kList);
  fs::path zip = root / "damaged.zip";
  std::string big(200000, 'z');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 23);
  makeZip(zip, {{"good.vpk", "ok"}, {"bad.vpk", big}});
  // corrupt the compressed bytes of the second entry (past its local header)
  std::string bytes = slurp(zip);
  size_t at = bytes.find("bad.vpk");
  ASSERT_NE(at, std::string::npos);
  for (size_t i = at + 40; i < at + 400; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  spit(zip, bytes);
  std::string before = slurp(list);
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.status.error().message.starts_with("释放 bad.vpk 失败："))
      << r.status.error().message;
  EXPECT_EQ(r.names, std::vector<std::string>{"good.vpk"});
  EXPECT_EQ(treeOf(addons), std::vector<std::string>{"good.vpk"});  // no bad.vpk, no .tmp
  EXPECT_EQ(slurp(list), before);                                   // nothing registered
}

// Replaces every occurrence of `from` in the archive's bytes (local and central headers
// alike) by `to` of the same length: how names libzip cannot write (a NUL inside) are made.
void patchBytes(const fs::path& zip, std::string_view from, std::string_view to) {
  ASSERT_EQ(from.size(), to.size());
  std::string bytes = slurp(zip);
  size_t n = 0;
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++n)
    bytes.replace(at, to.size(), to);
  ASSERT_GT(n, 0u);
  spit(zip, bytes);
}

TEST_F(Install, NamesTheAddonListCannotHoldAreNeverRegistered) {
  // Such a name would write lines of the archive's choosing into addonlist.txt: the first
  // one would disable local.vpk.
  const std::string injected = "victim.vpk\"\t\t\"0\"\n\t\"local.vpk";
  struct Case {
    const char* what;
    std::string name;
    std::string shown;  // in the message
  } cases[] = {
      {"quote and line break", injected + "\"\t\t\"0\"\n\t\"x.vpk", "victim.vpk\\\"\\t\\t\\\"0\\\"\\n\\t\\\"local.vpk\\\"\\t\\t\\\"0\\\"\\n\\t\\\"x.vpk"},
      {"quote", "say \"hi\".vpk", "say \\\"hi\\\".vpk"},
      {"line feed", "two\nlines.vpk", "two\\nlines.vpk"},
      {"carriage return", "two\rlines.vpk", "two\\rlines.vpk"},
      {"tab", "tab\tbed.vpk", "tab\\tbed.vpk"},
      {"other control", "bell\x07.vpk", "bell\\x07.vpk"},
      {"delete", "del\x7f.vpk", "del\\x7f.vpk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeList(kList);
    fs::path zip = root / "bad.zip";
    // libzip will not write some control characters: they are put in afterwards.
    std::string stored = c.name;
    for (char& ch : stored)
      if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || ch == 0x7f) ch = '#';
    makeZip(zip, {{stored, "bad"}});
    if (stored != c.name) patchBytes(zip, stored, c.name);
    auto r = install::installZipToAddons(zip.string(), gamePath);
    ASSERT_FALSE(r.status) << ::testing::PrintToString(r.names);
    EXPECT_EQ(r.status.error().message, "安装包里的 VPK 文件名含有引号或控制字符，无法写入模组列表：" + c.shown);
    EXPECT_TRUE(r.names.empty());
    EXPECT_TRUE(treeOf(addons).empty());
    EXPECT_EQ(slurp(list), kList);
  }
  // Among good packages the unfit one is skipped; the others install and register.
  writeList(kList);
  fs::path zip = root / "mixed.zip";
  makeZip(zip, {{"first.vpk", "1"}, {injected + ".vpk", "evil"}, {"maps/tab\there.vpk", "t"}, {"last.vpk", "2"}});
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.names, (std::vector<std::string>{"first.vpk", "last.vpk"}));
  EXPECT_EQ(treeOf(addons), (std::vector<std::string>{"first.vpk", "last.vpk"}));
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\n{\n\t\"local.vpk\"\t\t\"1\"\n\t\"first.vpk\"\t\t\"1\"\n\t\"last.vpk\"\t\t\"1\"\n"
            "\t\"workshop\\1.vpk\"\t\t\"1\"\n}\n");
  // libzip reads a NUL inside a stored name as a space: that name fits the list; one that
  // hides a quote behind the NUL is refused like any other.
  writeList(kList);
  fs::path nul = root / "nul.zip";
  makeZip(nul, {{"nul#zz.vpk", "n"}, {"shown.vpk#\"\t\"0\".vpk", "s"}});
  patchBytes(nul, "nul#zz.vpk", std::string("nul\0zz.vpk", 10));
  patchBytes(nul, "shown.vpk#", std::string("shown.vpk\0", 10));
  r = install::installZipToAddons(nul.string(), gamePath);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.names, std::vector<std::string>{"nul zz.vpk"});
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\n{\n\t\"local.vpk\"\t\t\"1\"\n\t\"nul zz.vpk\"\t\t\"1\"\n"
            "\t\"workshop\\1.vpk\"\t\t\"1\"\n}\n");

  // A single file with such a name is refused too.
  fs::path src = root / "dl" / "q\"uote.vpk";
  fs::create_directories(src.parent_path());
  spit(src, "x");
  auto one = install::installFileToAddons(src.string(), gamePath, {});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message, "源文件名无效：" + src.string());
}

TEST_F(Install, ArchiveLargerThanTheFreeSpaceIsRefusedBeforeWriting) {
  writeList(kList);
  fs::path zip = root / "bomb.zip";
  // 8 MiB of packages in a few KiB of archive; the text file is not extracted and does
  // not count.
  makeZip(zip, {{"a.vpk", std::string(6 << 20, '\0')}, {"readme.txt", std::string(16 << 20, '\0')},
                {"b.vpk", std::string(2 << 20, '\0')}});
  EXPECT_LT(fs::file_size(zip), 1u << 20);
  const uint64_t needed = 8ull << 20;
  struct Case {
    uint64_t free;
    bool fits;
  } cases[] = {
      {0, false},
      {needed, false},                           // no margin left
      {needed + install::kFreeSpaceMargin - 1, false},
      {needed + install::kFreeSpaceMargin, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free);
    fs::path seen;
    install::ZipInstallOptions options;
    options.free_space = [&](const fs::path& dir) -> Result<uint64_t> {
      seen = dir;
      return c.free;
    };
    auto r = install::installZipToAddons(zip.string(), gamePath, options);
    EXPECT_EQ(seen, addons);
    if (c.fits) {
      ASSERT_TRUE(r.status) << r.status.error().message;
      EXPECT_EQ(r.names, (std::vector<std::string>{"a.vpk", "b.vpk"}));
      continue;
    }
    ASSERT_FALSE(r.status);
    EXPECT_TRUE(r.status.error().message.starts_with("磁盘空间不足：解压需要 8.0 MB，模组目录所在磁盘只剩 "))
        << r.status.error().message;
    EXPECT_TRUE(r.names.empty());
    EXPECT_TRUE(treeOf(addons).empty());
    EXPECT_EQ(slurp(list), kList);
  }
  // The real probe reports the file system of the folder.
  auto free = install::freeSpaceOf(addons);
  ASSERT_TRUE(free) << free.error().message;
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(install::freeSpaceOf(root / "no" / "such"));
}

TEST_F(Install, EntryInflatingPastItsDeclaredSizeIsStopped) {
  writeList(kList);
  fs::path zip = root / "liar.zip";
  std::string data(1 << 20, 'q');
  makeZip(zip, {{"liar.vpk", data}});
  // Declare 4096 bytes instead of 1 MiB, in the local and the central header.
  std::string size_le("\x00\x00\x10\x00", 4), small_le("\x00\x10\x00\x00", 4);
  patchBytes(zip, size_le, small_le);
  auto r = install::installZipToAddons(zip.string(), gamePath);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.status.error().message.starts_with("释放 liar.vpk 失败：")) << r.status.error().message;
  EXPECT_TRUE(treeOf(addons).empty());
  EXPECT_EQ(slurp(list), kList);
}

// The shared corpus: archives from many writers (zip64, data descriptors, junk before the
// archive). None holds a package: each opens and reports that; damaged ones fail to open.
TEST_F(Install, RealArchivesFromTheCorpus) {
  fs::path dir = fs::path(QUIVLET_CORPUS_DIR) / "zip" / "go1.19_archive_zip";
  if (!fs::exists(dir)) GTEST_SKIP() << "zip corpus not found at " << dir;
  struct {
    const char* file;
    bool opens;
  } cases[] = {{"test.zip", true},      {"zip64.zip", true},        {"zip64-2.zip", true},
               {"dd.zip", true},        {"winxp.zip", true},        {"unix.zip", true},
               {"time-7zip.zip", true}, {"time-infozip.zip", true}, {"time-winrar.zip", true},
               {"readme.notzip", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(fs::exists(dir / c.file)) << c.file;
    auto r = install::installZipToAddons((dir / c.file).string(), gamePath);
    ASSERT_FALSE(r.status) << c.file;
    EXPECT_EQ(r.status.error().message.starts_with("安装包里没有找到 VPK 文件"), c.opens)
        << c.file << ": " << r.status.error().message;
  }
  // the same archives with a package added by libzip install it, whatever the writer was
  for (const char* f : {"zip64.zip", "dd.zip", "time-winrar.zip", "time-7zip.zip"}) {
    fs::path copy = root / f;
    fs::copy_file(dir / f, copy, fs::copy_options::overwrite_existing);
    int err = 0;
    zip_t* za = zip_open(copy.c_str(), 0, &err);
    ASSERT_NE(za, nullptr) << f;
    static const char kData[] = "package bytes";
    zip_file_add(za, "sub/added.vpk", zip_source_buffer(za, kData, sizeof kData - 1, 0), 0);
    ASSERT_EQ(zip_close(za), 0) << f;
    auto r = install::installZipToAddons(copy.string(), gamePath);
    ASSERT_TRUE(r.status) << f << ": " << r.status.error().message;
    EXPECT_EQ(r.names, std::vector<std::string>{"added.vpk"});
    EXPECT_EQ(slurp(addons / "added.vpk"), "package bytes");
  }
}

TEST_F(Install, SingleFileCopiesAndRegistersBeforeNames) {
  writeList(
      "\"AddonList\"\r\n{\r\n\t\"a.vpk\"\t\t\"1\"\r\n\t\"workshop\\b.vpk\"\t\t\"0\"\r\n"
      "\t\"workshop\\c.vpk\"\t\t\"1\"\r\n}\r\n");
  fs::path src = root / "dl" / "item.vpk";
  spit(src, "item bytes");
  auto r = install::installFileToAddons(src.string(), gamePath, {"nothing.vpk", "WORKSHOP\\C.VPK"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "item.vpk");
  EXPECT_EQ(slurp(addons / "item.vpk"), "item bytes");
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\r\n{\r\n\t\"a.vpk\"\t\t\"1\"\r\n\t\"workshop\\b.vpk\"\t\t\"0\"\r\n"
            "\t\"item.vpk\"\t\t\"1\"\n\t\"workshop\\c.vpk\"\t\t\"1\"\r\n}\r\n");

  // again with new bytes: the file is replaced, the list stays as it is
  std::string listBefore = slurp(list);
  spit(src, "newer bytes");
  ASSERT_TRUE(install::installFileToAddons(src.string(), gamePath, {}));
  EXPECT_EQ(slurp(addons / "item.vpk"), "newer bytes");
  EXPECT_EQ(slurp(list), listBefore);

  // an empty before list goes above the first workshop line; a picture is copied, not listed
  fs::path other = root / "dl" / "other.vpk";
  spit(other, "o");
  ASSERT_TRUE(install::installFileToAddons(other.string(), gamePath, {}));
  fs::path pic = root / "dl" / "other.jpg";
  spit(pic, "jpg");
  ASSERT_TRUE(install::installFileToAddons(pic.string(), gamePath, {}));
  EXPECT_TRUE(fs::exists(addons / "other.jpg"));
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\r\n{\r\n\t\"a.vpk\"\t\t\"1\"\r\n\t\"other.vpk\"\t\t\"1\"\n"
            "\t\"workshop\\b.vpk\"\t\t\"0\"\r\n"
            "\t\"item.vpk\"\t\t\"1\"\n\t\"workshop\\c.vpk\"\t\t\"1\"\r\n}\r\n");
}

TEST_F(Install, SingleFileFailures) {
  struct {
    std::string source, game, message;
  } cases[] = {
      {"", gamePath, "源文件路径为空"},
      {"/x/a.vpk", "",
       "游戏路径未设置，安装失败，请在设置页面配置游戏路径或者手动复制文件到模组目录"},
      {"/x/dir/", gamePath, "源文件名无效：/x/dir/"},
      {"C:\\dl\\..", gamePath, "源文件名无效：C:\\dl\\.."},
      {(root / "missing.vpk").string(), gamePath, "无法读取文件 missing.vpk："},
      {root.string() + "/", gamePath, "源文件名无效："},
  };
  for (const auto& c : cases) {
    auto r = install::installFileToAddons(c.source, c.game, {});
    ASSERT_FALSE(r) << c.source;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
  }
  // a folder as the source: the copy fails and leaves no file behind
  fs::create_directories(root / "folder.vpk");
  auto r = install::installFileToAddons((root / "folder.vpk").string(), gamePath, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("复制 folder.vpk 失败：")) << r.error().message;
  EXPECT_TRUE(treeOf(addons).empty());
}

}  // namespace
}  // namespace quivlet
