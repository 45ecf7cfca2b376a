// Family names read straight from font files: TrueType, OpenType and TrueType collections.
//
// On-disk layout (all integers big-endian; offsets in bytes)
// ----------------------------------------------------------
//
//   collection header   +0  tag "ttcf"
//                       +8  u32 number of fonts
//                       +12 u32 offset of each font, from the file start
//   font header         +4  u16 number of tables          (at the font's offset)
//                       +12 table records of 16 bytes: tag[4], checksum u32,
//                           offset u32 (from the file start), length u32
//   name table          +2  u16 count of name records
//                       +4  u16 offset of the string storage, from the table start
//                       +6  name records of 12 bytes: platform id, encoding id, language id,
//                           name id, length, offset (u16 each; offset from the storage)
//   OS/2 table          +4  u16 weight class
//
// Strings of platform 1 (Macintosh) are taken as raw bytes; every other platform is
// UTF-16 big-endian (an odd last byte is ignored; unpaired surrogates become U+FFFD).
//
// English family name (name id 1): the first usable record of (3, 1, 0x409), else (0, 0, 0),
// else (3, 0, 0), else any record of platform 3. Localized name: the first usable platform 3
// record of language 0x804 that differs from the English name, else 0x404, else any
// platform 3 language other than 0x409; else empty. A record is usable when its bytes lie
// inside the table and decode to a non-empty text.
//
// All parsers take the file's bytes and never read outside them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::fonts {

struct FontFamily {
  std::string Name;       // "name": the family name configurations use (normally English)
  std::string Localized;  // "localized": a Chinese or other non-English name, or empty
  bool operator==(const FontFamily&) const = default;
};
template <class V>
void visit(V& v, FontFamily& r) {
  v("name", r.Name);
  v("localized", r.Localized);
}
QUIVLET_JSON_RECORD(FontFamily)

// English and localized family names of one name table. Both empty when none.
FontFamily parseNameTableFamilyLocalized(std::string_view table);

// Subfamily (name id 2): the first (3, 1, 0x409) record inside the table, else the first
// name id 2 record inside the table; empty when none.
std::string parseNameTableSubfamily(std::string_view table);

// The font at `offset` of the file bytes.
// Errors: "sfnt 过短", "表目录越界", "无 name 表", "name 表越界", "未找到 family name".
Result<FontFamily> parseSfntFamily(std::string_view file, uint32_t offset);

// Every readable font of a collection, in order. Errors: "TTC 头过短", "TTC 无子字体",
// "TTC 偏移表越界", "TTC 内无可读子字体".
Result<std::vector<FontFamily>> parseTTCFontNames(std::string_view file);

// What the face chooser needs of one face (all from the font at `offset`).
struct sfntFaceInfo {
  FontFamily family;
  std::string subfamily;  // name id 2
  int weight = 0;         // OS/2 weight class; 0 when the table is missing or too short
  bool variable = false;  // has an "fvar" table
};
Result<sfntFaceInfo> readSfntFaceInfo(std::string_view file, uint32_t offset);

// The font offsets of a file: the collection's whole offset table (an entry may point
// outside the file; its position is the face index), or {0} for a single font. Errors as parseTTCFontNames for the header; "文件过短".
Result<std::vector<uint32_t>> sfntFaceOffsets(std::string_view file);

// Where the parsers read from: bytes in memory, or a file read piece by piece (only the
// headers and the tables needed are read, so a 20 MB collection costs a few kilobytes).
class sfntSource {
 public:
  virtual ~sfntSource() = default;
  virtual uint64_t size() const = 0;
  // Bytes [offset, offset + length), or nothing when they do not all lie in the source.
  virtual std::optional<std::string> read(uint64_t offset, uint32_t length) const = 0;
};

Result<FontFamily> parseSfntFamily(const sfntSource& src, uint32_t offset);
Result<sfntFaceInfo> readSfntFaceInfo(const sfntSource& src, uint32_t offset);
Result<std::vector<uint32_t>> sfntFaceOffsets(const sfntSource& src);
Result<std::vector<FontFamily>> parseTTCFontNames(const sfntSource& src);
// A collection's faces, or the one font's. Error: "文件过短" and the parsers' texts.
Result<std::vector<FontFamily>> readFontFamilies(const sfntSource& src);

// An open font file as a source; reads with pread.
class sfntFile : public sfntSource {
 public:
  static Result<sfntFile> open(const std::filesystem::path& path);
  sfntFile(sfntFile&& other) noexcept;
  sfntFile& operator=(sfntFile&&) = delete;
  sfntFile(const sfntFile&) = delete;
  ~sfntFile() override;
  uint64_t size() const override { return size_; }
  std::optional<std::string> read(uint64_t offset, uint32_t length) const override;

 private:
  sfntFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Family names of a font file's bytes: a collection's faces, or the one font's.
Result<std::vector<FontFamily>> readFontFamilyBytes(std::string_view file);

// Family names of a font file: a collection's faces, or the one font's.
// Errors: the system's reason for an unreadable file, "文件过短", and the parsers' texts.
Result<std::vector<FontFamily>> readFontFamilies(const std::filesystem::path& path);

}  // namespace quivlet::fonts
