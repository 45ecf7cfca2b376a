// Maps, ZIP archives and game folders made in code for the campaign detection tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "addon/mymaps/bsp.h"
#include "addon/vpk/vpk.h"
#include "support/game_folder.h"

namespace quivlet::mymapstest {

namespace fs = std::filesystem;

// Appends the low 16 bits of v least significant byte first, so put16(s, 0x1234) adds 0x34 then
// 0x12. Higher bits are dropped.
inline void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes in place, least significant first. at+4 must not exceed s.size(), which
// lets header fields be written after the data behind them has been laid out.
inline void set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP archive with every file stored (method 0), names as given.
inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
  // out collects each local header and its data in turn; central collects the matching
  // central-directory records, which are appended once the end of the file data is known.
  std::string out, central;
  for (const auto& [name, data] : files) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    // The local header's offset is stored in the central record so that a reader can find the
    // entry.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    // Version needed 20, then flags, method 0 (stored), time and date, all zero.
    put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
    // The compressed and uncompressed sizes are both data.size() because nothing is compressed.
    put32(out, crc), put32(out, data.size()), put32(out, data.size());
    put16(out, name.size()), put16(out, 0);
    out += name;
    out += data;
    put32(central, 0x02014b50);
    // Version made by, version needed, flags and method, followed by time and date on the next
    // line.
    put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0);
    put16(central, 0), put16(central, 0);
    put32(central, crc), put32(central, data.size()), put32(central, data.size());
    // Name length, then zero extra and comment lengths, disk 0, internal and external attributes,
    // and the local header offset.
    put16(central, name.size()), put16(central, 0), put16(central, 0), put16(central, 0);
    put16(central, 0), put32(central, 0), put32(central, offset);
    central += name;
  }
  // For one file "a" holding "x": 30 header bytes + 1 name byte + 1 data byte put the central
  // directory at 32. Its 47-byte record then ends at 79, and the 22-byte end record makes 101
  // bytes.
  const uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  // End-of-central-directory record: disks 0, entry counts for this disk and in total, directory
  // size, directory offset, and comment length 0.
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0), put16(out, files.size()), put16(out, files.size());
  put32(out, central.size()), put32(out, cdOffset), put16(out, 0);
  return out;
}

// index picks the 16-byte header record at 8 + 16*index, so lump 40 is at 648. third is written
// into a different field depending on Order.
struct Lump {
  int index = 0;
  std::string data;
  int32_t third = 0;  // version (common order) or four-character code (game order)
};

// game writes (0, offset, length, third); common writes (offset, length, third, 0).
enum class Order { game, common };

// A map: the 1036-byte header, then each lump's data (4-byte aligned) in the order given.
inline std::string makeBSP(const std::vector<Lump>& lumps, Order order = Order::game,
                           std::string_view ident = "VBSP", int32_t version = 21) {
  std::string out(mymaps::kBSPHeaderSize, '\0');
  out.replace(0, 4, ident.substr(0, 4));
  set32(out, 4, static_cast<uint32_t>(version));
  set32(out, 1032, 7);
  for (const Lump& l : lumps) {
    while (out.size() % 4) out.push_back('\0');
    const uint32_t ofs = static_cast<uint32_t>(out.size());
    out += l.data;
    // A repeated index overwrites the earlier record, but the earlier data stays in the file.
    const size_t rec = 8 + 16 * static_cast<size_t>(l.index);
    if (order == Order::game) {
      set32(out, rec, 0), set32(out, rec + 4, ofs), set32(out, rec + 8, l.data.size());
      set32(out, rec + 12, static_cast<uint32_t>(l.third));
    } else {
      set32(out, rec, ofs), set32(out, rec + 4, l.data.size());
      set32(out, rec + 8, static_cast<uint32_t>(l.third)), set32(out, rec + 12, 0);
    }
  }
  return out;
}

// Texture-name lumps 43 (names) and 44 (offsets) for the given names.
inline std::vector<Lump> textureLumps(const std::vector<std::string>& names) {
  // data holds each name NUL-terminated and table holds each name's starting offset in data.
  // {"ab","c"} gives "ab\0c\0" and offsets 0 and 3.
  Lump data{mymaps::kLumpTexData, {}, 0}, table{mymaps::kLumpTexTable, {}, 0};
  for (const std::string& n : names) {
    put32(table.data, data.data.size());
    data.data += n;
    data.data.push_back('\0');
  }
  return {data, table};
}

