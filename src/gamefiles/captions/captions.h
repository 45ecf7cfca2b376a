// Closed captions: the game's caption source text and its compiled form (VCCD), with the
// text codecs the game's localisation files use.
//
// Caption source (UTF-8 here; the game ships it as UTF-16LE with a byte order mark)
// ---------------------------------------------------------------------------------
//
//   "lang" { "Language" "<name>" "Tokens" { "<token>" "<text>" ... } }
//
//   strings   quoted ("…", may span lines; \\ \" \n \t are escapes, any other backslash
//             stays) or bare (up to a blank, a quote or a brace); "//" starts a comment
//             outside strings. The words lang, Language and Tokens match in any case.
//   tokens    keys starting with "[english]" are the translators' reference and skipped; a
//             bare "[...]" after a pair is a platform condition: "[$X360]", "[$PS3]" and
//             "[$GAMECONSOLE]" drop the pair (the PC never shows it), others keep it. The
//             first of several pairs with the same token (any case) wins.
//
// Compiled captions (all integers little-endian)
// ----------------------------------------------
//
//   header (24 bytes)   char[4] "VCCD"; i32 version 1; i32 block count; i32 block size
//                       8192; i32 directory entry count; i32 data offset
//   directory           entries of 12 bytes: u32 CRC-32 of the lower-cased token (ASCII
//                       letters only), i32 block index, u16 offset in the block, u16 length
//                       in bytes (the terminating NUL included); in source order
//   padding             zero bytes up to the data offset, the next multiple of 512 after
//                       the directory
//   blocks              block count × 8192 bytes; each caption is UTF-16LE ending in a NUL
//                       unit, never split across blocks: a caption that does not fit into
//                       the rest of the current block starts the next one; unused bytes 0
//
// A caption holds at most 8192 bytes with its NUL (4095 UTF-16 units of text). The game
// sorts the directory itself when it loads the file, so its order is free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::captions {

inline constexpr int32_t kVCCDVersion = 1;
inline constexpr int32_t kVCCDBlockSize = 8192;
inline constexpr int32_t kVCCDHeaderSize = 24;
inline constexpr int32_t kVCCDEntrySize = 12;
inline constexpr int32_t kVCCDAlign = 512;

// ---- text codecs ----

// UTF-16 code units (little-endian bytes) of a UTF-8 text; invalid bytes give U+FFFD.
std::string utf8ToUTF16LE(std::string_view utf8);
// FF FE followed by utf8ToUTF16LE.
std::string encodeUTF16LEBOM(std::string_view utf8);
// UTF-8 of UTF-16 code units; unpaired surrogates give U+FFFD. An odd last byte is an error.
Result<std::string> utf16ToUTF8(std::string_view bytes, bool bigEndian);
// FF FE: UTF-16LE, FE FF: UTF-16BE (mark dropped); a failure or any other start: the bytes.
std::string decodeLocalizedText(std::string_view bytes);
// Number of UTF-16 code units of a UTF-8 text.
size_t utf16Length(std::string_view utf8);

// ---- source ----

struct captionEntry {
  std::string token;
  std::string text;  // UTF-8, escapes resolved
};

struct captionSource {
  std::string language;
  std::vector<captionEntry> entries;  // source order, one per token
};

// Errors (line numbers count from 1): "字幕源为空", "字幕源第 %d 行：应为 %s，实际是 %s",
// "字幕源在第 %d 行的字符串没有结束", "字幕源不完整：缺少 %s",
// "字幕 %s 过长（%d 字节，最多 8192 字节）",
// "字幕 %s 与 %s 的 CRC-32 相同，无法同时编译".
Result<captionSource> parseCaptionSource(std::string_view utf8);

// ---- compiled files ----

// CRC-32 of the token with ASCII letters lower-cased.
uint32_t captionTokenHash(std::string_view token);

Result<std::string> compileCaptions(const captionSource& source);
// Decodes (decodeLocalizedText), parses and compiles.
Result<std::string> compileCaptionText(std::string_view bytes);

struct vccdEntry {
  uint32_t hash = 0;
  int32_t block = 0;
  uint16_t offset = 0;
  uint16_t length = 0;
};

struct vccdFile {
  int32_t version = 0;
  int32_t blocks = 0;
  int32_t blockSize = 0;
  int32_t dataOffset = 0;
  std::vector<vccdEntry> entries;
};

// Checks the header, the directory and that every entry lies inside its block and inside
// the file. Errors: "字幕文件为空", "不是字幕文件（缺少 VCCD 标记）",
// "不支持的字幕文件版本 %d", "字幕文件头无效：%s", "字幕文件不完整：%s".
Result<vccdFile> readVCCD(std::string_view bytes);

// The caption of an entry as UTF-8, up to its first NUL unit.
Result<std::string> vccdCaption(std::string_view bytes, const vccdFile& file, const vccdEntry& e);

// The entry of a token, or nullptr.
const vccdEntry* vccdFind(const vccdFile& file, std::string_view token);

}  // namespace quivlet::captions
