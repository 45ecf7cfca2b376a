// BSP map files, read only as far as campaign detection needs: the header and the lumps
// that name other content.
//
// Header (first 1036 bytes, little-endian)
// ----------------------------------------
//   +0     4 bytes  identifier "VBSP" ("LZMA" = the whole map is compressed: refused)
//   +4     i32      format version (not checked)
//   +8     64 lump records of 16 bytes
//   +1032  i32      map revision
//
// The lump records come in two orders. The common one is (offset, length, version, code);
// the game's own maps use (version, offset, length, code). Each record is read as three
// signed 32-bit integers, either from byte 8 (offset, length, version) or from byte 12
// (offset, length, code); `scoreBSPLayout` decides which start fits the file. A third
// field equal to the bytes "LZMA" marks a compressed lump, which is skipped.
//
// Lumps used
//   0   entities: text of "key" "value" blocks
//   35  game lump: binary; only free text paths are taken from it
//   40  embedded files: a ZIP archive whose offsets start at the lump
//   43  texture-name string data: NUL-terminated names
//   44  texture-name string table: i32 offsets into lump 43
//
// Every read is a positioned read of one range of the map, clipped to the map's size; a
// lump is never read past its own length.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addon/mymaps/refs.h"
#include "addon/vpk/vpk.h"
#include "util/error.h"

namespace quivlet::mymaps {

inline constexpr int kBSPHeaderSize = 1036;
inline constexpr int kBSPLumpCount = 64;
inline constexpr int kLumpEntities = 0;
inline constexpr int kLumpGame = 35;
inline constexpr int kLumpPakfile = 40;
inline constexpr int kLumpTexData = 43;
inline constexpr int kLumpTexTable = 44;
inline constexpr int32_t kLZMAMark = 0x414D5A4C;  // the bytes "LZMA" read little-endian

// One map file open for positioned reads: bytes [start, start+n) clipped to size.
struct bspSource {
  std::string path;  // the map's name in messages (its internal path)
  int64_t size = 0;
  std::function<Result<std::string>(uint32_t start, uint32_t n)> read;
};

// A map inside an open package. The reader must outlive the source.
bspSource vpkMapSource(vpk::vpkReader& reader, std::string mapPath, int64_t size);

struct bspLump {
  int32_t fileOfs = 0;
  int32_t fileLen = 0;
  int32_t version = 0;  // the third field: version or four-character code
};

struct bspInfo {
  std::array<bspLump, kBSPLumpCount> lumps{};
  int layoutStart = 12;  // 12: the game's record order, 8: the common order
  int32_t version = 0;   // format version as stored (not checked)
  int32_t revision = 0;  // map revision
};

// Reads and checks the header and chooses the record order.
// Errors: "BSP 头部长度不足（%d 字节，至少需要 %d）", "BSP 为整体 LZMA 压缩，暂不支持",
// "不是 BSP 文件（ident=%q）", or the read error.
Result<bspInfo> loadBSPInfo(const bspSource& src);

// How well the lump directory read from `start` of the header fits the map: 2 per lump
// inside the map, -20 per lump overlapping an earlier one, +200 when lump 40 starts with a
// ZIP local header, +100 when the first 512 bytes of lump 0 hold "worldspawn".
int scoreBSPLayout(const bspSource& src, std::string_view header, int start);

// The lump's bytes, or nothing when it is empty, unreadable or compressed (compressed adds
// the warning "%s：lump %d 为 LZMA 压缩，已跳过").
std::optional<std::string> readBSPLump(const bspSource& src, const bspInfo& info, int index,
                                       std::vector<std::string>& warnings);

// References named by the texture tables, the entity lump and the game lump.
refSet extractBSPRefs(const bspSource& src, const bspInfo& info,
                      std::vector<std::string>& warnings);

// Names of the files embedded in lump 40 (normalised, lower case). Only the archive's
// directory is read, through positioned reads inside the lump; anything that is not a
// readable ZIP gives an empty set.
refSet extractEmbeddedPakfile(const bspSource& src, const bspInfo& info,
                              std::vector<std::string>& warnings);

struct mapRefs {
  refSet refs;
  refSet embedded;
  std::vector<std::string> warnings;
};

// Opens the package, finds the map and reads its references and embedded files.
// Errors: "无法打开所属 VPK：%v", "无法在 VPK 目录中定位 BSP", and those of loadBSPInfo.
Result<mapRefs> extractMapRefs(const std::string& packagePath, const std::string& mapPath);

}  // namespace quivlet::mymaps
