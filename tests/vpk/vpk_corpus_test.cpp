// Conformance with packages written by other tools (../shared/corpus/vpk), checked
// against the values their own projects assert.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "addon/vpk/vpk.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using vpktest::crcOf;

const fs::path kCorpus = fs::path(QUIVLET_CORPUS_DIR) / "vpk";

class VPKCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCorpus / "valvepak" / "broken_dir.vpk"))
      GTEST_SKIP() << "VPK corpus not found at " << kCorpus << "; conformance tests skipped";
  }
  static std::string pak(const char* name) { return (kCorpus / "valvepak" / name).string(); }
  static std::string py(const char* name) { return (kCorpus / "valvepython" / name).string(); }
};

std::map<std::string, int64_t> listing(const std::string& pkg) {
  auto files = vpk::listVPKFilesWithSize(pkg);
  EXPECT_TRUE(files) << (files ? "" : files.error().message);
  std::map<std::string, int64_t> out;
  if (files) {
    for (auto& f : *files) out[f.Path] = f.Size;
  }
  return out;
}

// Upper-case hexadecimal SHA-256, as the source project prints it.
std::string sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < n; ++i) out += fmt::format("{:02X}", md[i]);
  return out;
}

std::string readAll(vpk::vpkReader& r, const std::string& path) {
  auto size = r.Size(path);
  EXPECT_TRUE(size) << path;
  auto bytes = r.ReadRange(path, 0, static_cast<uint32_t>(size.value_or(0)));
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  return bytes.value_or("");
}

// Version 1 with a numbered archive; names with spaces, no extension, the extension
// " txt" with a leading space, and mixed case.
TEST_F(VPKCorpus, BrokenDirNamesSizesAndCRCs) {
  const std::string pkg = pak("broken_dir.vpk");
  struct Want {
    const char* path;
    uint32_t crc;
    int64_t size;  // -1: not asserted by the source project
  };
  const Want wants[] = {
      {"test", 0x0BA144CC, 39},
      {"folder with space/test", 0xBF108706, 41},
      {"folder with space/space_extension. txt", 0x09321FC0, 30},
      {"folder with space/file name with space.txt", 0x76D91432, -1},
      {"uppercasefolder/bad_file_forfun.txt", 0x15C1490F, 2},
      {"UpperCaseFolder/UpperCaseFile.txt", 0x32CFF012, 43},
  };
  auto listed = listing(pkg);
  EXPECT_EQ(listed.size(), std::size(wants));
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader) << reader.error().message;
  for (const Want& w : wants) {
    SCOPED_TRACE(w.path);
    ASSERT_TRUE(listed.contains(w.path));
    if (w.size >= 0) {
      EXPECT_EQ(listed[w.path], w.size);
    }
    auto one = vpk::readOneVPKFile(pkg, w.path);
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(static_cast<int64_t>(one->size()), listed[w.path]);
    EXPECT_EQ(crcOf(*one), w.crc);
    EXPECT_EQ(readAll(*reader, w.path), *one);
  }
  // The single-file pass compares exactly; the reader ignores case and separators.
  auto exact = vpk::readOneVPKFile(pkg, "UpperCaseFolder/bad_file_forfun.txt");
  ASSERT_FALSE(exact);
  EXPECT_EQ(exact.error().message, "文件未找到: UpperCaseFolder/bad_file_forfun.txt");
  EXPECT_EQ(reader->Size("UpperCaseFolder\\BAD_FILE_FORFUN.TXT"), 2);
}

// A copy of broken_dir.vpk whose entry "test" has the terminator 0x2211: terminators are
// never checked, so every pass sees the same entries as in the well-formed file.
TEST_F(VPKCorpus, InvalidTerminatorIsTolerated) {
  EXPECT_EQ(listing(pak("invalid_terminator.vpk")), listing(pak("broken_dir.vpk")));
  auto bad = vpk::openVPKReader(pak("invalid_terminator.vpk"));
  auto good = vpk::openVPKReader(pak("broken_dir.vpk"));
  ASSERT_TRUE(bad && good);
  ASSERT_EQ(bad->entries.size(), 6u);
  for (auto& [key, ref] : good->entries) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(bad->entries.contains(key));
    EXPECT_EQ(bad->entries.at(key).offset, ref.offset);
    EXPECT_EQ(bad->entries.at(key).length, ref.length);
  }
}

