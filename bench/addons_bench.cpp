// Add-on catalogue over a generated add-on folder: 500 packages holding 20,000 files in
// all. Prints the first listing (cold cache, reads every tree), the repeated listing (warm
// cache: one status query per package; goal under 50 ms) and a conflict scan (cold and
// warm), beside the time to read every package file once, which bounds the cold listing,
// and the listing's bridge answer written as a tree and dumped against written by JsonOut.
//
//   bench_addons [packages] [files per package]
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "addon/catalogue/catalogue.h"
#include "addon/vpk/vpk.h"
#include "util/json_out.h"

namespace fs = std::filesystem;
using namespace quivlet;
using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
  int packages = argc > 1 ? std::atoi(argv[1]) : 500;
  int perPackage = argc > 2 ? std::atoi(argv[2]) : 40;
  char tmpl[] = "/tmp/quivlet-bench-addons-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  fs::path addons = root / "game" / "left4dead2" / "addons";
  fs::create_directories(addons);
  std::string gamePath = (root / "game" / "left4dead2.exe").string();

  auto t = Clock::now();
  std::string list = "\"AddonList\"\n{\n";
  std::vector<std::string> names;
  int64_t bytes = 0;
  for (int p = 0; p < packages; ++p) {
    std::unordered_map<std::string, std::string> files;
    files["addoninfo.txt"] =
        "\"AddonInfo\"\n{\n\taddontitle \"Package " + std::to_string(p) + "\"\n}\n";
    files["addonimage.jpg"] = std::string(20 * 1024, static_cast<char>(p));
    for (int f = 0; f < perPackage - 2; ++f) {
      // every tenth file is shared with the next package, so the scan finds conflicts
      std::string path =
          f % 10 == 0
              ? "materials/shared/m" + std::to_string(f) + "_" + std::to_string(p / 2) + ".vmt"
              : "models/p" + std::to_string(p) + "/f" + std::to_string(f) + ".mdl";
      files[path] = std::string(512, 'x');
    }
    auto vpk = vpk::BuildVPK(files);
    if (!vpk) {
      std::fprintf(stderr, "build failed: %s\n", vpk.error().message.c_str());
      return 1;
    }
    std::string name = "pkg" + std::to_string(p) + ".vpk";
    std::ofstream(addons / name, std::ios::binary)
        .write(vpk->data(), static_cast<std::streamsize>(vpk->size()));
    bytes += static_cast<int64_t>(vpk->size());
    list += "\t\"" + name + "\"\t\t\"1\"\n";
    names.push_back(name);
  }
  list += "}\n";
  std::ofstream(root / "game" / "left4dead2" / "addonlist.txt", std::ios::binary) << list;
  std::printf("generated %d packages, %d files, %.1f MiB in %.0f ms\n", packages,
              packages * perPackage, bytes / 1048576.0, msSince(t));

  // reading every package once: the floor of a cold listing (page cache warm as well)
  t = Clock::now();
  int64_t read = 0;
  std::vector<char> buf(1 << 16);
  for (const std::string& n : names) {
    std::ifstream in(addons / n, std::ios::binary);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
      read += in.gcount();
  }
  double readAll = msSince(t);

  addons::Manager m;
  t = Clock::now();
  auto rows = m.GetList(gamePath);
  double cold = msSince(t);
  if (!rows || rows->size() != names.size() || (*rows)[7].Title != "Package 7") {
    std::fprintf(stderr, "listing failed\n");
    return 1;
  }
  double warmBest = 1e9;
  for (int i = 0; i < 5; ++i) {
    t = Clock::now();
    auto again = m.GetList(gamePath);
    warmBest = std::min(warmBest, msSince(t));
  }
  // The listing as the bridge answers it (pictures as data URLs): built as a tree and
  // dumped, the former way, or written straight by JsonOut; the same bytes. Processor time
  // of this thread, best of 5 (a busy machine stretches wall time).
  auto threadMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  };
  addons::EntryList answer{*rows};
  double treeBest = 1e9, streamedBest = 1e9;
  size_t answerBytes = 0;
  for (int i = 0; i < 5; ++i) {
    double start = threadMs();
    std::string tree = nlohmann::json(answer).dump(-1, ' ', false,
                                                   nlohmann::json::error_handler_t::replace);
    treeBest = std::min(treeBest, threadMs() - start);
    start = threadMs();
    std::string streamed;
    util::JsonOut out(streamed);
    write_json(out, answer);
    streamedBest = std::min(streamedBest, threadMs() - start);
    if (streamed != tree) {
      std::fprintf(stderr, "the streamed answer differs from the tree's\n");
      return 1;
    }
    answerBytes = streamed.size();
  }

  t = Clock::now();
  auto conflicts = m.GetConflicts(gamePath, names);
  double scanCold = msSince(t);
  t = Clock::now();
  auto conflicts2 = m.GetConflicts(gamePath, names);
  double scanWarm = msSince(t);

  std::printf("read every package whole:   %8.1f ms\n", readAll);
  std::printf("first listing (cold cache): %8.1f ms  (%.2fx reading every package)\n", cold,
              cold / readAll);
  std::printf("repeated listing (warm):    %8.1f ms  (goal < 50 ms)\n", warmBest);
  std::printf("listing's answer, %.1f MiB of JSON, processor time: tree and dump %.1f ms, "
              "streamed %.1f ms (%.1fx)\n",
              answerBytes / 1048576.0, treeBest, streamedBest, treeBest / streamedBest);
  std::printf("conflict scan (cold lists): %8.1f ms, %zu packages with conflicts\n", scanCold,
              conflicts.size());
  std::printf("conflict scan (warm lists): %8.1f ms\n", scanWarm);
  std::printf("metadata passes: %lld\n", static_cast<long long>(m.parseCount()));
  fs::remove_all(root);
  return 0;
}
