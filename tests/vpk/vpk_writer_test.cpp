// The writer's layout, order and CRCs, round trips through the reader, folder packing and
// the folder listing of the package browser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "addon/vpk/vpk.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

using namespace vpktest;

// Builds the tree record the writer should emit for one file. Length and CRC are taken from the
// data itself, so a caller gives only the names and the offset in the data area.
RawEntry written(std::string ext, std::string dir, std::string name, uint32_t offset,
                 const std::string& data) {
  RawEntry e;
  e.ext = std::move(ext);
  e.dir = std::move(dir);
  e.name = std::move(name);
  e.offset = offset;
  e.length = static_cast<uint32_t>(data.size());
  e.crc = crcOf(data);
  return e;
}

// readme (no extension), a.txt at the root and materials/X.vmt: extensions " ", "txt",
// "vmt" in that order, readme in the root " ", no preload, data in tree order.
TEST(VPKWriter, ExactBytesOfASmallPackage) {
  // The input is out of order, and the offsets follow the sorted order: "hi" takes 2 bytes, so
  // a.txt starts at 2; "AAA" takes 3 more, so X.vmt starts at 5.
  auto bytes = vpk::buildVPKv1({{"materials/X.vmt", "vmt!"}, {"a.txt", "AAA"}, {"readme", "hi"}});
  ASSERT_TRUE(bytes) << bytes.error().message;
  std::string tree =
      rawTree({written(" ", " ", "readme", 0, "hi"), written("txt", " ", "a", 2, "AAA"),
               written("vmt", "materials", "X", 5, "vmt!")});
  // The fixture assembles the expected package from version 1, the tree and the data
  // "hi"+"AAA"+"vmt!" in tree order. Every byte of the writer's output is compared.
  EXPECT_EQ(*bytes, rawPackage(1, tree, "hiAAAvmt!"));
}

// B.txt and a.txt: a.txt is written first, B keeps its case. Directories and extensions
// sort the same way; keys that differ only in case stay separate groups.
TEST(VPKWriter, OrderIgnoresCaseAndKeepsIt) {
  auto bytes = vpk::buildVPKv1({{"B.txt", "b"},
                           {"a.txt", "a"},
                           {"sub/z.txt", "z"},
                           {"Sub/y.txt", "y"},
                           {"C/x.txt", "x"},
                           {"c.TXT", "c"}});
  ASSERT_TRUE(bytes);
  TempDir tmp;
  std::string pkg = tmp.write("o.vpk", *bytes);
  auto files = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(files);
  std::vector<std::string> txt, other;
  // The split checks ".txt" case-sensitively, so c.TXT goes to other. Within txt, the listing's
  // order is kept.
  for (auto& f : *files) (f.Path.ends_with(".txt") ? txt : other).push_back(f.Path);
  ASSERT_EQ(txt.size(), 5u);
  // The root directory key is a single space, which sorts before any letter. So a.txt and B.txt
  // come before C/x.txt, and a precedes B when case is ignored.
  EXPECT_EQ(std::vector<std::string>(txt.begin(), txt.begin() + 3),
            (std::vector<std::string>{"a.txt", "B.txt", "C/x.txt"}));
  // "Sub" and "sub" are two directory groups in either order.
  EXPECT_TRUE((txt[3] == "Sub/y.txt" && txt[4] == "sub/z.txt") ||
              (txt[3] == "sub/z.txt" && txt[4] == "Sub/y.txt"));
  EXPECT_EQ(other, std::vector<std::string>{"c.TXT"});
  // Reading by the mixed-case name shows the stored name kept its case.
  EXPECT_EQ(vpk::readOneVPKFile(pkg, "B.txt").value_or("?"), "b");
}

TEST(VPKWriter, CRCIsTheStandardCRC32) {
  // One file in the root directory keeps the tree short enough to place the CRC field by hand.
  auto bytes = vpk::BuildVPK({{"check.bin", "123456789"}});
  ASSERT_TRUE(bytes);
  // The tree is " check\0 ... ": header 12, "bin\0", " \0", "check\0", then the record.
  const size_t record = 12 + 4 + 2 + 6;
  uint32_t crc;
  std::memcpy(&crc, bytes->data() + record, 4);
  EXPECT_EQ(crc, 0xCBF43926u);  // the CRC-32 check value, as ZIP and PNG store it
}

