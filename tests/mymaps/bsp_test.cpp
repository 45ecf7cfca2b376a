// Map headers in both record orders, the lumps that name content, the embedded archive,
// and damaged maps: warnings or nothing, never a read outside the map or the lump.
#include <gtest/gtest.h>

#include <algorithm>

#include "addon/mymaps/bsp.h"
#include "fixtures.h"

namespace quivlet::mymaps {
namespace {

using namespace mymapstest;

std::vector<std::string> sorted(const refSet& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

// A map using every lump the scan reads, with a large geometry lump it never reads.
std::vector<Lump> fullLumps() {
  std::vector<Lump> lumps{
      {1, std::string(300000, '\x11'), 0},  // planes: never read
      {kLumpEntities,
       worldspawn("{\n\"classname\" \"prop_static\"\n\"model\" \"props/crate\"\n}\n"), 0},
      {kLumpGame, std::string("sprp\0\0\0\0models/props/barrel.mdl\0", 32), 0},
      {kLumpPakfile, storedZip({{"materials/Maps/M1/cubemap.vtf", "x"}, {"sound\\m1\\x.wav", "y"}}),
       0},
  };
  for (Lump& l : textureLumps({"TOOLS/TOOLSNODRAW", "brick/wall01"})) lumps.push_back(l);
  return lumps;
}

const std::vector<std::string> kFullRefs = {
    "materials/brick/wall01.vmt",
    "materials/tools/toolsnodraw.vmt",
    "models/props/barrel.mdl",
    "models/props/crate.mdl",
};
const std::vector<std::string> kFullEmbedded = {"materials/maps/m1/cubemap.vtf", "sound/m1/x.wav"};

// Every read after the header stays inside a lump, the two fixed-size scoring probes at
// the offsets of lumps 0 and 40 (as either record order gives them) aside.
void expectReadsInside(const MemoryMap& map, const bspInfo& info) {
  auto i32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{static_cast<unsigned char>(map.bytes[at + k])} << (8 * k);
    return v;
  };
  for (const auto& [start, n] : map.reads) {
    if (start == 0 && n == kBSPHeaderSize) continue;
    bool probe = false, inLump = false;
    for (size_t base : {size_t{8}, size_t{12}})
      for (int i : {kLumpEntities, kLumpPakfile})
        probe = probe || (start == i32(base + 16 * static_cast<size_t>(i)) && (n == 4 || n == 512));
    for (const bspLump& l : info.lumps)
      inLump = inLump || (l.fileLen > 0 && l.fileOfs >= 0 && start >= static_cast<uint32_t>(l.fileOfs) &&
                          uint64_t{start} + n <= uint64_t(l.fileOfs) + uint64_t(l.fileLen));
    EXPECT_TRUE(probe || inLump) << "read at " << start << " of " << n;
  }
}

TEST(MyMapsBSP, BothRecordOrdersReadTheSameLumps) {
  for (Order order : {Order::game, Order::common}) {
    SCOPED_TRACE(order == Order::game ? "game order" : "common order");
    MemoryMap map{makeBSP(fullLumps(), order)};
    auto src = map.source();
    auto info = loadBSPInfo(src);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->layoutStart, order == Order::game ? 12 : 8);
    EXPECT_EQ(info->version, 21);
    EXPECT_EQ(info->revision, 7);
    std::vector<std::string> warnings;
    EXPECT_EQ(sorted(extractBSPRefs(src, *info, warnings)), kFullRefs);
    EXPECT_EQ(sorted(extractEmbeddedPakfile(src, *info, warnings)), kFullEmbedded);
    EXPECT_TRUE(warnings.empty());
    // Header, scoring probes and the used lumps only: the geometry lump stays unread.
    EXPECT_LT(map.bytesRead, 20000u);
    expectReadsInside(map, *info);
  }
}

TEST(MyMapsBSP, LayoutScore) {
  MemoryMap map{makeBSP(fullLumps(), Order::game)};
  auto src = map.source();
  const std::string header = map.bytes.substr(0, kBSPHeaderSize);
  // Six lumps, each inside the map, no overlap: 12; ZIP header at lump 40: +200;
  // "worldspawn" at lump 0: +100.
  EXPECT_EQ(scoreBSPLayout(src, header, 12), 2 * 6 + 200 + 100);
  // Read from byte 8 the same records start at offset 0 and overlap each other.
  EXPECT_LT(scoreBSPLayout(src, header, 8), 0);
  EXPECT_EQ(scoreBSPLayout(src, header.substr(0, 1035), 12), -1048576);
  EXPECT_EQ(scoreBSPLayout(src, header.substr(0, 1031), 8), -1048576);

  // A tie goes to the game's order: a header with no usable records at all.
  MemoryMap empty{makeBSP({}, Order::common)};
  auto esrc = empty.source();
  auto info = loadBSPInfo(esrc);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->layoutStart, 12);
}

