// Family names from name tables, single fonts and collections: a table of cases built in
// code, the error texts of damaged files, and the fonts of the Debian packages installed here.
#include <gtest/gtest.h>

#include <filesystem>

#include "fonts/sfnt_builder.h"
#include "gamefiles/fonts/font_names.h"

namespace quivlet {
namespace {

using testing_support::NameRec;
using testing_support::SfntSpec;
using testing_support::sfnt;

// One table-driven case: the name records handed to nameTable, and the Name and Localized values
// the parser must return; what is only printed through SCOPED_TRACE to identify a failing row.
struct NameCase {
  const char* what;
  std::vector<NameRec> recs;
  std::string name, localized;
};

// Together the rows pin the choice order. Name comes from a non-empty Windows English (0x409)
// family record with name ID 1, else a Unicode-platform record, else any Windows record, and
// Macintosh-only tables give nothing. Localized prefers simplified Chinese (0x804), then
// traditional (0x404), then other Windows languages. It skips a record whose text equals Name, so
// the "0x804 equal" rows come out empty or fall through to the Japanese 0x411 record.
TEST(FontNames, NameTableCases) {
  const std::vector<NameCase> cases = {
      {"English and Chinese", {{3, 1, 0x409, 1, "Microsoft YaHei"}, {3, 1, 0x804, 1, "微软雅黑"}},
       "Microsoft YaHei", "微软雅黑"},
      {"Chinese record first in the table",
       {{3, 1, 0x804, 1, "黑体"}, {3, 1, 0x409, 1, "SimHei"}}, "SimHei", "黑体"},
      {"Macintosh only", {{1, 0, 0, 1, "MacOnly"}}, "", ""},
      {"Unicode platform when no Windows English", {{1, 0, 0, 1, "Mac"}, {0, 0, 0, 1, "Uni"}}, "Uni", ""},
      {"symbol encoding", {{3, 0, 0, 1, "Symbolic"}}, "Symbolic", ""},
      {"any Windows record last", {{3, 1, 0x411, 1, "日本語"}}, "日本語", ""},
      {"0x804 equal to English, no other", {{3, 1, 0x409, 1, "Same"}, {3, 1, 0x804, 1, "Same"}}, "Same", ""},
      {"0x804 equal, Japanese differs",
       {{3, 1, 0x409, 1, "Same"}, {3, 1, 0x804, 1, "Same"}, {3, 1, 0x411, 1, "ゴシック"}}, "Same", "ゴシック"},
      {"traditional when no simplified",
       {{3, 1, 0x409, 1, "MingLiU"}, {3, 1, 0x411, 1, "明朝"}, {3, 1, 0x404, 1, "細明體"}}, "MingLiU", "細明體"},
      {"simplified beats traditional",
       {{3, 1, 0x409, 1, "X"}, {3, 1, 0x404, 1, "繁"}, {3, 1, 0x804, 1, "简"}}, "X", "简"},
      {"empty English record skipped", {{3, 1, 0x409, 1, ""}, {3, 1, 0x409, 1, "Second"}}, "Second", ""},
      {"other name ids ignored", {{3, 1, 0x409, 4, "Full Name"}, {3, 1, 0x409, 1, "Fam"}}, "Fam", ""},
      {"characters beyond the BMP", {{3, 10, 0x409, 1, "A\xF0\x9F\x98\x80"}}, "A\xF0\x9F\x98\x80", ""},
  };
  // SCOPED_TRACE tags every failure in this iteration with the case label, and EXPECT_EQ lets the
  // loop go on, so one run reports all broken rows.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // nameTable lays out a 6-byte header, 12 bytes per record and then the string storage,
    // UTF-16BE except for Macintosh records.
    fonts::FontFamily f = fonts::parseNameTableFamilyLocalized(testing_support::nameTable(c.recs));
    EXPECT_EQ(f.Name, c.name);
    EXPECT_EQ(f.Localized, c.localized);
  }
}

TEST(FontNames, DamagedNameTables) {
  std::string good = testing_support::nameTable({{3, 1, 0x409, 1, "Good"}, {3, 1, 0x804, 1, "好"}});
  // Five bytes do not hold even the 6-byte header, so nothing can be read.
  EXPECT_EQ(fonts::parseNameTableFamilyLocalized(good.substr(0, 5)).Name, "");
  // The 18 bytes hold the header and exactly the first record while the header announces two; the
  // empty Name shows the whole table is refused rather than using the one complete English record.
  EXPECT_EQ(fonts::parseNameTableFamilyLocalized(good.substr(0, 6 + 12)).Name, "");  // records cut off
  // Strings cut off: the record whose string leaves the table is not usable.
  std::string cut = good.substr(0, good.size() - 2);
  // Storage holds "Good" (8 bytes at offset 0) then the two bytes of the Chinese character, so
  // dropping the last two bytes puts only the 0x804 string out of range.
  fonts::FontFamily f = fonts::parseNameTableFamilyLocalized(cut);
  EXPECT_EQ(f.Name, "Good");
  EXPECT_EQ(f.Localized, "");
  // An odd length drops the last byte; a lone surrogate becomes U+FFFD.
  std::string odd = testing_support::nameTable({{3, 1, 0x409, 1, "AB"}});
  // Record fields are platform, encoding, language, name ID, length and offset, two bytes each, so
  // the length's low byte sits at 6 + 8 + 1 = 15; raising it from 4 to 5 and appending one byte
  // makes the length odd while keeping the string inside the table.
  odd[6 + 8 + 1] = 5;  // length 5 of "\0A\0B" + one byte of the storage's end
  odd.push_back('\x01');
  // Five bytes give two whole UTF-16 units, "A" and "B"; the fifth byte is ignored.
  EXPECT_EQ(fonts::parseNameTableFamilyLocalized(odd).Name, "AB");
  std::string lone = testing_support::nameTable({{3, 1, 0x409, 1, "A"}});
  // The resize removes the two bytes of "A", and the D8 00 appended in their place is a high
  // surrogate with nothing after it.
  lone.resize(lone.size() - 2);
  lone += std::string("\xD8\x00", 2);
  EXPECT_EQ(fonts::parseNameTableFamilyLocalized(lone).Name, "\xEF\xBF\xBD");
}

// parseSfntFamily reads the font whose offset table starts at the given byte offset; a failure
// carries a message that the cases below compare verbatim.
TEST(FontNames, SingleFontErrors) {
  std::string font = testing_support::simpleFont("Alpha", "阿尔法");
  auto ok = fonts::parseSfntFamily(font, 0);
  // Every case below is built from this font, so the test stops here and prints the parser's own
  // message if it does not parse.
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, (fonts::FontFamily{"Alpha", "阿尔法"}));

