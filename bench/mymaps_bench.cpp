// Campaign detection over a generated add-on folder: 300 packages bringing 100 campaigns
// and 600 maps, plus content packs, and an official pak01_dir.vpk of 40,000 entries.
//
// Maps are laid out as real ones are: a 1036-byte header, lumps of geometry that the scan
// never needs (written as holes, so the files are sparse and the folder takes little disk),
// an entity lump of 60-200 KB, a game lump of static props, texture tables, and an embedded
// archive of 1.5-2.5 MB with 120 files and the usual "XZP1 0" comment. Maps are 8-16 MB.
//
// Figures: scan time on a warm cache (three runs), and the bytes the scan read through
// read(2)/pread(2) (rchar of /proc/self/io) against the total size of the packages.
// Goals: under 2 % of the bytes and under 2 s.
//
// usage: bench_mymaps [--keep DIR]   (DIR is reused when it already holds the folder)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "addon/mymaps/bsp.h"
#include "addon/mymaps/mymaps.h"
#include "addon/vpk/vpk.h"
#include "mymaps/fixtures.h"

namespace fs = std::filesystem;
using namespace quivlet;
using namespace quivlet::mymapstest;

namespace {

constexpr int kCampaigns = 100;
constexpr int kMapsPerCampaign = 6;
constexpr int kPackages = 300;

uint64_t rchar() {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Writes bytes leaving 64 KiB blocks of zeros as holes.
void writeSparse(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  constexpr size_t kBlock = 65536;
  static const std::string zeros(kBlock, '\0');
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    if (n == kBlock && bytes.compare(at, n, zeros) == 0) continue;
    if (::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
      throw std::runtime_error("short write");
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) throw std::runtime_error("ftruncate");
  ::close(fd);
}

std::string materialOf(int campaign, int i) {
  return "camp" + std::to_string(campaign) + "/surface_" + std::to_string(i);
}

std::string makeMap(std::mt19937& rng, int campaign, int map) {
  std::uniform_int_distribution<int> entityKB(60, 200), pakKB(1536, 2560), mapMB(8, 16);
  // Entities: props and sounds of the campaign, shared content, official content.
  std::string ents = worldspawn();
  const int entitySize = entityKB(rng) * 1024;
  for (int i = 0; static_cast<int>(ents.size()) < entitySize; ++i) {
    ents += "{\n\"origin\" \"" + std::to_string(i * 13 % 4096) + " 12 -64\"\n\"angles\" \"0 90 0\"\n";
    switch (i % 4) {
      case 0: ents += "\"model\" \"models/camp" + std::to_string(campaign) + "/prop_" + std::to_string(i % 300) + ".mdl\"\n"; break;
      case 1: ents += "\"model\" \"models/props_junk/official_" + std::to_string(i % 50) + ".mdl\"\n"; break;
      case 2: ents += "\"message\" \"sound/camp" + std::to_string(campaign) + "/amb_" + std::to_string(i % 40) + ".wav\"\n"; break;
      default: ents += "\"texture\" \"shared/decal_" + std::to_string(i % 200) + "\"\n"; break;
    }
    ents += "\"classname\" \"prop_dynamic\"\n\"targetname\" \"prop_" + std::to_string(i) + "_" + std::to_string(map) + "\"\n}\n";
  }
  std::string game("sprp", 4);
  for (int i = 0; game.size() < 40 * 1024; ++i)
    game += "models/camp" + std::to_string(campaign) + "/static_" + std::to_string(i % 500) + ".mdl" + std::string(128 - 30, '\0');
  std::vector<std::string> textures;
  for (int i = 0; i < 300; ++i) textures.push_back(i % 3 ? materialOf(campaign, i) : "shared/wall_" + std::to_string(i));
  std::vector<std::pair<std::string, std::string>> embedded;
  const size_t pakBytes = static_cast<size_t>(pakKB(rng)) * 1024;
  for (int i = 0; i < 120; ++i)
    embedded.emplace_back("materials/maps/camp" + std::to_string(campaign) + "_" + std::to_string(map) +
                              "/cubemap_" + std::to_string(i) + ".vtf",
                          std::string(pakBytes / 120, '\0'));
  std::string pak = storedZip(embedded);
  pak[pak.size() - 2] = 6;  // comment length
  pak += "XZP1 0";

  const size_t total = static_cast<size_t>(mapMB(rng)) << 20;
  const size_t used = static_cast<size_t>(mymaps::kBSPHeaderSize) + ents.size() + game.size() + pak.size() + 64 * 1024;
  const size_t geometry = total > used ? total - used : 1 << 20;
  std::vector<Lump> lumps{{1, std::string(geometry / 3, '\0'), 0},
                          {7, std::string(geometry / 3, '\0'), 0},
                          {mymaps::kLumpEntities, ents, 0},
                          {29, std::string(geometry / 3, '\0'), 0},
                          {mymaps::kLumpGame, game, 0},
                          {mymaps::kLumpPakfile, pak, 0}};
  for (Lump& l : textureLumps(textures)) lumps.push_back(std::move(l));
  return makeBSP(lumps, map % 2 ? Order::game : Order::common);
}

void generate(const fs::path& root) {
  std::mt19937 rng(20240611);
  const fs::path addons = root / "left4dead2/addons";
  fs::create_directories(addons);
  std::ofstream(root / "left4dead2.exe") << "MZ";

  // Official content: one package with a 40,000-entry tree and the game's campaigns.
  std::unordered_map<std::string, std::string> official;
  for (int i = 0; i < 40000; ++i)
    official["models/props_junk/official_" + std::to_string(i) + ".mdl"] = "";
  for (int c = 1; c <= 14; ++c)
    official["missions/campaign" + std::to_string(c) + ".txt"] =
        missionText("L4D2C" + std::to_string(c), "#Campaign" + std::to_string(c), {"c" + std::to_string(c) + "m1"});
  writeSparse(root / "left4dead2/pak01_dir.vpk", *vpk::BuildVPK(official));

  int written = 0;
  for (int c = 0; c < kCampaigns; ++c) {
    std::vector<std::string> mapNames;
    for (int m = 0; m < kMapsPerCampaign; ++m) mapNames.push_back("camp" + std::to_string(c) + "_m" + std::to_string(m + 1));
    std::unordered_map<std::string, std::string> first, second;
    first["missions/camp" + std::to_string(c) + ".txt"] = missionText("camp" + std::to_string(c), "Campaign " + std::to_string(c), mapNames);
    first["addoninfo.txt"] = "\"AddonInfo\" { \"addontitle\" \"Campaign\" }";
    // Half the campaigns come in two parts.
    const bool split = c % 2 == 1;
    for (int m = 0; m < kMapsPerCampaign; ++m) {
      auto& target = split && m >= 3 ? second : first;
      target["maps/" + mapNames[m] + ".bsp"] = makeMap(rng, c, m);
    }
    for (int i = 0; i < 300; ++i) first["models/camp" + std::to_string(c) + "/prop_" + std::to_string(i) + ".mdl"] = "mdl";
    // Three campaigns in four ship their static props and sounds; the rest lack them.
    if (c % 4 != 0) {
      for (int i = 0; i < 500; ++i) first["models/camp" + std::to_string(c) + "/static_" + std::to_string(i) + ".mdl"] = "mdl";
      for (int i = 0; i < 40; ++i) first["sound/camp" + std::to_string(c) + "/amb_" + std::to_string(i) + ".wav"] = "wav";
    }
    char name[64];
    std::snprintf(name, sizeof name, "campaign_%03d.vpk", c);
    writeSparse(addons / name, *vpk::BuildVPK(first));
    ++written;
    if (split) {
      std::snprintf(name, sizeof name, "campaign_%03d_part2.vpk", c);
      writeSparse(addons / name, *vpk::BuildVPK(second));
      ++written;
    }
  }
  // Content packs: textures, sounds and shared decals, 500-3,000 entries of 1-16 KB each
  // (zeros, so they take no disk).
  std::uniform_int_distribution<int> entries(500, 3000), kb(1, 16);
  for (int p = 0; written < kPackages; ++p, ++written) {
    std::unordered_map<std::string, std::string> pack;
    const int n = entries(rng);
    for (int i = 0; i < n; ++i) {
      std::string path = p % 3 == 0   ? "materials/" + materialOf(p % kCampaigns, i % 300) + ".vmt"
                         : p % 3 == 1 ? "materials/shared/" + std::string(i % 2 ? "wall_" : "decal_") + std::to_string(i / 2) + ".vmt"
                                      : "sound/pack" + std::to_string(p) + "/s" + std::to_string(i) + ".wav";
      pack[path] = std::string(static_cast<size_t>(kb(rng)) * 1024, '\0');
    }
    char name[64];
    std::snprintf(name, sizeof name, "pack_%03d.vpk", p);
    writeSparse(addons / name, *vpk::BuildVPK(pack));
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root;
  bool keep = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--keep" && i + 1 < argc) root = argv[++i], keep = true;
  if (root.empty()) root = fs::temp_directory_path() / "quivlet-bench-mymaps";
  const fs::path addons = root / "left4dead2/addons";
  if (!fs::exists(addons)) {
    auto t0 = std::chrono::steady_clock::now();
    std::printf("generating %s ...\n", root.c_str());
    generate(root);
    std::printf("generated in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  uint64_t total = 0, onDisk = 0, mapPackages = 0;
  int packages = 0;
  for (const auto& e : fs::directory_iterator(addons)) {
    total += e.file_size();
    if (e.path().filename().string().starts_with("campaign_")) mapPackages += e.file_size();
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0) onDisk += static_cast<uint64_t>(st.st_blocks) * 512;
    ++packages;
  }
  std::printf("packages: %d, total %.1f MB, of which %.1f MB in the 150 packages with maps (%.1f MB allocated on disk)\n",
              packages, total / 1e6, mapPackages / 1e6, onDisk / 1e6);

  const std::string exe = (root / "left4dead2.exe").string();
  (void)mymaps::DetectMyMaps(exe);  // warm the cache
  double best = 1e9;
  uint64_t read = 0;
  for (int run = 1; run <= 3; ++run) {
    const uint64_t before = rchar();
    auto t0 = std::chrono::steady_clock::now();
    auto r = mymaps::DetectMyMaps(exe);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    read = rchar() - before;
    if (!r) {
      std::printf("scan failed: %s\n", r.error().message.c_str());
      return 1;
    }
    int maps = 0, addonCampaigns = 0, missing = 0;
    for (const auto& c : r->Campaigns) {
      if (c.Official) continue;
      ++addonCampaigns;
      maps += static_cast<int>(c.Chapters.size());
      missing += c.Missing;
    }
    std::printf("run %d: %.3f s, %d add-on campaigns, %d maps, %d missing, %zu warnings, read %.2f MB\n",
                run, secs, addonCampaigns, maps, missing, r->Warnings.size(), read / 1e6);
    best = std::min(best, secs);
  }
  const double ratio = 100.0 * static_cast<double>(read) / static_cast<double>(total);
  std::printf("bytes read: %.2f MB of %.1f MB = %.3f %% (goal < 2 %%: %s); against the packages with maps alone: %.3f %%\n",
              read / 1e6, total / 1e6, ratio, ratio < 2 ? "met" : "MISSED",
              100.0 * static_cast<double>(read) / static_cast<double>(mapPackages));
  std::printf("scan time (best of 3, warm cache): %.3f s (goal < 2 s: %s, %.1fx under)\n", best,
              best < 2 ? "met" : "MISSED", 2.0 / best);
  if (!keep) fs::remove_all(root);
  return 0;
}