// Version 2: 56 preload bytes plus 588 stored bytes in the embedded data section.
TEST_F(VPKCorpus, PreloadVersion2) {
  const std::string pkg = pak("preload.vpk");
  auto listed = listing(pkg);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed["lorem.txt"], 56 + 588);
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader) << reader.error().message;
  const vpk::vpkEntryRef& ref = reader->entries.at("lorem.txt");
  EXPECT_EQ(ref.preload.size(), 56u);
  EXPECT_EQ(ref.archiveIndex, 0x7FFF);
  EXPECT_EQ(ref.offset, 0u);
  EXPECT_EQ(ref.length, 588u);
  std::string whole = readAll(*reader, "lorem.txt");
  EXPECT_EQ(crcOf(whole), 0xF2CAFA54u);
  EXPECT_EQ(whole.substr(0, 56), ref.preload);
  // A range across the preload boundary joins both parts in order.
  auto mid = reader->ReadRange("lorem.txt", 50, 20);
  ASSERT_TRUE(mid) << mid.error().message;
  EXPECT_EQ(*mid, whole.substr(50, 20));
  auto one = vpk::readOneVPKFile(pkg, "lorem.txt");
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, whole);
}

// The same three files embedded in one file, and split into a _dir/_000 pair.
TEST_F(VPKCorpus, SteamdbSingleAndNumberedArchive) {
  const std::map<std::string, int64_t> want = {
      {"kitten.jpg", 16361},
      {"steammessages_base.proto", 2563},
      {"steammessages_clientserver.proto", 39177},
  };
  for (const char* name : {"steamdb_test_single.vpk", "steamdb_test_dir.vpk"}) {
    SCOPED_TRACE(name);
    const std::string pkg = pak(name);
    EXPECT_EQ(listing(pkg), want);
    auto reader = vpk::openVPKReader(pkg);
    ASSERT_TRUE(reader) << reader.error().message;
    for (auto& [path, size] : want)
      EXPECT_EQ(static_cast<int64_t>(readAll(*reader, path).size()), size);
    EXPECT_EQ(crcOf(readAll(*reader, "kitten.jpg")), 0x9C800116u);
    // SHA-256 as the source project gives it: the first and last four bytes.
    const std::pair<const char*, std::pair<const char*, const char*>> digests[] = {
        {"kitten.jpg", {"1C03B452", "3081"}},
        {"steammessages_base.proto", {"FCC96AE5", "36BE"}},
        {"steammessages_clientserver.proto", {"1F90C385", "0428"}},
    };
    for (const auto& [path, ends] : digests) {
      std::string hex = sha256Hex(readAll(*reader, path));
      EXPECT_TRUE(hex.starts_with(ends.first)) << path << " " << hex;
      EXPECT_TRUE(hex.ends_with(ends.second)) << path << " " << hex;
    }
    std::set<std::string> extensions;
    for (auto& [path, size] : listing(pkg)) extensions.insert(fs::path(path).extension().string());
    EXPECT_EQ(extensions, (std::set<std::string>{".jpg", ".proto"}));
    // The single-file pass reads numbered archives of version-2 packages too.
    auto one = vpk::readOneVPKFile(pkg, "kitten.jpg");
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(crcOf(*one), 0x9C800116u);
  }
}

// A directory file without "_dir": the reader cannot name its archives; the single-file
// pass derives them from the name without extension.
TEST_F(VPKCorpus, ArchiveOfPackageWithoutDirSuffix) {
  const std::string pkg = pak("steamdb_test_without_suffix.vpk");
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader) << reader.error().message;
  auto range = reader->ReadRange("kitten.jpg", 0, 16);
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error().message,
            "VPK steamdb_test_without_suffix.vpk 引用了外部数据卷 0，但文件名不是 *_dir.vpk 形式");
  auto one = vpk::readOneVPKFile(pkg, "kitten.jpg");
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(crcOf(*one), 0x9C800116u);

  EXPECT_EQ(listing(pak("vpk_file_not_ending_in_vpk.vpk.0123456789abc")).size(), 3u);
}