TEST(MyMapsBSP, RefusedHeaders) {
  struct Case {
    std::string bytes, message;
  };
  const std::string good = makeBSP(fullLumps());
  const std::vector<Case> cases = {
      {good.substr(0, 100), "BSP 头部长度不足（100 字节，至少需要 1036）"},
      {"", "BSP 头部长度不足（0 字节，至少需要 1036）"},
      {"LZMA" + good.substr(4), "BSP 为整体 LZMA 压缩，暂不支持"},
      {"IBSP" + good.substr(4), "不是 BSP 文件（ident=\"IBSP\"）"},
      {std::string("\0\x01\"\\", 4) + good.substr(4), "不是 BSP 文件（ident=\"\\x00\\x01\\\"\\\\\"）"},
      {"vbsp" + good.substr(4), "不是 BSP 文件（ident=\"vbsp\"）"},
  };
  for (const Case& c : cases) {
    MemoryMap map{c.bytes};
    auto info = loadBSPInfo(map.source());
    ASSERT_FALSE(info) << c.message;
    EXPECT_EQ(info.error().message, c.message);
  }
  MemoryMap failing{good};
  auto src = failing.source();
  src.read = [](uint32_t, uint32_t) -> Result<std::string> { return fail("read failed"); };
  auto info = loadBSPInfo(src);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message, "read failed");
}

TEST(MyMapsBSP, CompressedLumpsAreSkippedWithAWarning) {
  // The third field "LZMA" in either order, and compressed data in a lump not marked so.
  std::string lzmaData = "LZMA" + std::string(13, '\x05') + "models/props/hidden.mdl";
  for (Order order : {Order::game, Order::common}) {
    std::vector<Lump> lumps{
        {kLumpEntities, worldspawn("\"model\" \"props/a\""), kLZMAMark},
        {kLumpGame, lzmaData, 0},
        {kLumpPakfile, storedZip({{"a.txt", "a"}}), kLZMAMark},
    };
    for (Lump& l : textureLumps({"brick/wall01"})) lumps.push_back(l);
    MemoryMap map{makeBSP(lumps, order)};
    auto src = map.source("maps/m1.bsp");
    auto info = loadBSPInfo(src);
    ASSERT_TRUE(info);
    std::vector<std::string> warnings;
    auto refs = extractBSPRefs(src, *info, warnings);
    auto embedded = extractEmbeddedPakfile(src, *info, warnings);
    // The third field is "LZMA" in either order: version (common) or code (game).
    EXPECT_EQ(sorted(refs), (std::vector<std::string>{"materials/brick/wall01.vmt"}));
    EXPECT_TRUE(embedded.empty());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "maps/m1.bsp：lump 0 为 LZMA 压缩，已跳过",
                            "maps/m1.bsp：lump 35 为 LZMA 压缩，已跳过",
                            "maps/m1.bsp：lump 40 为 LZMA 压缩，已跳过",
                        }));
  }
}

