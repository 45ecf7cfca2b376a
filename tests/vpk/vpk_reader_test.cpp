// The reader's rules on packages made in code: path composition, header versions, header
// failures, the tree bound, ranges, lookups, numbered archives and truncated trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "addon/vpk/vpk.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

using namespace vpktest;

RawEntry embedded(std::string ext, std::string dir, std::string name, std::string preload,
                  uint32_t offset, uint32_t length) {
  RawEntry e;
  e.ext = std::move(ext);
  e.dir = std::move(dir);
  e.name = std::move(name);
  e.preload = std::move(preload);
  e.offset = offset;
  e.length = length;
  return e;
}

TEST(VPKPaths, Normalize) {
  const std::pair<const char*, const char*> cases[] = {
      {"Maps\\C1M1.BSP", "Maps/C1M1.BSP"},
      {"//a//b///c", "a/b/c"},
      {"\\\\a\\/b\\", "a/b"},
      {"./a/../b", "./a/../b"},
      {"", ""},
      {"///", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(vpk::normalizeVPKPath(in), want) << in;
}

TEST(VPKPaths, Split) {
  struct Case {
    const char* in;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"a.b.txt", "", "a.b", "txt"},
      {".cfg", "", ".cfg", ""},
      {"cfg/.cfg", "cfg", ".cfg", ""},
      {"readme", "", "readme", ""},
      {"materials\\models/X.vmt", "materials/models", "X", "vmt"},
      {"/scripts//vscripts/a.nut", "scripts/vscripts", "a", "nut"},
      {"dir.d/file", "dir.d", "file", ""},
  };
  for (const Case& c : cases) {
    vpk::vpkPathParts p = vpk::splitVPKInternalPath(c.in);
    EXPECT_EQ(p.dir, c.dir) << c.in;
    EXPECT_EQ(p.name, c.name) << c.in;
    EXPECT_EQ(p.ext, c.ext) << c.in;
  }
}

TEST(VPKPaths, ArchiveNames) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"/g/pak01_dir.vpk", 3, "/g/pak01_003.vpk"},
      {"/g/pak01_dir.vpk", 99, "/g/pak01_099.vpk"},
      {"/g/pak01_dir.vpk", 1234, "/g/pak01_1234.vpk"},
      {"/g/pak01.vpk", 3, "/g/pak01_003.vpk"},
      {"/g.d/pak01", 0, "/g.d/pak01_000.vpk"},
      {"C:\\g.d\\pak01", 7, "C:\\g.d\\pak01_007.vpk"},
      {"/g/x.vpk.0123", 0, "/g/x.vpk_000.vpk"},
      {"/g/PAK01_DIR.VPK", 1, "/g/PAK01_DIR_001.vpk"},  // the suffix is case-sensitive
  };
  for (auto [pkg, index, want] : cases) EXPECT_EQ(vpk::vpkArchivePath(pkg, index), want) << pkg;
}

// Extension " " gives names without a dot, path " " names at the root.
TEST(VPKReader, FullPathsOfEveryPass) {
  TempDir tmp;
  std::vector<RawEntry> entries = {
      embedded(" ", " ", "readme", "R", 0, 0),
      embedded(" ", "cfg", "autoexec", "A", 0, 0),
      embedded("txt", " ", "addoninfo", "I", 0, 0),
      embedded("vmt", "materials/x", "Y", "M", 0, 0),
      embedded(" txt", "folder with space", "space_extension", "S", 0, 0),
  };
  const char* want[] = {"readme", "cfg/autoexec", "addoninfo.txt", "materials/x/Y.vmt",
                        "folder with space/space_extension. txt"};
  std::string pkg = tmp.write("p.vpk", rawPackage(1, rawTree(entries), ""));

  auto files = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), std::size(want));
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ((*files)[i].Path, want[i]);
    EXPECT_EQ((*files)[i].Size, 1);
    auto one = vpk::readOneVPKFile(pkg, want[i]);
    ASSERT_TRUE(one) << want[i];
    EXPECT_EQ(*one, entries[i].preload);
    std::string key = want[i];
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(reader->entries.contains(key)) << key;
  }
  EXPECT_FALSE(vpk::readOneVPKFile(pkg, "/addoninfo.txt"));
}