// A real Steam-client package whose _000 archive is absent.
TEST_F(VPKCorpus, PlatformMiscWithMissingArchive) {
  const std::string pkg = pak("platform_misc_dir.vpk");
  auto files = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), 393u);
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->entries.size(), 393u);
  const vpk::vpkEntryRef& chess = reader->entries.at("addons/chess/chess.vdf");
  EXPECT_EQ(chess.archiveIndex, 0);
  EXPECT_TRUE(reader->Size("ADDONS\\chess\\CHESS.vdf"));
  auto range = reader->ReadRange("addons/chess/chess.vdf", 0, 10);
  ASSERT_FALSE(range);
  EXPECT_TRUE(range.error().message.starts_with("无法打开 VPK 分卷 platform_misc_000.vpk: "))
      << range.error().message;
  auto one = vpk::readOneVPKFile(pkg, "addons/chess/chess.vdf");
  ASSERT_FALSE(one);
  EXPECT_TRUE(one.error().message.starts_with("无法打开 VPK 分卷 platform_misc_000.vpk: "))
      << one.error().message;
}

// Archives 1 and 99, and preload bytes in front of bytes stored in archive 99.
TEST_F(VPKCorpus, ValvePythonArchives1And99) {
  const std::string pkg = py("test_dir.vpk");
  auto listed = listing(pkg);
  ASSERT_EQ(listed.size(), 3u);
  auto reader = vpk::openVPKReader(pkg);
  ASSERT_TRUE(reader) << reader.error().message;
  const vpk::vpkEntryRef& f1 = reader->entries.at("testfile1.txt");
  EXPECT_EQ(f1.archiveIndex, 1);
  EXPECT_EQ(f1.length, 216u);
  const vpk::vpkEntryRef& f2 = reader->entries.at("testdir/testfile2.txt");
  EXPECT_EQ(f2.archiveIndex, 99);
  EXPECT_EQ(f2.preload.size(), 24u);
  EXPECT_EQ(f2.offset, 254u);
  EXPECT_EQ(f2.length, 192u);

  std::string t1 = readAll(*reader, "testfile1.txt");
  EXPECT_EQ(crcOf(t1), 0x518ED761u);
  // "line 1" .. "line N", one after another.
  std::string lines;
  for (int i = 1; lines.size() < t1.size(); ++i) lines += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(t1, lines);
  std::string t2 = readAll(*reader, "testdir/testfile2.txt");
  EXPECT_EQ(crcOf(t2), 0x518ED761u);
  EXPECT_EQ(readAll(*reader, "a/b/c/d/testfile3.bin"), "OK");
  for (const char* path : {"testfile1.txt", "testdir/testfile2.txt", "a/b/c/d/testfile3.bin"}) {
    auto one = vpk::readOneVPKFile(pkg, path);
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(*one, readAll(*reader, path));
  }
}

// Full extraction reads the numbered archives (not just the preload bytes).
TEST_F(VPKCorpus, ExtractionOfNumberedArchives) {
  vpktest::TempDir tmp;
  auto done = vpk::extractAllVPKFiles(py("test_dir.vpk"), tmp.path() / "out");
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(vpktest::slurp(tmp.path() / "out/a/b/c/d/testfile3.bin"), "OK");
  EXPECT_EQ(crcOf(vpktest::slurp(tmp.path() / "out/testdir/testfile2.txt")), 0x518ED761u);
  EXPECT_EQ(crcOf(vpktest::slurp(tmp.path() / "out/testfile1.txt")), 0x518ED761u);
}

// Newer version-2 packages with hash sections the game never uses: read, not rejected, with
// every entry. The counts are the independent npm `vpk` reader's; bad_signature.vpk is
// platform_misc_dir.vpk with a corrupted signature, so it lists the same 393 files.
TEST_F(VPKCorpus, NewerVersion2PackagesParse) {
  const struct {
    const char* name;
    size_t files;
  } cases[] = {
      {"fall_2025_rewardfx.vpk", 12},
      {"monster_hunter_dashboard_balek3_chunk_hash.vpk", 13},
      {"cs2_new_signature_actually_signed.vpk", 7},
      {"bad_signature.vpk", 393},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = vpk::listVPKFilesWithSize(pak(c.name));
    ASSERT_TRUE(files) << files.error().message;
    EXPECT_EQ(files->size(), c.files);
    auto reader = vpk::openVPKReader(pak(c.name));
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(reader->entries.size(), c.files);
  }
  EXPECT_EQ(listing(pak("bad_signature.vpk")), listing(pak("platform_misc_dir.vpk")));
}

}  // namespace
}  // namespace quivlet