TEST(MyMapsBSP, DamagedLumpsGiveNothing) {
  // Offsets past the end, negative offsets and lengths, lengths past the end, a texture
  // table pointing anywhere, and lump 40 bytes that are no ZIP.
  std::string bytes = makeBSP(fullLumps(), Order::game);
  auto rec = [](int index) { return static_cast<size_t>(12 + 16 * index); };
  set32(bytes, rec(kLumpEntities), 0x7FFFFFF0);  // offset far past the end
  set32(bytes, rec(kLumpGame) + 4, static_cast<uint32_t>(-5));  // negative length
  set32(bytes, rec(kLumpTexData), static_cast<uint32_t>(-100));  // negative offset
  MemoryMap map{bytes};
  auto src = map.source();
  auto info = loadBSPInfo(src);
  ASSERT_TRUE(info);
  std::vector<std::string> warnings;
  EXPECT_TRUE(extractBSPRefs(src, *info, warnings).empty());
  EXPECT_TRUE(warnings.empty());
  expectReadsInside(map, *info);

  // A texture table of offsets outside the string data, and junk as the archive.
  std::vector<Lump> lumps{{kLumpPakfile, std::string(5000, 'P'), 0},
                          {kLumpTexData, std::string("brick/a\0", 8), 0},
                          {kLumpTexTable, {}, 0}};
  for (uint32_t ofs : {0u, 7u, 8u, 9999u, 0xFFFFFFFFu, 0x80000000u}) put32(lumps[2].data, ofs);
  lumps[2].data += "\x01\x02";  // an incomplete trailing integer
  MemoryMap junk{makeBSP(lumps)};
  auto jsrc = junk.source();
  auto jinfo = loadBSPInfo(jsrc);
  ASSERT_TRUE(jinfo);
  EXPECT_EQ(sorted(extractBSPRefs(jsrc, *jinfo, warnings)),
            (std::vector<std::string>{"materials/brick/a.vmt"}));
  EXPECT_TRUE(extractEmbeddedPakfile(jsrc, *jinfo, warnings).empty());
  EXPECT_TRUE(warnings.empty());
  expectReadsInside(junk, *jinfo);

  // A lump whose length runs past the end of the map is read up to the map's end only.
  std::string cut = makeBSP({{kLumpEntities, worldspawn("\"model\" \"props/tail\""), 0}});
  set32(cut, rec(kLumpEntities) + 4, 0x10000000);
  MemoryMap tail{cut};
  auto tsrc = tail.source();
  auto tinfo = loadBSPInfo(tsrc);
  ASSERT_TRUE(tinfo);
  EXPECT_EQ(sorted(extractBSPRefs(tsrc, *tinfo, warnings)),
            (std::vector<std::string>{"models/props/tail.mdl"}));
  EXPECT_LE(tail.bytesRead, 2 * cut.size());
}

TEST(MyMapsBSP, PakfileReadsOnlyTheArchiveDirectory) {
  // A 2 MB file inside the archive: listing the names must not read it.
  std::string big(2 << 20, 'z');
  std::vector<Lump> lumps{{kLumpEntities, worldspawn(), 0},
                          {kLumpPakfile, storedZip({{"materials/a.vtf", big}, {"b/C.TXT", "c"}}), 0}};
  MemoryMap map{makeBSP(lumps)};
  auto src = map.source();
  auto info = loadBSPInfo(src);
  ASSERT_TRUE(info);
  map.bytesRead = 0;
  map.reads.clear();
  std::vector<std::string> warnings;
  EXPECT_EQ(sorted(extractEmbeddedPakfile(src, *info, warnings)),
            (std::vector<std::string>{"b/c.txt", "materials/a.vtf"}));
  EXPECT_LT(map.bytesRead, 4096u);  // the last KiB and the directory, of 2 MB
  expectReadsInside(map, *info);

  // The same archive with a comment: the generic path reads the tail libzip asks for.
  std::string withComment = storedZip({{"materials/a.vtf", big}, {"b/C.TXT", "c"}});
  withComment[withComment.size() - 2] = 5;
  withComment += "hello";
  MemoryMap commented{makeBSP({{kLumpEntities, worldspawn(), 0}, {kLumpPakfile, withComment, 0}})};
  auto csrc = commented.source();
  auto cinfo = loadBSPInfo(csrc);
  ASSERT_TRUE(cinfo);
  EXPECT_EQ(sorted(extractEmbeddedPakfile(csrc, *cinfo, warnings)),
            (std::vector<std::string>{"b/c.txt", "materials/a.vtf"}));
  expectReadsInside(commented, *cinfo);

  // An end record whose directory lies outside the lump, and a truncated archive.
  std::string zip = storedZip({{"a.txt", "a"}});
  std::string lying = zip;
  set32(lying, lying.size() - 6, 0x00100000);
  for (const std::string& bad : {lying, zip.substr(0, zip.size() - 10), std::string("PK\x03\x04", 4)}) {
    MemoryMap m{makeBSP({{kLumpEntities, worldspawn(), 0}, {kLumpPakfile, bad, 0}})};
    auto s = m.source();
    auto i = loadBSPInfo(s);
    ASSERT_TRUE(i);
    EXPECT_TRUE(extractEmbeddedPakfile(s, *i, warnings).empty());
    expectReadsInside(m, *i);
  }
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace quivlet::mymaps