// Trees the game's packer never writes but a reader meets: an extension whose folder block
// is empty, a folder without names, folders whose paths are far longer than their names (the
// listing's buffer has to grow several times), and a path stored twice (the listing shows
// both, the index keeps the last record). Names, folders and extensions of every length
// around 16 and 32 bytes, the pieces the scan and the copies work in.
TEST(VPKReader, OddTreesListAndIndexAlike) {
  TempDir tmp;
  std::string tree;
  auto record = [&](uint32_t offset, uint32_t length) {
    put32(tree, 0);
    put16(tree, 0);
    put16(tree, 0x7FFF);
    put32(tree, offset);
    put32(tree, length);
    put16(tree, 0xFFFF);
  };
  std::vector<std::pair<std::string, int64_t>> want;
  tree.append("wav").push_back('\0');
  tree.push_back('\0');  // no folders for "wav"
  tree.append("txt").push_back('\0');
  const std::string deep = std::string(300, 'D') + "/" + std::string(200, 'e');
  tree.append(deep).push_back('\0');
  for (int i = 0; i < 200; ++i) {
    tree.append(std::to_string(i)).push_back('\0');
    record(0, static_cast<uint32_t>(i));
    want.emplace_back(deep + "/" + std::to_string(i) + ".txt", i);
  }
  tree.push_back('\0');
  tree.append("Empty").push_back('\0');
  tree.push_back('\0');  // a folder without names
  tree.append("Twice").push_back('\0');
  tree.append("a").push_back('\0');
  record(0, 1);
  tree.append("A").push_back('\0');
  record(0, 2);
  tree.push_back('\0');
  tree.push_back('\0');
  want.emplace_back("Twice/a.txt", 1);
  want.emplace_back("Twice/A.txt", 2);
  for (size_t extLength : {1, 15, 16, 17}) {
    const std::string ext(extLength, 'x');
    tree.append(ext).push_back('\0');
    for (size_t dirLength : {1, 14, 15, 16, 31, 32, 33}) {
      const std::string folder = std::string(dirLength - 1, 'f') + std::to_string(dirLength % 10);
      tree.append(folder).push_back('\0');
      for (size_t nameLength = 1; nameLength <= 40; ++nameLength) {
        const std::string name =
            std::string(nameLength - 1, 'n') + static_cast<char>('A' + nameLength % 26);
        tree.append(name).push_back('\0');
        record(0, static_cast<uint32_t>(nameLength + dirLength));
        want.emplace_back(folder + "/" + name + "." + ext, nameLength + dirLength);
      }
      tree.push_back('\0');
    }
    tree.push_back('\0');
  }
  tree.push_back('\0');
  const std::string pkg = tmp.write("odd.vpk", rawPackage(1, tree, "xy"));

  auto listing = vpk::listVPKFiles(pkg);
  ASSERT_TRUE(listing) << listing.error().message;
  ASSERT_EQ(listing->size(), want.size());
  auto records = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(records);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(listing->path(i), want[i].first) << i;
    EXPECT_EQ(listing->fileSize(i), want[i].second) << i;
    EXPECT_EQ((*records)[i].Path, want[i].first) << i;
  }

  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_EQ(reader->entries.size(), want.size() - 1);
  EXPECT_EQ(reader->entries.at("twice/a.txt").length, 2u);
  EXPECT_EQ(reader->Size(deep + "/199.TXT"), 199);
  // The index stays whole when the reader moves.
  vpk::vpkReader moved = std::move(*reader);
  EXPECT_EQ(moved.ReadRange("TWICE\\a.txt", 0, 9).value_or("?"), "xy");
}

// Version 2 data starts at 28 + tree size; version 1 and any other value at 12 + tree size.
TEST(VPKReader, HeaderVersions) {
  TempDir tmp;
  const std::string tree = rawTree({embedded("txt", " ", "a", "", 4, 5)});
  for (uint32_t version : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    std::string pkg =
        tmp.write("v" + std::to_string(version) + ".vpk", rawPackage(version, tree, "xxxxhello"));
    auto reader = vpk::openVPKReader(pkg);
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(reader->dataOffset, (version == 2 ? 28 : 12) + static_cast<int64_t>(tree.size()));
    EXPECT_EQ(reader->ReadRange("a.txt", 0, 5).value_or("?"), "hello");
    EXPECT_EQ(vpk::readOneVPKFile(pkg, "a.txt").value_or("?"), "hello");
    auto files = vpk::listVPKFilesWithSize(pkg);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->at(0).Size, 5);
    auto index = vpk::parseVPKEntries(pkg);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->dataOffset, reader->dataOffset);
    EXPECT_EQ(index->entries.at("a.txt").offset, 4u);
  }
}