TEST(VPKWriter, RefusesPathsThatNameNoFile) {
  // The explicit lengths 7 and 8 keep the embedded NUL, which conversion from a plain literal
  // would cut at. The first three paths contain no file name at all.
  for (std::string bad : {std::string(""), std::string("/"), std::string("\\\\"),
                          std::string("a\0b.txt", 7), std::string("d\0/x.txt", 8)}) {
    auto bytes = vpk::BuildVPK({{bad, "x"}});
    ASSERT_FALSE(bytes);
    // Only the prefix is fixed; the offending path follows it.
    EXPECT_TRUE(bytes.error().message.starts_with("无效的 VPK 内部路径: "))
        << bytes.error().message;
  }
}

// Whatever the writer packs, the reader's three passes give back byte for byte.
TEST(VPKWriter, RoundTripThroughEveryPass) {
  std::unordered_map<std::string, std::string> files;
  // The fixed seed makes the random sizes and bytes the same on every run.
  std::mt19937 rng(7);
  const char* dirs[] = {"", "scripts/vscripts", "materials/Models/Weapons", "sound/ui", "cfg"};
  const char* exts[] = {"", "txt", "nut", "VMT", "wav", "tar.gz"};
  // With 5 directories and 6 extensions, every pairing occurs. For example, i=7 gives
  // "materials/Models/Weapons/file_7.txt". Every third name gets an upper-case X, and "tar.gz"
  // puts a dot inside the name.
  for (int i = 0; i < 300; ++i) {
    std::string path = dirs[i % 5];
    if (!path.empty()) path += "/";
    path += "file_" + std::to_string(i) + (i % 3 == 0 ? "X" : "");
    if (*exts[i % 6]) path += std::string(".") + exts[i % 6];
    // Sizes run from 0 to 2999, and the bytes may include NUL.
    std::string data(rng() % 3000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    files[path] = data;
  }
  // A zero-length entry must survive listing, whole reads and ranged reads.
  files["empty.txt"] = "";
  auto bytes = vpk::BuildVPK(files);
  ASSERT_TRUE(bytes);
  TempDir tmp;
  std::string pkg = tmp.write("rt.vpk", *bytes);
  auto listed = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), files.size());
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  // Each file is checked through the listed size, a one-shot read and a ranged read on one open
  // reader.
  for (auto& f : *listed) {
    ASSERT_TRUE(files.contains(f.Path)) << f.Path;
    const std::string& want = files[f.Path];
    EXPECT_EQ(f.Size, static_cast<int64_t>(want.size()));
    EXPECT_EQ(vpk::readOneVPKFile(pkg, f.Path).value_or("?"), want) << f.Path;
    EXPECT_EQ(reader->ReadRange(f.Path, 0, static_cast<uint32_t>(want.size())).value_or("?"), want);
  }
}

// Forbidden and control characters become '_'. Blank input becomes "package". Surrounding spaces
// are trimmed, and non-ASCII text is kept. For example, x:"/\|?*y yields seven underscores.
TEST(VPKWriter, SanitizeFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"a<b>c", "a_b_c"},         {"tab\there", "tab_here"},           {"", "package"},
      {"   \t ", "package"},      {"  my addon  ", "my addon"},        {"x:\"/\\|?*y", "x_______y"},
      {"新的 地图", "新的 地图"}, {std::string("nul\0x", 5), "nul_x"},
  };
  for (auto& [in, want] : cases) EXPECT_EQ(vpk::sanitizeFileName(in), want) << in;
}

TEST(VPKWriter, SafeRelativePaths) {
  // Backslashes act as separators, and "." or empty segments drop out. A ".." inside a longer
  // segment is kept. A ".." segment is refused even where it would stay inside, as a\..\x.txt
  // shows. So are rooted paths, drive prefixes and empty results.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b.txt", "a/b.txt"},    {"a\\b\\c.txt", "a/b/c.txt"}, {"./a//b.txt", "a/b.txt"},
      {"..a/b..", "..a/b.."},    {"../../x.txt", nullptr},     {"a/../../x.txt", nullptr},
      {"a\\..\\x.txt", nullptr}, {"/etc/passwd", nullptr},     {"\\abs.txt", nullptr},
      {"C:/x.txt", nullptr},     {"c:x.txt", nullptr},         {"", nullptr},
      {"./", nullptr},
  };
  for (auto [in, want] : cases) {
    auto got = vpk::vpkSafeRelativePath(in);
    if (want) {
      ASSERT_TRUE(got) << in;
      EXPECT_EQ(got->string(), want);
    } else {
      EXPECT_FALSE(got) << in;
    }
  }
}

