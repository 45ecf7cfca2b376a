/*
 * Reads a map's header through a bspSource's positioned reads, picks one of the two lump-record
 * orders by scoring each against the map, then pulls the texture, entity and game lumps and passes
 * them to the reference helpers. extractMapRefs ties the steps together. It opens the package and
 * builds a source whose reads go through the package reader. It then loads the header info and
 * collects both references and embedded file names before closing the reader. The source only
 * borrows the reader, so the reader has to stay open until both extractions are finished.
 */
#include "addon/mymaps/bsp.h"
#include "util/text.h"

#include <cstring>

#include <fmt/format.h>

namespace quivlet::mymaps {

namespace {

// Assembles four bytes little-endian; the caller must keep at + 4 within the bytes. Example: 01 02
// 00 00 gives 513.
int32_t i32At(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// Record i starts 16*i bytes after start and only three of its four fields are read: from 8 that
// is offset, length, version; from 12 offset, length, code. Lump 40 from 12 starts at byte 652.
bspLump lumpAt(std::string_view header, int start, int index) {
  size_t at = static_cast<size_t>(start) + 16 * static_cast<size_t>(index);
  return bspLump{i32At(header, at), i32At(header, at + 4), i32At(header, at + 8)};
}

std::string compressedWarning(const bspSource& src, int index) {
  return fmt::format("{}：lump {} 为 LZMA 压缩，已跳过", src.path, index);
}

// A Source LZMA lump: "LZMA", u32 actual size, u32 compressed size, 5 property bytes.
bool looksCompressed(std::string_view data) {
  // 17 bytes is the smallest Source LZMA lump header: 4 for the tag, 4 and 4 for the two sizes, 5
  // property bytes.
  return data.size() >= 17 && data.starts_with("LZMA");
}

}  // namespace

// src.path copies mapPath before the capture moves it, so both hold the name.
bspSource vpkMapSource(vpk::vpkReader& reader, std::string mapPath, int64_t size) {
  bspSource src;
  src.path = mapPath;
  src.size = size;
  src.read = [r = &reader, p = std::move(mapPath)](uint32_t start, uint32_t n) {
    return r->ReadRange(p, start, n);
  };
  return src;
}

// A header too short for 64 records from start scores so low that the layout can never win. Each
// lump inside the map adds 2, and a lump overlapping any earlier one costs 20, counted once per
// lump. Example: 60 valid lumps with 2 overlaps score 80 before the content checks.
int scoreBSPLayout(const bspSource& src, std::string_view header, int start) {
  if (header.size() < static_cast<size_t>(start) + 1024) return -1048576;
  struct Range {
    int64_t begin, end;
  };
  std::vector<Range> seen;
  seen.reserve(kBSPLumpCount);
  int valid = 0, overlapping = 0;
  for (int i = 0; i < kBSPLumpCount; ++i) {
    bspLump l = lumpAt(header, start, i);
    if (l.fileLen <= 0 || l.fileOfs < 0) continue;
    const int64_t begin = l.fileOfs, end = int64_t{l.fileOfs} + l.fileLen;
    if (end > src.size) continue;
    ++valid;
    for (const Range& r : seen) {
      if (begin < r.end && r.begin < end) {
        ++overlapping;
        break;
      }
    }
    seen.push_back({begin, end});
  }
  int score = 2 * valid - 20 * overlapping;

  if (int32_t ofs = lumpAt(header, start, kLumpPakfile).fileOfs; ofs > 0) {
    auto head = src.read(static_cast<uint32_t>(ofs), 4);
    if (head && *head == std::string_view("PK\x03\x04", 4)) score += 200;
  }
  if (int32_t ofs = lumpAt(header, start, kLumpEntities).fileOfs; ofs > 0) {
    auto text = src.read(static_cast<uint32_t>(ofs), 512);
    // An unreadable entity lump ends scoring without the worldspawn bonus.
    if (!text) return score;
    if (text->find("worldspawn") != std::string::npos) score += 100;
  }
  return score;
}

Result<bspInfo> loadBSPInfo(const bspSource& src) {
  auto header = src.read(0, kBSPHeaderSize);
  if (!header) return std::unexpected(header.error());
  if (header->size() < static_cast<size_t>(kBSPHeaderSize))
    return fail(fmt::format("BSP 头部长度不足（{} 字节，至少需要 {}）", header->size(),
                            kBSPHeaderSize));
  std::string_view ident(header->data(), 4);
  // Whole-file compression is refused before any lump record is trusted.
  if (ident == "LZMA") return fail("BSP 为整体 LZMA 压缩，暂不支持");
  if (ident != "VBSP") return fail(fmt::format("不是 BSP 文件（ident={}）", util::quote_text(ident)));

  const int at12 = scoreBSPLayout(src, *header, 12);
  const int at8 = scoreBSPLayout(src, *header, 8);
  bspInfo info;
  // Both orders are scored and a tie goes to 12, the game's own order.
  info.layoutStart = at8 > at12 ? 8 : 12;
  info.version = i32At(*header, 4);
  info.revision = i32At(*header, 1032);
  for (int i = 0; i < kBSPLumpCount; ++i) info.lumps[i] = lumpAt(*header, info.layoutStart, i);
  return info;
}

std::optional<std::string> readBSPLump(const bspSource& src, const bspInfo& info, int index,
                                       std::vector<std::string>& warnings) {
  // index must be below kBSPLumpCount; the array is indexed without a bounds check.
  const bspLump& l = info.lumps[index];
  if (l.fileLen <= 0) return std::nullopt;
  if (l.version == kLZMAMark) {
    warnings.push_back(compressedWarning(src, index));
    return std::nullopt;
  }
  if (l.fileOfs < 0) return std::nullopt;
  // Reads are clipped to the map's size, so a lump reaching past the end comes back short, and one
  // starting past it comes back empty and gives nothing.
  auto data = src.read(static_cast<uint32_t>(l.fileOfs), static_cast<uint32_t>(l.fileLen));
  if (!data || data->empty()) return std::nullopt;
  // Maps in the common record order mark compression only in the data itself; reading
  // such bytes as text or offsets would invent references.
  if (looksCompressed(*data)) {
    warnings.push_back(compressedWarning(src, index));
    return std::nullopt;
  }
  return std::move(*data);
}

refSet extractBSPRefs(const bspSource& src, const bspInfo& info,
                      std::vector<std::string>& warnings) {
  refSet out;
  auto texData = readBSPLump(src, info, kLumpTexData, warnings);
  auto texTable = readBSPLump(src, info, kLumpTexTable, warnings);
  if (texData && texTable) {
    // Each 4-byte table entry is an offset into the string data; a trailing partial entry is
    // ignored and names that normalise to empty are dropped.
    for (size_t at = 0; at + 4 <= texTable->size(); at += 4) {
      std::string ref = normalizeMaterialRef(cStringAt(*texData, i32At(*texTable, at)));
      if (!ref.empty()) out.insert(std::move(ref));
    }
  }
  // Each lump is read on its own, so a compressed or missing one only adds its warning and the
  // others still contribute.
  if (auto entities = readBSPLump(src, info, kLumpEntities, warnings)) addEntityRefs(*entities, out);
  if (auto game = readBSPLump(src, info, kLumpGame, warnings)) addScannedRefs(*game, out);
  return out;
}

Result<mapRefs> extractMapRefs(const std::string& packagePath, const std::string& mapPath) {
  auto reader = vpk::openVPKReader(packagePath);
  if (!reader) return fail_wrap("无法打开所属 VPK：", reader.error());
  auto size = reader->Size(mapPath);
  if (!size) return fail("无法在 VPK 目录中定位 BSP");
  bspSource src = vpkMapSource(*reader, mapPath, *size);
  auto info = loadBSPInfo(src);
  if (!info) return std::unexpected(info.error());
  mapRefs out;
  out.refs = extractBSPRefs(src, *info, out.warnings);
  out.embedded = extractEmbeddedPakfile(src, *info, out.warnings);
  (void)reader->Close();
  return out;
}


}  // namespace quivlet::mymaps
