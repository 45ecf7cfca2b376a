// Fuzz target: the map header and lump readers over arbitrary map bytes, plus the mission
// script parser over the same bytes. When the lowest bit of the first byte is set, the
// input gets the "VBSP" identifier and is padded to a full header, so the record orders,
// the lump reads and the embedded archive listing run rather than the identifier check.
// Every read must stay inside the map, and every lump read inside its lump (the two
// fixed-size scoring probes at the starts of lumps 0 and 40, in either order, aside).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "addon/mymaps/bsp.h"
#include "addon/mymaps/mission.h"

using namespace quivlet::mymaps;

namespace {

int32_t i32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

// The scoring probes read at the offsets of lumps 0 and 40 as either record order gives them.
bool isProbe(const std::string& header, uint32_t start, uint32_t n) {
  if (n != 4 && n != 512) return false;
  for (size_t base : {size_t{8}, size_t{12}})
    for (int i : {kLumpEntities, kLumpPakfile})
      if (start == static_cast<uint32_t>(i32At(header, base + 16 * static_cast<size_t>(i)))) return true;
  return false;
}

bool insideSomething(const std::string& bytes, const bspInfo& info, uint32_t start, uint32_t n) {
  if (start == 0 && n == kBSPHeaderSize) return true;
  if (isProbe(bytes, start, n)) return true;
  for (const bspLump& l : info.lumps)
    if (l.fileLen > 0 && l.fileOfs >= 0 && start >= static_cast<uint32_t>(l.fileOfs) &&
        uint64_t{start} + n <= uint64_t(l.fileOfs) + uint64_t(l.fileLen))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1)) {
    bytes.replace(0, std::min<size_t>(4, bytes.size()), "VBSP");
    if (bytes.size() < kBSPHeaderSize) bytes.resize(kBSPHeaderSize, '\0');
  }

  std::vector<std::pair<uint32_t, uint32_t>> reads;
  bspSource src;
  src.path = "maps/fuzz.bsp";
  src.size = static_cast<int64_t>(bytes.size());
  src.read = [&](uint32_t start, uint32_t n) -> quivlet::Result<std::string> {
    reads.emplace_back(start, n);
    if (start >= bytes.size()) return std::string();
    return bytes.substr(start, n);
  };

  if (auto info = loadBSPInfo(src)) {
    std::vector<std::string> warnings;
    refSet refs = extractBSPRefs(src, *info, warnings);
    refSet embedded = extractEmbeddedPakfile(src, *info, warnings);
    for (const std::string& r : refs)
      if (r.empty() || r.size() > 220) std::abort();
    for (const auto& [start, n] : reads)
      if (!insideSomething(bytes, *info, start, n)) std::abort();
  }

  (void)parseMissionScript("missions/fuzz.txt", "fuzz.vpk", bytes);
  (void)campaignIndexOf(bytes);
  (void)normalizeMaterialRef(bytes.substr(0, 300));
  (void)normalizeModelRef(bytes.substr(0, 300));
  (void)cStringAt(bytes, size > 8 ? static_cast<int64_t>(data[1]) * 3 : -1);
  return 0;
}