// Every pass opens and checks a package the same way, with the same messages.
TEST(VPKReader, HeaderFailures) {
  TempDir tmp;
  std::string good = rawPackage(1, rawTree({embedded("txt", " ", "a", "p", 0, 0)}), "");
  struct Case {
    const char* what;
    std::string bytes;  // empty name: no file at all
    const char* prefix;
    bool exact;
  };
  const Case cases[] = {
      {"missing", "", "无法打开 VPK 文件: ", false},
      {"empty", std::string("\0", 0), "无法读取 VPK 签名: ", false},
      {"short signature", good.substr(0, 3), "无法读取 VPK 签名: ", false},
      {"bad signature", "\x34\x12\xAA\x56" + good.substr(4), "不是有效的 VPK 文件", true},
      {"short version", good.substr(0, 6), "无法读取 VPK 版本: ", false},
      {"short tree size", good.substr(0, 10), "无法读取 VPK 目录大小: ", false},
      {"tree past the end", good.substr(0, good.size() - 1), "无法读取 VPK 目录: ", false},
      {"huge tree size", good.substr(0, 8) + "\xFF\xFF\xFF\x03" + good.substr(12),
       "无法读取 VPK 目录: ", false},
  };
  using Pass = std::function<std::optional<std::string>(const std::string&)>;
  auto err = [](auto r) -> std::optional<std::string> {
    if (r) return std::nullopt;
    return r.error().message;
  };
  const std::pair<const char*, Pass> passes[] = {
      {"reader", [&](const std::string& p) { return err(vpk::openVPKReader(p)); }},
      {"listing", [&](const std::string& p) { return err(vpk::listVPKFilesWithSize(p)); }},
      {"single", [&](const std::string& p) { return err(vpk::readOneVPKFile(p, "a.txt")); }},
      {"extract",
       [&](const std::string& p) { return err(vpk::extractAllVPKFiles(p, tmp.path() / "o")); }},
      {"selected",
       [&](const std::string& p) {
         return err(vpk::extractVPKFiles(p, tmp.path() / "s", {{"a.txt", {"x"}}}));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string pkg = (tmp.path() / ("case" + std::to_string(n++) + ".vpk")).string();
    if (std::string_view(c.what) != "missing")
      tmp.write(pkg.substr(tmp.path().string().size() + 1), c.bytes);
    for (auto& [name, pass] : passes) {
      SCOPED_TRACE(std::string(c.what) + " / " + name);
      auto message = pass(pkg);
      ASSERT_TRUE(message);
      if (c.exact)
        EXPECT_EQ(*message, c.prefix);
      else
        EXPECT_TRUE(message->starts_with(c.prefix)) << *message;
    }
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "o"));
}

// The reader refuses trees over 64 MiB before reading them; exactly 64 MiB opens.
TEST(VPKReader, TreeSizeBound) {
  TempDir tmp;
  auto sparse = [&](const char* name, uint32_t treeSize) {
    std::string pkg = tmp.write(name, rawPackage(1, "", "", treeSize));
    EXPECT_EQ(::truncate(pkg.c_str(), 12 + static_cast<off_t>(treeSize)), 0);
    return pkg;
  };
  std::string atLimit = sparse("limit.vpk", 0x4000000);
  auto reader = vpk::openVPKReader(atLimit);
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_TRUE(reader->entries.empty());

  std::string over = sparse("over.vpk", 0x4000001);
  auto refused = vpk::openVPKReader(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "VPK 目录大小异常（67108865 字节），已跳过");
  auto viaIndex = vpk::parseVPKEntries(over);
  ASSERT_FALSE(viaIndex);
  EXPECT_EQ(viaIndex.error().message, refused.error().message);
  // The listing has no bound of its own.
  auto files = vpk::listVPKFilesWithSize(over);
  ASSERT_TRUE(files) << files.error().message;
  EXPECT_TRUE(files->empty());
}

// Content "PRESTORED": 3 preload bytes, 6 stored bytes.
TEST(VPKReader, ReadRange) {
  TempDir tmp;
  std::string pkg = tmp.write(
      "r.vpk", rawPackage(1, rawTree({embedded("txt", " ", "a", "PRE", 2, 6)}), "..STORED.."));
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Size("a.txt"), 9);
  struct Case {
    uint32_t start, n;
    const char* want;  // nullptr: an error starting with error
    const char* error;
  };
  const Case cases[] = {
      {0, 9, "PRESTORED", nullptr},
      {0, 3, "PRE", nullptr},
      {1, 4, "REST", nullptr},
      {3, 6, "STORED", nullptr},
      {5, 100, "ORED", nullptr},
      {9, 1, "", nullptr},
      {100, 1, "", nullptr},
      {0, 0, "", nullptr},
      {0xFFFFFFF0u, 0x20, "", nullptr},
      {8, 0x40000000, "D", nullptr},
      {0, 0x40000001, nullptr, "请求读取范围过大（1073741825 字节）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.n);
    auto got = reader->ReadRange("a.txt", c.start, c.n);
    if (c.want) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.error);
    }
  }
  auto missing = reader->ReadRange("Nope.txt", 0, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "VPK 内未找到文件: Nope.txt");
}

