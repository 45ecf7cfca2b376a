// Writing and reading compiled caption files (layout in captions.h).
#include <fmt/format.h>
#include <zlib.h>

#include <cstring>

#include "gamefiles/captions/captions.h"

namespace quivlet::captions {

namespace {

// Overwrites bytes in place, so `out` must already hold at + 4 bytes. The least significant byte
// goes first.
void putU32(std::string& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
void putU16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
// Assembles from the highest byte down, which reads little-endian. The caller must make sure at +
// 4 bytes exist.
uint32_t getU32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return v;
}
uint16_t getU16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

}  // namespace

// crc32_z starts from 0, the usual initial value. Only ASCII letters are lowered, the same folding
// the parser uses to find repeats.
uint32_t captionTokenHash(std::string_view token) {
  std::string lower(token);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(lower.data()), lower.size()));
}

Result<std::string> compileCaptions(const captionSource& source) {
  struct Placed {
    uint32_t hash;
    int32_t block;
    uint16_t offset;
    uint16_t length;
  };
  std::vector<Placed> placed;
  std::vector<std::string> blocks;
  std::string texts;
  // Starting "full" makes the first caption open block 0. An empty source produces a file with no
  // blocks and no entries.
  size_t used = kVCCDBlockSize;  // forces a first block
  for (const auto& e : source.entries) {
    std::string units = utf8ToUTF16LE(e.text);
    units.append(2, '\0');
    // This is checked again here because compileCaptions also accepts a source that did not come
    // from parseCaptionSource.
    if (units.size() > static_cast<size_t>(kVCCDBlockSize))
      return fail(fmt::format("字幕 {} 过长（{} 字节，最多 8192 字节）", e.token, units.size()));
    // Example: with 8000 bytes used, a 400-byte caption needs 8400 > 8192 bytes. It therefore
    // starts a new block at offset 0, and the old block's last 192 bytes stay zero.
    if (used + units.size() > static_cast<size_t>(kVCCDBlockSize)) {
      blocks.emplace_back();
      used = 0;
    }
    // The offset is at most 8192 minus the caption size and the length at most 8192, so both fit
    // in u16.
    placed.push_back({captionTokenHash(e.token), static_cast<int32_t>(blocks.size() - 1),
                      static_cast<uint16_t>(used), static_cast<uint16_t>(units.size())});
    blocks.back() += units;
    used += units.size();
  }
  // Example: 10 entries end the directory at 24 + 120 = 144, which rounds up to 512. 41 entries
  // end at 516, which rounds up to 1024. With no entries the data still starts at 512.
  size_t dirEnd = kVCCDHeaderSize + kVCCDEntrySize * placed.size();
  size_t dataOffset = (dirEnd + kVCCDAlign - 1) / kVCCDAlign * kVCCDAlign;
  // Zero-filling gives the padding and the unused tail of each block without further writes.
  std::string out(dataOffset + blocks.size() * kVCCDBlockSize, '\0');
  std::memcpy(out.data(), "VCCD", 4);
  putU32(out, 4, kVCCDVersion);
  putU32(out, 8, static_cast<uint32_t>(blocks.size()));
  putU32(out, 12, kVCCDBlockSize);
  putU32(out, 16, static_cast<uint32_t>(placed.size()));
  putU32(out, 20, static_cast<uint32_t>(dataOffset));
  for (size_t k = 0; k < placed.size(); ++k) {
    size_t at = kVCCDHeaderSize + kVCCDEntrySize * k;
    putU32(out, at, placed[k].hash);
    putU32(out, at + 4, static_cast<uint32_t>(placed[k].block));
    putU16(out, at + 8, placed[k].offset);
    putU16(out, at + 10, placed[k].length);
  }
  for (size_t b = 0; b < blocks.size(); ++b)
    std::memcpy(out.data() + dataOffset + b * kVCCDBlockSize, blocks[b].data(), blocks[b].size());
  return out;
}

Result<std::string> compileCaptionText(std::string_view bytes) {
  auto src = parseCaptionSource(decodeLocalizedText(bytes));
  if (!src) return std::unexpected(src.error());
  return compileCaptions(*src);
}

