// The compiler and reader against compiled files of two independent caption compilers,
// read in place from the shared corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gamefiles/captions/captions.h"
#include "support/files.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;

// QUIVLET_CORPUS_DIR is set by the build; tests skip when the directory is missing.
fs::path corpus() { return fs::path(QUIVLET_CORPUS_DIR) / "captions"; }

using testing_support::slurp;

// static_assert(true) makes the macro need a trailing semicolon at each use.
#define REQUIRE_CORPUS()                                                             \
  if (!fs::exists(corpus())) GTEST_SKIP() << "caption corpus missing: " << corpus(); \
  static_assert(true)

// Both source encodings must compile to the same 8704 bytes: a 512-byte header plus one 8192-byte
// block.
TEST(CaptionCorpus, ReadmeExampleCompilesByteForByteFromBothEncodings) {
  REQUIRE_CORPUS();
  std::string expected = slurp(corpus() / "p0358_readme/example_expected.dat");
  ASSERT_EQ(expected.size(), 8704u);
  for (auto name : {"example_source_utf8.txt", "example_source_utf16le_bom.txt"}) {
    auto out = captions::compileCaptionText(slurp(corpus() / "p0358_readme" / name));
    ASSERT_TRUE(out) << name << ": " << out.error().message;
    EXPECT_TRUE(*out == expected) << name;
  }
  auto f = captions::readVCCD(expected);
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->blocks, 1);
  EXPECT_EQ(f->dataOffset, 512);
  ASSERT_EQ(f->entries.size(), 2u);
  EXPECT_EQ(f->entries[0].hash, 0x75a0f2bcu);
  EXPECT_EQ(captions::captionTokenHash("DIAG_TEXT_01"), 0x75a0f2bcu);
  EXPECT_EQ(f->entries[1].hash, 0xeca9a306u);
  // Entry 0's text "<clr:255,125,240>A test caption!" is 32 units, (32 + 1) * 2 = 66 = 0x42 bytes,
  // so entry 1 starts at 0x42.
  EXPECT_EQ(f->entries[1].offset, 0x42);
  EXPECT_EQ(f->entries[1].length, 0x4c);
  EXPECT_EQ(*captions::vccdCaption(expected, *f, f->entries[0]), "<clr:255,125,240>A test caption!");
}

// The parsed source must have all 989 tokens; our compilation must have the reference's header
// size, and its size must be exactly dataOffset + blocks * 8192.
TEST(CaptionCorpus, EnglishSourceMatchesTheReferenceCompilation) {
  REQUIRE_CORPUS();
  std::string source =
      captions::decodeLocalizedText(slurp(corpus() / "karalynx/compilation_valid_english.txt"));
  std::string reference = slurp(corpus() / "karalynx/description_valid_english.dat");
  auto src = captions::parseCaptionSource(source);
  ASSERT_TRUE(src) << src.error().message;
  EXPECT_EQ(src->entries.size(), 989u);
  auto compiled = captions::compileCaptions(*src);
  ASSERT_TRUE(compiled) << compiled.error().message;

  auto ref = captions::readVCCD(reference);
  ASSERT_TRUE(ref) << ref.error().message;
  EXPECT_EQ(ref->blocks, 15);
  EXPECT_EQ(ref->entries.size(), 989u);
  EXPECT_EQ(ref->dataOffset, 12288);
  auto ours = captions::readVCCD(*compiled);
  ASSERT_TRUE(ours) << ours.error().message;
  EXPECT_EQ(ours->dataOffset, 12288);
  EXPECT_EQ(ours->entries.size(), 989u);
  EXPECT_EQ(compiled->size(), static_cast<size_t>(ours->dataOffset) + ours->blocks * 8192u);

  int checked = 0;
  for (const auto& e : src->entries) {
    // pair points at each file's bytes in turn, and file picks the matching parsed header; every
    // token must be found in both files and decode to the source text.
    for (auto* pair : {&reference, &*compiled}) {
      const auto& file = pair == &reference ? *ref : *ours;
      const captions::vccdEntry* found = captions::vccdFind(file, e.token);
      ASSERT_NE(found, nullptr) << e.token;
      auto text = captions::vccdCaption(*pair, file, *found);
      ASSERT_TRUE(text) << text.error().message;
      EXPECT_EQ(*text, e.text) << e.token;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 989);
}

TEST(CaptionCorpus, ReaderRefusesBrokenFilesWithReasons) {
  REQUIRE_CORPUS();
  struct Case {
    const char* file;
    const char* message;  // prefix
  } cases[] = {
      {"description_invalid_vccd.dat", "不是字幕文件（缺少 VCCD 标记）"},
      {"description_invalid_version.dat", "不支持的字幕文件版本"},
      {"description_invalid_missing_data.dat", "字幕文件不完整"},
      {"description_invalid_empty.dat", "字幕文件为空"},
  };
  // Only message prefixes are compared; readVCCD may add detail after them.
  for (const auto& c : cases) {
    auto f = captions::readVCCD(slurp(corpus() / "karalynx" / c.file));
    ASSERT_FALSE(f) << c.file;
    EXPECT_TRUE(f.error().message.starts_with(c.message)) << c.file << ": " << f.error().message;
  }
}

TEST(CaptionCorpus, SourcesAcceptedAndRefused) {
  REQUIRE_CORPUS();
  auto compile = [](const char* name) {
    return captions::compileCaptionText(slurp(corpus() / "karalynx" / name));
  };
  // The Russian source compiles to two entries because its [english] keys are skipped.
  auto russian = compile("compilation_valid_russian.txt");
  ASSERT_TRUE(russian) << russian.error().message;
  auto rf = captions::readVCCD(*russian);
  ASSERT_TRUE(rf);
  ASSERT_EQ(rf->entries.size(), 2u);  // the [english] keys are skipped
  EXPECT_EQ(*captions::vccdCaption(*russian, *rf, *captions::vccdFind(*rf, "barn.anotherdropship")),
            "Ещё один транспортник!");

  // An 8192-byte caption (4095 units plus terminator) fills a block on its own and starts at
  // offset 0.
  auto exact = compile("compilation_valid_length_equals_8192.txt");
  ASSERT_TRUE(exact) << exact.error().message;
  auto ef = captions::readVCCD(*exact);
  ASSERT_TRUE(ef);
  const captions::vccdEntry* big = captions::vccdFind(*ef, "barn.bunyip");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->length, 8192);
  EXPECT_EQ(big->offset, 0);  // a full block of its own
  EXPECT_EQ(ef->blocks, 3);

  struct Bad {
    const char* file;
    const char* message;
  } bad[] = {
      {"compilation_invalid_length_exceeds_8192.txt",
       "字幕 barn.bunyip 过长（8194 字节，最多 8192 字节）"},
      {"compilation_invalid_format.txt", "字幕源在第 6 行的字符串没有结束"},
      {"compilation_invalid_format2.txt", "字幕源第 4 行：应为 \"Tokens\"，实际是 {"},
      {"compilation_invalid_empty.txt", "字幕源为空"},
  };
  // Each refused source must give its exact message, the same as for the inline sources.
  for (const auto& b : bad) {
    auto out = compile(b.file);
    ASSERT_FALSE(out) << b.file;
    EXPECT_EQ(out.error().message, b.message) << b.file;
  }
}

}  // namespace
}  // namespace quivlet