// Stored bytes that lie past the end of the file are an error, not a short answer.
TEST(VPKReader, StoredBytesPastEndOfFile) {
  TempDir tmp;
  std::string pkg = tmp.write(
      "short.vpk",
      rawPackage(1, rawTree({embedded("txt", " ", "a", "P", 0, 1000)}), "only a few bytes"));
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ReadRange("a.txt", 0, 1).value_or("?"), "P");
  EXPECT_EQ(reader->ReadRange("a.txt", 0, 17).value_or("?"), "Ponly a few bytes");
  auto past = reader->ReadRange("a.txt", 0, 18);
  ASSERT_FALSE(past);
  EXPECT_NE(past.error().message.find("unexpected end of file"), std::string::npos);
  EXPECT_FALSE(vpk::readOneVPKFile(pkg, "a.txt"));
}

TEST(VPKReader, LookupRulesOfEachPass) {
  TempDir tmp;
  std::string pkg = tmp.write(
      "m.vpk", rawPackage(1, rawTree({embedded("bsp", "maps", "c1m1", "", 0, 4)}), "VBSP"));
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  for (const char* spelling : {"Maps\\C1M1.BSP", "maps/c1m1.bsp", "/MAPS//c1m1.bsp"}) {
    EXPECT_EQ(reader->Size(spelling), 4) << spelling;
    EXPECT_EQ(reader->ReadRange(spelling, 0, 4).value_or("?"), "VBSP") << spelling;
  }
  auto exact = vpk::readOneVPKFile(pkg, "Maps\\C1M1.BSP");
  ASSERT_FALSE(exact);
  EXPECT_EQ(exact.error().message, "文件未找到: Maps\\C1M1.BSP");
  EXPECT_EQ(vpk::readOneVPKFile(pkg, "maps/c1m1.bsp").value_or("?"), "VBSP");
}

// An entry of archive 3 lives in pak01_003.vpk; a package not named *_dir.vpk has no
// archive names for the reader, while the single-file pass derives them from the stem.
TEST(VPKReader, NumberedArchives) {
  TempDir tmp;
  RawEntry e = embedded("txt", "d", "f", "pre-", 3, 6);
  e.archive = 3;
  std::string dirBytes = rawPackage(1, rawTree({e}), "");
  std::string dirPkg = tmp.write("pak01_dir.vpk", dirBytes);
  std::string plainPkg = tmp.write("pak01.vpk", dirBytes);

  // Archive missing: both passes say which archive.
  auto reader = vpk::openVPKReader(dirPkg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ReadRange("d/f.txt", 0, 4).value_or("?"), "pre-");  // preload needs no archive
  auto missing = reader->ReadRange("d/f.txt", 0, 10);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("无法打开 VPK 分卷 pak01_003.vpk: "))
      << missing.error().message;
  auto oneMissing = vpk::readOneVPKFile(dirPkg, "d/f.txt");
  ASSERT_FALSE(oneMissing);
  EXPECT_TRUE(oneMissing.error().message.starts_with("无法打开 VPK 分卷 pak01_003.vpk: "));

  tmp.write("pak01_003.vpk", "abcstored");
  reader = vpk::openVPKReader(dirPkg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ReadRange("d/f.txt", 0, 100).value_or("?"), "pre-stored");
  EXPECT_EQ(reader->ReadRange("d/f.txt", 2, 4).value_or("?"), "e-st");
  EXPECT_EQ(vpk::readOneVPKFile(dirPkg, "d/f.txt").value_or("?"), "pre-stored");

  auto plain = vpk::openVPKReader(plainPkg);
  ASSERT_TRUE(plain);
  auto refused = plain->ReadRange("d/f.txt", 0, 100);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "VPK pak01.vpk 引用了外部数据卷 3，但文件名不是 *_dir.vpk 形式");
  EXPECT_EQ(vpk::readOneVPKFile(plainPkg, "d/f.txt").value_or("?"), "pre-stored");
}