// Checks in order: the mark, the header size, the version, the header values, the data offset
// against the directory, and the file length. Only then does it read the entries.
Result<vccdFile> readVCCD(std::string_view bytes) {
  if (bytes.empty()) return fail("字幕文件为空");
  if (bytes.size() < 4 || bytes.substr(0, 4) != "VCCD")
    return fail("不是字幕文件（缺少 VCCD 标记）");
  if (bytes.size() < static_cast<size_t>(kVCCDHeaderSize))
    return fail(fmt::format("字幕文件不完整：文件头只有 {} 字节", bytes.size()));
  vccdFile f;
  f.version = static_cast<int32_t>(getU32(bytes, 4));
  if (f.version != kVCCDVersion) return fail(fmt::format("不支持的字幕文件版本 {}", f.version));
  f.blocks = static_cast<int32_t>(getU32(bytes, 8));
  f.blockSize = static_cast<int32_t>(getU32(bytes, 12));
  auto count = static_cast<int32_t>(getU32(bytes, 16));
  f.dataOffset = static_cast<int32_t>(getU32(bytes, 20));
  // The counts are read as signed, so values of 2^31 or more turn negative and are rejected here.
  if (f.blocks < 0 || count < 0 || f.blockSize <= 0 || f.blockSize > 0x10000)
    return fail(
        fmt::format("字幕文件头无效：{} 块 × {} 字节，{} 条", f.blocks, f.blockSize, count));
  // 64-bit arithmetic keeps 12 × count from overflowing.
  int64_t dirEnd = kVCCDHeaderSize + int64_t{kVCCDEntrySize} * count;
  if (f.dataOffset < dirEnd)
    return fail(
        fmt::format("字幕文件头无效：数据位置 {} 在目录结尾 {} 之前", f.dataOffset, dirEnd));
  // Because the whole data area is checked to lie in the file, an entry that passes the block
  // check below also lies inside the file.
  int64_t need = int64_t{f.dataOffset} + int64_t{f.blocks} * f.blockSize;
  if (static_cast<int64_t>(bytes.size()) < need)
    return fail(fmt::format("字幕文件不完整：应有 {} 字节，实际 {} 字节", need, bytes.size()));
  f.entries.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    size_t at = kVCCDHeaderSize + static_cast<size_t>(kVCCDEntrySize) * k;
    vccdEntry e{getU32(bytes, at), static_cast<int32_t>(getU32(bytes, at + 4)),
                getU16(bytes, at + 8), getU16(bytes, at + 10)};
    // The sum is computed in int, so offset + length cannot wrap around at 65536.
    if (e.block < 0 || e.block >= f.blocks || int{e.offset} + e.length > f.blockSize)
      return fail(fmt::format("字幕文件不完整：第 {} 条指向块 {} 的 {}+{} 字节，超出数据范围",
                              k + 1, e.block, e.offset, e.length));
    f.entries.push_back(e);
  }
  return f;
}

Result<std::string> vccdCaption(std::string_view bytes, const vccdFile& file, const vccdEntry& e) {
  // Bounds are checked again here against the file's end, not against the block's end.
  int64_t start = int64_t{file.dataOffset} + int64_t{e.block} * file.blockSize + e.offset;
  if (e.block < 0 || e.block >= file.blocks ||
      start + e.length > static_cast<int64_t>(bytes.size()))
    return fail("字幕文件不完整：条目超出数据范围");
  // An odd length is rounded down to whole units.
  std::string_view units = bytes.substr(static_cast<size_t>(start), e.length & ~1u);
  // The scan stops at the first NUL unit, aligned to 2 bytes. Example: "Hi\0" plus padding yields
  // "Hi".
  for (size_t k = 0; k + 1 < units.size(); k += 2)
    if (units[k] == '\0' && units[k + 1] == '\0') {
      units = units.substr(0, k);
      break;
    }
  return utf16ToUTF8(units, false);
}

// Linear scan that returns the first entry with the same hash. Tokens that differ only in case
// find the same entry.
const vccdEntry* vccdFind(const vccdFile& file, std::string_view token) {
  uint32_t h = captionTokenHash(token);
  for (const auto& e : file.entries)
    if (e.hash == h) return &e;
  return nullptr;
}

}  // namespace quivlet::captions