TEST(VPKPackDir, PacksEveryFileInLexicalOrder) {
  TempDir tmp;
  // The '|' stays in baseName but becomes '_' in the package's file name.
  fs::path src = tmp.path() / "My|Addon";
  tmp.write("My|Addon/readme", "r");
  tmp.write("My|Addon/a.txt", "a");
  tmp.write("My|Addon/materials/X.vmt", "m");
  tmp.write("My|Addon/a/z.txt", "z");
  fs::create_directories(src / "empty");
  fs::create_symlink("a.txt", src / "link.txt");         // a link to a file is its file
  fs::create_symlink(src / "materials", src / "loop");   // links to folders are not followed
  ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0644), 0);  // never read (it would block)

  auto listed = vpk::listDirFiles(src.string());
  ASSERT_TRUE(listed) << listed.error().message;
  std::vector<std::string> paths;
  // Order compares path components. So a/z.txt (component "a") comes before a.txt, the link counts
  // with its target's size, and the empty folder, the folder link and the pipe are absent.
  for (auto& e : *listed) paths.push_back(e.Path + "=" + std::to_string(e.Size));
  EXPECT_EQ(paths, (std::vector<std::string>{"a/z.txt=1", "a.txt=1", "link.txt=1",
                                             "materials/X.vmt=1", "readme=1"}));

  auto packed = vpk::packDir(src);
  ASSERT_TRUE(packed) << packed.error().message;
  EXPECT_EQ(packed->files, 5);
  EXPECT_EQ(packed->baseName, "My|Addon");

  // A trailing slash still gives the folder's own name, and the package is written beside the
  // folder.
  auto out = vpk::packDirToVPK(src.string() + "/");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, (tmp.path() / "My_Addon.vpk").string());
  struct stat st {};
  ASSERT_EQ(::stat(out->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto files = vpk::listVPKFilesWithSize(*out);
  ASSERT_TRUE(files);
  std::vector<std::string> inPackage;
  for (auto& f : *files) inPackage.push_back(f.Path);
  // The package order is the writer's tree order, not the folder's. It groups by extension (" "
  // before "txt" before "vmt"), then by directory (root before "a").
  EXPECT_EQ(inPackage, (std::vector<std::string>{"readme", "a.txt", "link.txt", "a/z.txt",
                                                 "materials/X.vmt"}));
  EXPECT_EQ(vpk::readOneVPKFile(*out, "link.txt").value_or("?"), "a");

  // Packing again replaces the package.
  tmp.write("My|Addon/b.txt", "b");
  // The second pack writes to the same path over the existing package.
  ASSERT_TRUE(vpk::packDirToVPK(src.string()));
  EXPECT_EQ(vpk::readOneVPKFile(*out, "b.txt").value_or("?"), "b");
}

TEST(VPKPackDir, Failures) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "empty/sub");
  std::string file = tmp.write("file.txt", "x");
  struct Case {
    std::string folder;
    const char* message;
    bool prefix;
  };
  // A folder holding only an empty subfolder fails with a fixed message. A regular file is
  // refused, and a missing folder's message begins with a prefix followed by details.
  const Case cases[] = {
      {(tmp.path() / "empty").string(), "目录中没有可打包的文件", false},
      {file, "所选路径不是文件夹", false},
      {(tmp.path() / "missing").string(), "无法访问目录: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    auto packed = vpk::packDirToVPK(c.folder);
    ASSERT_FALSE(packed);
    if (c.prefix)
      EXPECT_TRUE(packed.error().message.starts_with(c.message)) << packed.error().message;
    else
      EXPECT_EQ(packed.error().message, c.message);
  }
  // A failed pack leaves no package file behind.
  EXPECT_FALSE(fs::exists(tmp.path() / "empty.vpk"));
  auto listed = vpk::listDirFiles((tmp.path() / "empty").string());
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  // An empty listing becomes JSON null, not an empty array.
  EXPECT_TRUE(vpk::vpkFileEntriesJSON(*listed).is_null());
  EXPECT_EQ(vpk::listDirFiles(file).error().message, "所选路径不是文件夹");
}

}  // namespace
}  // namespace quivlet
