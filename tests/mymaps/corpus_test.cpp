// Real maps and ZIP archives written by other programs, read in place from the shared
// corpus: their projects' asserted values (entity lump sizes, revisions, identifiers,
// entry names), and the archive listing compared with libzip reading the whole archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>

#include "addon/mymaps/bsp.h"
#include "fixtures.h"

namespace quivlet::mymaps {
namespace {

using namespace mymapstest;

// QUIVLET_CORPUS_DIR comes from the build; each test skips itself when its corpus folder is absent
// rather than failing.
const fs::path kBSPDir = fs::path(QUIVLET_CORPUS_DIR) / "bsp/bsp_tool";
const fs::path kZipDir = fs::path(QUIVLET_CORPUS_DIR) / "zip/go1.19_archive_zip";

// A loose map file read by positioned reads only.
struct FileMap {
  // Stays -1 if open failed; the destructor closes only a valid descriptor.
  int fd = -1;
  // Sums the bytes actually returned by reads, so tests can bound how much of a file the loader
  // touched.
  uint64_t bytesRead = 0;
  explicit FileMap(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileMap() {
    if (fd >= 0) ::close(fd);
  }
  bspSource source(const std::string& name) {
    bspSource src;
    src.path = name;
    // The size is taken once by seeking to the end and captured by the read lambda, which clamps
    // every read against it.
    src.size = static_cast<int64_t>(::lseek(fd, 0, SEEK_END));
    // Captures this, so the FileMap must outlive the returned source. A start at or past the end
    // gives an empty string, not a failure; otherwise n is cut to what remains, e.g. size 1000,
    // start 900, n 512 reads 100 bytes.
    src.read = [this, size = src.size](uint32_t start, uint32_t n) -> Result<std::string> {
      if (start >= size) return std::string();
      std::string out(std::min<int64_t>(n, size - start), '\0');
      // pread reads at the given offset without moving the file position, so reads do not depend
      // on each other's order; a short read shrinks the result to the bytes received.
      ssize_t got = ::pread(fd, out.data(), out.size(), start);
      if (got < 0) return fail("pread failed");
      out.resize(static_cast<size_t>(got));
      bytesRead += out.size();
      return out;
    };
    return src;
  }
};

std::vector<std::string> sorted(const refSet& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(MyMapsCorpus, StandardOrderTeamFortressMaps) {
  if (!fs::exists(kBSPDir)) GTEST_SKIP() << "corpus folder missing: " << kBSPDir;
  struct Case {
    const char* file;
    int32_t revision;
    size_t entityBytes;
  };
  // Revisions and entity lump sizes are the values asserted for these maps by their own project.
  for (const Case& c : {Case{"Team_Fortress_2_mp_lobby.bsp", 5, 1121},
                        Case{"Team_Fortress_2_test_physcollide.bsp", 1, 796},
                        Case{"Team_Fortress_2_test2.bsp", 24, 9647}}) {
    SCOPED_TRACE(c.file);
    FileMap file(kBSPDir / c.file);
    ASSERT_GE(file.fd, 0);
    auto src = file.source(c.file);
    auto info = loadBSPInfo(src);
    ASSERT_TRUE(info) << info.error().message;
    // layoutStart 8 means the lump records begin at byte 8 in that field order; the game order
    // starts at 12.
    EXPECT_EQ(info->layoutStart, 8);  // (offset, length, version, code)
    EXPECT_EQ(info->version, 20);
    EXPECT_EQ(info->revision, c.revision);
    std::vector<std::string> warnings;
    auto entities = readBSPLump(src, *info, kLumpEntities, warnings);
    ASSERT_TRUE(entities);
    EXPECT_EQ(entities->size(), c.entityBytes);
    // The entity lump is returned as raw text, starting with the first entity's opening brace.
    EXPECT_TRUE(entities->starts_with("{\n\"world_maxs\""));
    EXPECT_NE(entities->find("\"classname\" \"worldspawn\""), std::string::npos);
    EXPECT_TRUE(warnings.empty());
    // Each map carries an empty embedded archive.
    EXPECT_TRUE(extractEmbeddedPakfile(src, *info, warnings).empty());
  }

  // A second pass over mp_lobby: its references come from the texture lumps, all reported as
  // materials/<name>.vmt.
  FileMap lobby(kBSPDir / "Team_Fortress_2_mp_lobby.bsp");
  auto src = lobby.source("mp_lobby");
  auto info = loadBSPInfo(src);
  ASSERT_TRUE(info);
  std::vector<std::string> warnings;
  EXPECT_EQ(sorted(extractBSPRefs(src, *info, warnings)),
            (std::vector<std::string>{"materials/detail/detailsprites_2fort.vmt",
                                      "materials/dev/dev_measuregeneric01b.vmt",
                                      "materials/tools/toolsnodraw.vmt"}));

  FileMap test2(kBSPDir / "Team_Fortress_2_test2.bsp");
  auto src2 = test2.source("test2");
  auto info2 = loadBSPInfo(src2);
  ASSERT_TRUE(info2);
  auto refs = extractBSPRefs(src2, *info2, warnings);
  // References are kept as the map names them, whether or not such a file exists, so a made-up
  // model name still appears.
  for (const char* want : {"materials/overlays/patch009.vmt", "materials/coalmines/blendgroundtograss_coalmines.vmt",
                           "models/props_gameplay/cap_point_base.mdl", "models/not_a_real_file.mdl",
                           "models/props_farm/pallet001.mdl" /* static props in the game lump */})
    EXPECT_TRUE(refs.contains(want)) << want;
  // cleanRef leaves every returned reference unchanged, so extraction already yields references in
  // cleaned form.
  for (const std::string& r : refs) EXPECT_EQ(cleanRef(r), r);
}

TEST(MyMapsCorpus, OtherFormatsAreRefused) {
  if (!fs::exists(kBSPDir)) GTEST_SKIP() << "corpus folder missing: " << kBSPDir;
  // Both files carry a different four-byte ident, so they are refused from the header alone.
  for (const auto& [file, message] : std::vector<std::pair<const char*, const char*>>{
           {"Xbox360_The_Orange_Box_shack.360.bsp", "不是 BSP 文件（ident=\"PSBV\"）"},
           {"Quake_3_Arena_mp_lobby.bsp", "不是 BSP 文件（ident=\"IBSP\"）"}}) {
    FileMap map(kBSPDir / file);
    auto info = loadBSPInfo(map.source(file));
    ASSERT_FALSE(info) << file;
    EXPECT_EQ(info.error().message, message);
    // Refusal costs exactly one header read: nothing past kBSPHeaderSize bytes is fetched.
    EXPECT_EQ(map.bytesRead, static_cast<uint64_t>(kBSPHeaderSize));
  }
}

TEST(MyMapsCorpus, VersionIsNotChecked) {
  // Version 25 keeps the version-20 header; the scan reads it like any other map, and
  // its embedded archive (a real stored-method ZIP) lists its two cube maps.
  if (!fs::exists(kBSPDir)) GTEST_SKIP() << "corpus folder missing: " << kBSPDir;
  FileMap map(kBSPDir / "Momentum_Mod_mp_lobby.bsp");
  auto src = map.source("mp_lobby");
  auto info = loadBSPInfo(src);
  ASSERT_TRUE(info) << info.error().message;
  // Version 25 is accepted and its records are found at byte 8, like the version-20 maps above.
  EXPECT_EQ(info->version, 25);
  EXPECT_EQ(info->layoutStart, 8);
  std::vector<std::string> warnings;
  EXPECT_EQ(readBSPLump(src, *info, kLumpEntities, warnings)->size(), 588u);
  EXPECT_EQ(sorted(extractEmbeddedPakfile(src, *info, warnings)),
            (std::vector<std::string>{"materials/maps/mp_lobby/cubemapdefault.hdr.vtf",
                                      "materials/maps/mp_lobby/cubemapdefault.vtf"}));
  // The upper bound shows the embedded archive is listed from its directory, not read whole.
  EXPECT_LT(map.bytesRead, 8000u);  // 95,504 bytes on disk, 74,430 of them the archive
}

// Names as libzip lists them from the whole archive in memory, normalised.
std::optional<std::vector<std::string>> libzipNames(const std::string& bytes) {
  // The error struct is initialised before the open attempts and finished right after, whether or
  // not they succeeded.
  zip_error_t err;
  zip_error_init(&err);
  // Flag 0 leaves the buffer owned by the caller, so bytes must outlive the archive;
  // zip_open_from_source takes the source only on success, hence the free on failure below.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  zip_error_fini(&err);
  if (!za) {
    if (src) zip_source_free(src);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    // Raw names are normalised and lower-cased like the scan's own listing; empty names are
    // dropped and the result is sorted and deduplicated so the comparison is by set.
    std::string n = vpk::normalizeVPKPath(zip_get_name(za, i, ZIP_FL_ENC_RAW));
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!n.empty()) names.push_back(n);
  }
  // Closes without writing anything back, releasing the source with the archive.
  zip_discard(za);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

TEST(MyMapsCorpus, EmbeddedArchivesListLikeLibzip) {
  if (!fs::exists(kZipDir)) GTEST_SKIP() << "corpus folder missing: " << kZipDir;
  // Oracle names from the archives' own project.
  const std::map<std::string, std::vector<std::string>> oracle = {
      {"test.zip", {"gophercolor16x16.png", "test.txt"}},
      {"unix.zip", {"dir/bar", "dir/empty", "hello", "readonly"}},
      {"winxp.zip", {"dir/bar", "dir/empty", "hello", "readonly"}},
      {"zip64.zip", {"readme"}},
      {"readme.notzip", {}},
  };
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(kZipDir)) {
    const std::string name = entry.path().filename().string();
    // readme.notzip is no archive at all; the oracle expects it to list nothing.
    if (!name.ends_with(".zip") && !name.ends_with(".notzip")) continue;
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Each archive becomes lump 40 of a made map, so it is listed through the same path a real
    // map's embedded archive takes.
    MemoryMap map{makeBSP({{kLumpEntities, worldspawn(), 0}, {kLumpPakfile, bytes, 0}})};
    auto src = map.source();
    auto info = loadBSPInfo(src);
    ASSERT_TRUE(info);
    std::vector<std::string> warnings;
    auto listed = sorted(extractEmbeddedPakfile(src, *info, warnings));
    auto whole = libzipNames(bytes);
    // When libzip cannot open an archive the listing must be empty too, since nullopt is compared
    // as an empty list.
    EXPECT_EQ(listed, whole.value_or(std::vector<std::string>{}));
    if (auto it = oracle.find(name); it != oracle.end()) {
      EXPECT_EQ(listed, it->second);
    }
    ++checked;
  }
  // Guards against a corpus folder that was emptied or renamed passing without checking anything.
  EXPECT_GE(checked, 25);
}

}  // namespace
}  // namespace quivlet::mymaps