// A tree cut in the middle of the third entry: the reader and the listing keep the first
// two entries; the single-file pass finds those and fails for anything after the cut. A
// tree cut inside a folder or extension string, or right after the last record, simply
// ends there.
TEST(VPKReader, TruncatedTree) {
  TempDir tmp;
  std::vector<RawEntry> entries = {embedded("txt", " ", "one", "1", 0, 0),
                                   embedded("txt", " ", "two", "2", 0, 0),
                                   embedded("txt", " ", "three", "3", 0, 0)};
  std::string tree = rawTree(entries);
  const size_t third = tree.find("three");
  struct Case {
    const char* what;
    std::string tree;
    size_t listed;  // entries before the cut; 2 means the cut is inside the third entry
  };
  // The preload count of the third entry claims more bytes than the tree holds.
  std::string bad = tree;
  bad[third + 6 + 4] = '\x40';
  // A second folder and extension after the three entries, cut inside their strings.
  std::string more = tree.substr(0, tree.size() - 2) + std::string("sub_folder\0", 11);
  const Case cases[] = {
      {"cut record", tree.substr(0, third + 6 + 10), 2},
      {"preload overrun", bad, 2},
      {"cut name", tree.substr(0, third + 3), 2},
      {"name up to the end", tree.substr(0, third + 5), 2},
      {"no closing NULs", tree.substr(0, tree.size() - 3), 3},
      {"cut folder", more.substr(0, more.size() - 4), 3},
      {"cut extension", tree.substr(0, tree.size() - 1) + "vm", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pkg = tmp.write(std::string(c.what) + ".vpk", rawPackage(1, c.tree, ""));
    auto listing = vpk::listVPKFiles(pkg);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), c.listed);
    EXPECT_EQ(listing->path(1), "two.txt");
    auto files = vpk::listVPKFilesWithSize(pkg);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), c.listed);
    EXPECT_EQ(files->at(1).Path, "two.txt");
    auto reader = vpk::openVPKReader(pkg);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->entries.size(), c.listed);
    EXPECT_EQ(vpk::readOneVPKFile(pkg, "two.txt").value_or("?"), "2");
    for (const char* wanted : {"three.txt", "four.txt"}) {
      auto one = vpk::readOneVPKFile(pkg, wanted);
      if (c.listed == 3 && std::string_view(wanted) == "three.txt") {
        EXPECT_EQ(one.value_or("?"), "3");
        continue;
      }
      ASSERT_FALSE(one);
      EXPECT_EQ(one.error().message,
                c.listed == 2 ? std::string("VPK 目录损坏") : std::string("文件未找到: ") + wanted);
    }
  }
}

// Two entries with one path in different case: the reader keeps the later one.
TEST(VPKReader, SamePathInTwoCases) {
  TempDir tmp;
  std::string pkg =
      tmp.write("c.vpk", rawPackage(1,
                                    rawTree({embedded("txt", "Dir", "A", "upper", 0, 0),
                                             embedded("txt", "dir", "a", "lower", 0, 0)}),
                                    ""));
  auto files = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ(files->at(0).Path, "Dir/A.txt");
  EXPECT_EQ(files->at(1).Path, "dir/a.txt");
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->entries.size(), 1u);
  EXPECT_EQ(reader->ReadRange("DIR/A.TXT", 0, 10).value_or("?"), "lower");
  EXPECT_EQ(vpk::readOneVPKFile(pkg, "Dir/A.txt").value_or("?"), "upper");
}

TEST(VPKReader, CloseAndMove) {
  vpk::vpkReader none;
  EXPECT_TRUE(none.Close());
  TempDir tmp;
  RawEntry e = embedded("txt", " ", "a", "", 0, 3);
  e.archive = 1;
  std::string pkg = tmp.write("x_dir.vpk", rawPackage(1, rawTree({e}), ""));
  tmp.write("x_001.vpk", "abc");
  auto opened = vpk::openVPKReader(pkg);
  ASSERT_TRUE(opened);
  vpk::vpkReader reader = std::move(*opened);
  EXPECT_EQ(reader.ReadRange("a.txt", 0, 3).value_or("?"), "abc");
  EXPECT_TRUE(reader.Close());
  EXPECT_TRUE(reader.Close());
  EXPECT_FALSE(reader.ReadRange("a.txt", 0, 3));  // closed: an error, not a stale descriptor
}

}  // namespace
}  // namespace quivlet