  struct ErrCase {
    const char* what;
    std::string bytes;
    uint32_t offset;
    const char* message;
  };
  // withName false leaves out the name table; weight 400 adds an OS/2 table so the directory is
  // not empty.
  SfntSpec noName;
  noName.withName = false;
  noName.weight = 400;
  std::string farName = font;
  // The directory starts at byte 12 with 16-byte entries of tag, checksum, offset and length; in
  // simpleFont the name table comes first, so byte 24 is its length.
  testing_support::setBE32(farName, 12 + 12, 0xFFFF);  // name table length past the end
  SfntSpec mac;
  mac.names = {{1, 0, 0, 1, "MacOnly"}};
  std::string manyTables = font;
  // Byte 4 is the high byte of the table count, which was 2, so the count becomes 0x1002 = 4098
  // and the directory would need 12 + 4098 * 16 bytes.
  manyTables[4] = '\x10';  // 4096+ tables announced
  // The first two rows share one message: 11 bytes are short of the 12-byte offset table, and an
  // offset equal to the file size leaves no bytes at all.
  const std::vector<ErrCase> cases = {
      {"short", font.substr(0, 11), 0, "sfnt 过短"},
      {"offset past end", font, static_cast<uint32_t>(font.size()), "sfnt 过短"},
      {"directory past end", manyTables, 0, "表目录越界"},
      {"no name table", sfnt(noName), 0, "无 name 表"},
      {"name past end", farName, 0, "name 表越界"},
      {"only Macintosh names", sfnt(mac), 0, "未找到 family name"},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = fonts::parseSfntFamily(c.bytes, c.offset);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
  }
}

