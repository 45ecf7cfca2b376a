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
  auto r = installZipToAddons(zip.string(), gamePath);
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
  auto r = installZipToAddons(zip.string(), gamePath);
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
  auto r = installZipToAddons(zip.string(), gamePath);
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
  auto r = installZipToAddons(zip.string(), gamePath);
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
    auto r = installZipToAddons(c.archive, c.game);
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
  auto r = installZipToAddons(zip.string(), gamePath);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.status.error().message.starts_with("释放 bad.vpk 失败："))
      << r.status.error().message;
  EXPECT_EQ(r.names, std::vector<std::string>{"good.vpk"});
  EXPECT_EQ(treeOf(addons), std::vector<std::string>{"good.vpk"});  // no bad.vpk, no .tmp
  EXPECT_EQ(slurp(list), before);                                   // nothing registered
}

// The shared corpus: archives from many writers (zip64, data descriptors, junk before the
// archive). None holds a package: each opens and reports that; damaged ones fail to open.
TEST_F(Install, RealArchivesFromTheCorpus) {
  fs::path dir = fs::path(QUIVLET_CORPUS_DIR) / "zip" / "go1.19_archive_zip";
  struct {
    const char* file;
    bool opens;
  } cases[] = {{"test.zip", true},      {"zip64.zip", true},        {"zip64-2.zip", true},
               {"dd.zip", true},        {"winxp.zip", true},        {"unix.zip", true},
               {"time-7zip.zip", true}, {"time-infozip.zip", true}, {"time-winrar.zip", true},
               {"readme.notzip", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(fs::exists(dir / c.file)) << c.file;
    auto r = installZipToAddons((dir / c.file).string(), gamePath);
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
    auto r = installZipToAddons(copy.string(), gamePath);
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
  auto r = installFileToAddons(src.string(), gamePath, {"nothing.vpk", "WORKSHOP\\C.VPK"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "item.vpk");
  EXPECT_EQ(slurp(addons / "item.vpk"), "item bytes");
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\r\n{\r\n\t\"a.vpk\"\t\t\"1\"\r\n\t\"workshop\\b.vpk\"\t\t\"0\"\r\n"
            "\t\"item.vpk\"\t\t\"1\"\n\t\"workshop\\c.vpk\"\t\t\"1\"\r\n}\r\n");

  // again with new bytes: the file is replaced, the list stays as it is
  std::string listBefore = slurp(list);
  spit(src, "newer bytes");
  ASSERT_TRUE(installFileToAddons(src.string(), gamePath, {}));
  EXPECT_EQ(slurp(addons / "item.vpk"), "newer bytes");
  EXPECT_EQ(slurp(list), listBefore);

  // an empty before list goes above the first workshop line; a picture is copied, not listed
  fs::path other = root / "dl" / "other.vpk";
  spit(other, "o");
  ASSERT_TRUE(installFileToAddons(other.string(), gamePath, {}));
  fs::path pic = root / "dl" / "other.jpg";
  spit(pic, "jpg");
  ASSERT_TRUE(installFileToAddons(pic.string(), gamePath, {}));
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
    auto r = installFileToAddons(c.source, c.game, {});
    ASSERT_FALSE(r) << c.source;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
  }
  // a folder as the source: the copy fails and leaves no file behind
  fs::create_directories(root / "folder.vpk");
  auto r = installFileToAddons((root / "folder.vpk").string(), gamePath, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("复制 folder.vpk 失败：")) << r.error().message;
  EXPECT_TRUE(treeOf(addons).empty());
}

}  // namespace
}  // namespace quivlet