inline std::string worldspawn(std::string_view extra = {}) {
  // Any extra text goes after the closing brace, as further entity blocks.
  return "{\n\"classname\" \"worldspawn\"\n\"mapversion\" \"1\"\n}\n" + std::string(extra);
}

// A map naming the given materials through its texture table and carrying `embedded`
// files in its lump 40.
inline std::string mapNaming(const std::vector<std::string>& materials,
                             const std::vector<std::string>& embedded = {},
                             std::string_view entities = {}, Order order = Order::game) {
  // The entity lump comes first, then the two texture lumps, then the pak lump. Each embedded file
  // contains just "x".
  std::vector<Lump> lumps{{mymaps::kLumpEntities, worldspawn(entities), 0}};
  for (Lump& l : textureLumps(materials)) lumps.push_back(std::move(l));
  // With no embedded files the map has no lump 40 record at all.
  if (!embedded.empty()) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& e : embedded) files.emplace_back(e, "x");
    lumps.push_back({mymaps::kLumpPakfile, storedZip(files), 0});
  }
  return makeBSP(lumps, order);
}

// A map held in memory, counting every positioned read.
struct MemoryMap {
  std::string bytes;
  // Every call is logged, including ones that start past the end.
  std::vector<std::pair<uint32_t, uint32_t>> reads;  // (start, n) as asked
  uint64_t bytesRead = 0;

  mymaps::bspSource source(std::string path = "maps/test.bsp") {
    mymaps::bspSource src;
    src.path = std::move(path);
    src.size = static_cast<int64_t>(bytes.size());
    // Captures this, so the MemoryMap must outlive the returned source and must not be moved or
    // copied away from it.
    src.read = [this](uint32_t start, uint32_t n) -> Result<std::string> {
      reads.emplace_back(start, n);
      // Guards substr, which throws when start exceeds the size; substr already clamps n at the
      // end, so bytesRead counts only the bytes actually returned.
      if (start >= bytes.size()) return std::string();
      std::string out = bytes.substr(start, n);
      bytesRead += out.size();
      return out;
    };
    return src;
  }
};

class TempDir {
 public:
  TempDir() {
    // Seeded once per process, so every TempDir gets a fresh random suffix.
    static std::mt19937_64 rng{std::random_device{}()};
    path_ = fs::temp_directory_path() / ("quivlet-mymaps-test-" + std::to_string(rng()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Errors are put into ec and ignored, so the destructor never throws.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Creates any missing parent folders, then writes the file (truncating it) and returns its full
  // path.
  std::string write(const fs::path& rel, std::string_view bytes) const {
    fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

 private:
  fs::path path_;
};

// A game install (support/game_folder.h) with its executable written.
struct Game {
  testing_support::GameInstall install{"quivlet-mymaps-game"};
  // Writes a two-byte executable so the install's game path exists as a file.
  Game() { testing_support::spit(install.gamePath, "MZ"); }
  std::string exe() const { return install.gamePath; }
  fs::path root() const { return install.game; }
  // A package written with the project's VPK writer.
  std::string addon(const std::string& name, const std::unordered_map<std::string, std::string>& files) {
    auto bytes = vpk::BuildVPK(files);
    // A failed build becomes a runtime_error carrying the writer's message.
    if (!bytes) throw std::runtime_error(bytes.error().message);
    return file(fs::path("left4dead2/addons") / name, *bytes);
  }
  std::string file(const fs::path& rel, std::string_view bytes) {
    fs::path p = install.game / rel;
    testing_support::spit(p, bytes);
    return p.string();
  }
};

// Numbers the coop maps from 1 in the order given; each DisplayName is "#" followed by the map
// name.
inline std::string missionText(std::string_view name, std::string_view title,
                               const std::vector<std::string>& maps) {
  std::string s = "\"mission\"\n{\n\t\"Name\"\t\t\"" + std::string(name) +
                  "\"\n\t\"DisplayTitle\"\t\"" + std::string(title) +
                  "\"\n\t\"Modes\"\n\t{\n\t\t\"coop\"\n\t\t{\n";
  int n = 1;
  for (const std::string& m : maps)
    s += "\t\t\t\"" + std::to_string(n++) + "\"\n\t\t\t{\n\t\t\t\t\"Map\" \"" + m +
         "\"\n\t\t\t\t\"DisplayName\" \"#" + m + "\"\n\t\t\t}\n";
  s += "\t\t}\n\t}\n}\n";
  return s;
}

}  // namespace quivlet::mymapstest