// collection writes the ttcf tag, the version, the count and one 4-byte offset per font, then each
// font with table offsets relative to the whole file; a damaged index gets its first table offset
// set to 0x7FFFFFF0.
TEST(FontNames, Collections) {
  SfntSpec a, b, c;
  a.names = {{3, 1, 0x409, 1, "First"}};
  b.names = {{3, 1, 0x409, 1, "Second"}, {3, 1, 0x804, 1, "第二"}};
  c.names = {{3, 1, 0x409, 1, "Third"}};
  // Three fonts of which the middle one is damaged: the two good families are listed.
  std::string ttc = testing_support::collection({a, b, c}, {1});
  // readFontFamilyBytes skips the unreadable subfont and returns the others in file order instead
  // of failing the whole collection.
  auto r = fonts::readFontFamilyBytes(ttc);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].Name, "First");
  EXPECT_EQ((*r)[1].Name, "Third");
  // Undamaged: all three, localized name kept.
  auto all = fonts::parseTTCFontNames(testing_support::collection({a, b, c}));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[1], (fonts::FontFamily{"Second", "第二"}));

  // "ttcf", the version and a zero count make a complete 12-byte header that lists no fonts.
  std::string zero = "ttcf";
  testing_support::putBE32(zero, 0x10000);
  testing_support::putBE32(zero, 0);
  std::string shortTable = zero;
  // Byte 8 is the count; announcing 3 fonts with no offsets after the header makes the offset
  // array run past the end.
  testing_support::setBE32(shortTable, 8, 3);
  std::string offsetOutside = testing_support::collection({a});
  // Byte 12 is the first subfont offset; pointing it far outside leaves the only font unreadable.
  testing_support::setBE32(offsetOutside, 12, 0x7FFFFFFF);
  // Headers under 12 bytes, a zero count, an offset array past the end and no readable subfont
  // each get their own message. Two damaged fonts read like one bad offset, and "abc", too short
  // even for a four-byte tag, has a message of its own.
  const std::vector<std::pair<std::string, const char*>> errors = {
      {"ttcf", "TTC 头过短"},
      {zero.substr(0, 10), "TTC 头过短"},
      {zero, "TTC 无子字体"},
      {shortTable, "TTC 偏移表越界"},
      {offsetOutside, "TTC 内无可读子字体"},
      {testing_support::collection({a, b}, {0, 1}), "TTC 内无可读子字体"},
      {"abc", "文件过短"},
  };
  for (auto& [bytes, message] : errors) {
    SCOPED_TRACE(message);
    auto e = fonts::readFontFamilyBytes(bytes);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, message);
  }
}

// readSfntFaceInfo adds to the family the subfamily (name ID 2), the OS/2 weight class and whether
// an fvar table exists; variable = true makes sfnt put an empty fvar table first.
TEST(FontNames, FaceInfo) {
  SfntSpec s;
  // The Macintosh subfamily comes first in the table, yet the later Windows English record "Bold"
  // is the one expected.
  s.names = {{3, 1, 0x409, 1, "Var"}, {1, 0, 0, 2, "Mac Sub"}, {3, 1, 0x409, 2, "Bold"}};
  s.weight = 700;
  s.variable = true;
  auto info = fonts::readSfntFaceInfo(sfnt(s), 0);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->family.Name, "Var");
  EXPECT_EQ(info->subfamily, "Bold");
  EXPECT_EQ(info->weight, 700);
  EXPECT_TRUE(info->variable);

  SfntSpec plain;
  plain.names = {{3, 1, 0x409, 1, "Plain"}, {1, 0, 0, 2, "Book"}};
  // weight stays at its default of -1, so sfnt writes no OS/2 table.
  auto p = fonts::readSfntFaceInfo(sfnt(plain), 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->subfamily, "Book");  // no Windows English subfamily: the first record
  EXPECT_EQ(p->weight, 0);          // no OS/2 table
  EXPECT_FALSE(p->variable);
}

// The fonts of Debian's packages, when installed.
TEST(FontNames, InstalledDebianFonts) {
  struct Real {
    const char* path;
    const char* name;
    const char* localized;
  };
  const std::vector<Real> fonts = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", ""},
      {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "WenQuanYi Micro Hei", "文泉驿微米黑"},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK JP", ""},
  };
  // Absent files are passed over one by one; the test is skipped only when none of them exists.
  int seen = 0;
  for (const Real& f : fonts) {
    if (!std::filesystem::exists(f.path)) continue;
    ++seen;
    SCOPED_TRACE(f.path);
    auto r = fonts::readFontFamilies(std::filesystem::path(f.path));
    ASSERT_TRUE(r) << r.error().message;
    // For a .ttc only the first subfont's names are compared.
    ASSERT_FALSE(r->empty());
    EXPECT_EQ(r->front().Name, f.name);
    EXPECT_EQ(r->front().Localized, f.localized);
  }
  if (!seen) GTEST_SKIP() << "fonts-dejavu-core, fonts-wqy-microhei, fonts-noto-cjk not installed";
}

// A missing file's error text must contain its path; a directory must also fail, whatever its
// message.
TEST(FontNames, UnreadableFiles) {
  auto missing = fonts::readFontFamilies(std::filesystem::path("/nonexistent/font.ttf"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("/nonexistent/font.ttf"), std::string::npos);
  auto dir = fonts::readFontFamilies(std::filesystem::path("/tmp"));
  EXPECT_FALSE(dir);
}

}  // namespace
}  // namespace quivlet
