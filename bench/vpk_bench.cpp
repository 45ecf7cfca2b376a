// VPK reading speed on a generated package: a _dir.vpk with a 20,000-entry tree whose data
// lies in four numbered archives (plus some preload bytes), as the game's own archives are
// laid out.
//
// Figures (Google Benchmark): listing, full index build, reading the tree's bytes alone
// (open + header + one read into a fresh block that is not cleared first, the kind the
// listing reads into: the floor for any listing), and 10,000 random ReadRange calls.
// Then a side-by-side summary with ratios: our listing against the npm `vpk` reader listing
// the same file (goal ≥ 10× faster; needs `npm ci` in tests/node), against the bare read
// of the tree's bytes from a warm cache (goal ≤ 3×; rounds that alternate the two, medians
// of the rounds, with the page faults a listing call takes), and the full index's
// processor time (goal < 2 ms).
//
// usage: bench_vpk [--listing-only] [--benchmark_* flags]
//   --listing-only  leaves out the bridge, compression and npm figures
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include <httplib.h>
#include <zlib.h>

#include "addon/vpk/vpk.h"
#include "app/app.h"
#include "bridge/server.h"

namespace fs = std::filesystem;
using namespace quivlet;

namespace {

constexpr int kEntries = 20000;
constexpr int kArchives = 4;

void put16(std::string& s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); }
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

struct Fixture {
  fs::path dir;
  std::string dirFile;
  std::vector<std::string> paths;
  uint32_t treeSize = 0;
};

// Extensions, then folders, then names, as the game's packer writes them.
Fixture generate() {
  Fixture fx;
  fx.dir = fs::temp_directory_path() / ("quivlet-vpk-bench-" + std::to_string(::getpid()));
  fs::create_directories(fx.dir);
  fx.dirFile = (fx.dir / "pak01_dir.vpk").string();
  const char* exts[] = {"vmt", "vtf", "mdl", "vvd", "phy", "wav", "nut", "txt"};
  std::mt19937 rng(42);
  std::string tree;
  std::vector<std::string> archives(kArchives);
  int made = 0;
  for (int e = 0; e < 8; ++e) {
    tree.append(exts[e]).push_back('\0');
    for (int d = 0; d < 125; ++d) {
      std::string folder = std::string(e < 2    ? "materials"
                                       : e < 5  ? "models"
                                       : e == 5 ? "sound"
                                                : "scripts") +
                           "/props_" + std::to_string(d % 17) + "/set_" + std::to_string(d);
      tree.append(folder).push_back('\0');
      for (int f = 0; f < kEntries / 1000; ++f, ++made) {
        std::string name = "asset_" + std::to_string(made) + "_lod" + std::to_string(f % 3);
        tree.append(name).push_back('\0');
        uint16_t archive = static_cast<uint16_t>(rng() % kArchives);
        uint32_t length = 200 + rng() % 6000;
        uint16_t preload = (made % 10 == 0) ? 48 : 0;
        std::string& arch = archives[archive];
        put32(tree, rng());
        put16(tree, preload);
        put16(tree, archive);
        put32(tree, static_cast<uint32_t>(arch.size()));
        put32(tree, length);
        put16(tree, 0xFFFF);
        tree.append(preload, 'p');
        arch.append(length, static_cast<char>('a' + made % 26));
        fx.paths.push_back(folder + "/" + name + "." + exts[e]);
      }
      tree.push_back('\0');
    }
    tree.push_back('\0');
  }
  tree.push_back('\0');
  fx.treeSize = static_cast<uint32_t>(tree.size());
  std::string file;
  put32(file, vpk::kVPKSignature);
  put32(file, 1);
  put32(file, fx.treeSize);
  std::ofstream(fx.dirFile, std::ios::binary) << file << tree;
  for (int a = 0; a < kArchives; ++a) {
    char name[32];
    std::snprintf(name, sizeof name, "pak01_%03d.vpk", a);
    std::ofstream(fx.dir / name, std::ios::binary) << archives[a];
  }
  return fx;
}

Fixture& fixture() {
  static Fixture fx = generate();
  return fx;
}

// The floor: open, read the header, read the tree in one call into a block like the
// listing's (not cleared first, 64 bytes of room after it), close.
size_t readTreeBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char header[12];
  if (::pread(fd, header, 12, 0) != 12) std::abort();
  uint32_t size;
  std::memcpy(&size, header + 8, 4);
  auto tree = std::make_unique_for_overwrite<char[]>(size + 64);
  if (::pread(fd, tree.get(), size, 12) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
  benchmark::DoNotOptimize(tree.get());
  return size;
}

void BM_ReadTreeBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readTreeBytes(fixture().dirFile));
  state.SetBytesProcessed(int64_t(state.iterations()) * fixture().treeSize);
}
BENCHMARK(BM_ReadTreeBytes)->Unit(benchmark::kMicrosecond);

void BM_ListVPKFiles(benchmark::State& state) {
  for (auto _ : state) {
    auto files = vpk::listVPKFiles(fixture().dirFile);
    if (!files || files->size() != kEntries) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_ListVPKFiles)->Unit(benchmark::kMicrosecond);

// The same listing turned into one record (own string) per entry.
void BM_ListVPKFileRecords(benchmark::State& state) {
  for (auto _ : state) {
    auto files = vpk::listVPKFilesWithSize(fixture().dirFile);
    if (!files || files->size() != kEntries) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_ListVPKFileRecords)->Unit(benchmark::kMicrosecond);

void BM_OpenVPKReaderIndex(benchmark::State& state) {
  for (auto _ : state) {
    auto reader = vpk::openVPKReader(fixture().dirFile);
    if (!reader || reader->entries.size() != kEntries) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(reader);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_OpenVPKReaderIndex)->Unit(benchmark::kMicrosecond);

// 10,000 random ranges (start within the entry, up to 4 KiB) over all numbered archives,
// with mixed-case backslash spellings of the paths.
void BM_ReadRange10k(benchmark::State& state) {
  auto reader = vpk::openVPKReader(fixture().dirFile);
  if (!reader) {
    state.SkipWithError("open failed");
    return;
  }
  std::mt19937 rng(7);
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> calls;
  for (int i = 0; i < 10000; ++i) {
    std::string p = fixture().paths[rng() % fixture().paths.size()];
    if (i % 2) {
      std::replace(p.begin(), p.end(), '/', '\\');
      std::transform(p.begin(), p.end(), p.begin(),
                     [](unsigned char c) { return std::toupper(c); });
    }
    calls.emplace_back(p, rng() % 200, 1 + rng() % 4096);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    for (auto& [p, start, n] : calls) {
      auto got = reader->ReadRange(p, start, n);
      if (!got) {
        state.SkipWithError(got.error().message.c_str());
        return;
      }
      bytes += got->size();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadRange10k)->Unit(benchmark::kMillisecond);

template <typename F>
double medianMicros(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// ListVPKFiles end to end: the package browser's call posted to the real loopback server on
// one keep-alive connection, the whole answer read; median of `runs` calls after a warm-up.
struct BridgeFigure {
  double micros = 0;
  size_t bytes = 0;
  bool ok = false;
};
BridgeFigure listThroughBridge(const bridge::MethodTable& methods, bridge::EventHub& events,
                               const std::string& package, int runs) {
  BridgeFigure fig;
  bridge::LoopbackServer server(methods, events, bridge::make_token(), {});
  if (!server.start(0)) return fig;
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  httplib::Headers headers{{"X-Quivlet-Token", server.token()}};
  std::string body = nlohmann::json{{"id", bridge::method_id("ListVPKFiles")},
                                    {"args", nlohmann::json::array({package})}}
                         .dump();
  bool ok = true;
  auto call = [&] {
    auto r = client.Post("/bridge/call", headers, body, "application/json");
    ok = ok && r && r->status == 200 && r->body.rfind("{\"result\":[", 0) == 0;
    if (r) fig.bytes = r->body.size();
  };
  for (int i = 0; i < 3; ++i) call();
  fig.micros = medianMicros(runs, call);
  fig.ok = ok;
  server.stop();
  return fig;
}

long minorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void summary(bool listingOnly) {
  const Fixture& fx = fixture();
  double loadBefore[3] = {0, 0, 0};
  (void)::getloadavg(loadBefore, 3);
  // Rounds alternate the bare read and the listing (median of 31 calls each), so both see
  // the same load; the figures are the medians of the rounds.
  constexpr int kRounds = 7;
  std::vector<double> floors, listings, ratios;
  long faults = 0;
  for (int round = 0; round < kRounds; ++round) {
    floors.push_back(
        medianMicros(31, [&] { benchmark::DoNotOptimize(readTreeBytes(fx.dirFile)); }));
    const long before = minorFaults();
    listings.push_back(
        medianMicros(31, [&] { benchmark::DoNotOptimize(vpk::listVPKFiles(fx.dirFile)); }));
    faults += minorFaults() - before;
    ratios.push_back(listings.back() / floors.back());
  }
  const double floor = median(floors);
  const double ours = median(listings);
  double records =
      medianMicros(200, [&] { benchmark::DoNotOptimize(vpk::listVPKFilesWithSize(fx.dirFile)); });
  auto cpuMicros = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
  };
  // The full index: wall and processor time of the same 50 builds, medians of each.
  std::vector<double> wall, cpu;
  for (int i = 0; i < 50; ++i) {
    auto a = std::chrono::steady_clock::now();
    double c = cpuMicros();
    benchmark::DoNotOptimize(vpk::openVPKReader(fx.dirFile));
    cpu.push_back(cpuMicros() - c);
    wall.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  const double index = wall[wall.size() / 2];
  const double indexCpu = cpu[cpu.size() / 2];
  double load[3] = {0, 0, 0};
  (void)::getloadavg(load, 3);
  std::printf("\n== VPK listing, %d entries, tree %.1f KiB (load average %.1f, then %.1f) ==\n",
              kEntries, fx.treeSize / 1024.0, loadBefore[0], load[0]);
  std::printf("read the tree's bytes (warm cache): %9.1f us\n", floor);
  auto sample = vpk::listVPKFiles(fx.dirFile);
  std::printf("listVPKFiles:                       %9.1f us   %.2fx the bare read (goal <= 3x), "
              "%zu walker(s)\n",
              ours, ours / floor, sample ? sample->walkers() : size_t{0});
  std::printf("  %d alternating rounds: ratio %.2f to %.2f (median %.2f); %.1f page faults per "
              "listing\n",
              kRounds, *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), median(ratios),
              static_cast<double>(faults) / (kRounds * 31));
  std::printf("listVPKFilesWithSize (records):     %9.1f us   %.2fx the bare read\n", records,
              records / floor);
  std::printf("openVPKReader (full index):         %9.1f us   %.1f us processor time (goal < 2000)\n",
              index, indexCpu);
  if (listingOnly) return;
  // The listing answered the way it was before the streaming writer: a tree of records
  // built as JSON values, then dumped.
  app::App app;
  bridge::MethodTable tree;
  tree.add("ListVPKFiles", [](const nlohmann::json& args) -> Result<nlohmann::json> {
    auto files = vpk::listVPKFilesWithSize(args.at(0).get<std::string>());
    if (!files) return std::unexpected(files.error());
    std::vector<vpk::VPKFileEntry> entries;
    entries.reserve(files->size());
    for (vpk::VPKFileInfo& f : *files) entries.push_back(vpk::VPKFileEntry{std::move(f.Path), f.Size});
    return vpk::vpkFileEntriesJSON(entries);
  }, 1);
  std::string callBody = nlohmann::json{{"id", bridge::method_id("ListVPKFiles")},
                                        {"args", nlohmann::json::array({fx.dirFile})}}
                             .dump();
  double wireTree = medianMicros(25, [&] { benchmark::DoNotOptimize(tree.call_wire(callBody)); });
  double wireOurs =
      medianMicros(25, [&] { benchmark::DoNotOptimize(app.methods.call_wire(callBody)); });
  std::printf("ListVPKFiles answer text in process: %8.1f us   (as a JSON tree: %.1f us)\n", wireOurs,
              wireTree);
  BridgeFigure treeFig = listThroughBridge(tree, app.events, fx.dirFile, 25);
  BridgeFigure bridge = listThroughBridge(app.methods, app.events, fx.dirFile, 25);
  if (treeFig.ok && bridge.ok)
    std::printf("ListVPKFiles through the bridge:    %9.1f us   answer %.1f KiB (median of 25 calls; "
                "goal < 10 ms)\n  built as a JSON tree and dumped: %9.1f us   the writer is %.1fx faster\n",
                bridge.micros, bridge.bytes / 1024.0, treeFig.micros, treeFig.micros / bridge.micros);
  else
    std::printf("ListVPKFiles through the bridge:  failed\n");
  // Would compressing the answer pay on loopback? Deflating it (zlib levels 1 and 6, the
  // cost gzip has) against the whole uncompressed call; the page would still inflate it.
  std::string answer = app.methods.call_wire(callBody);
  for (int level : {1, 6}) {
    uLongf packed = 0;
    std::string out(compressBound(answer.size()), '\0');
    double t = medianMicros(9, [&] {
      packed = out.size();
      compress2(reinterpret_cast<Bytef*>(out.data()), &packed,
                reinterpret_cast<const Bytef*>(answer.data()), answer.size(), level);
    });
    std::printf("  deflate level %d of the answer:   %9.1f us   %.1f KiB (%.0f%%), %.1fx the whole "
                "uncompressed call\n",
                level, t, packed / 1024.0, 100.0 * packed / answer.size(),
                bridge.ok ? t / bridge.micros : 0.0);
  }

  fs::path script = fs::path(QUIVLET_BENCH_SOURCE_DIR) / "node" / "vpk_list.js";
  fs::path module =
      fs::path(QUIVLET_BENCH_SOURCE_DIR) / ".." / "tests" / "node" / "node_modules" / "vpk";
  if (!fs::exists(module)) {
    std::printf("npm vpk reader:  skipped (run `npm ci` in tests/node)\n");
    return;
  }
  std::string cmd = "node '" + script.string() + "' '" + fx.dirFile + "' 20";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (!p || ::pclose(p) != 0) {
    std::printf("npm vpk reader:  failed to run: %s\n", out.c_str());
    return;
  }
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) {
    std::printf("npm vpk reader:  unreadable answer: %s\n", out.c_str());
    return;
  }
  double npm = j["meanMs"].get<double>() * 1000.0;
  std::printf("npm vpk 0.2.0 listing (%d files):   %9.1f us   ours is %.1fx faster (goal >= 10x)\n",
              j["files"].get<int>(), npm, npm / ours);
  if (treeFig.ok && bridge.ok)
    std::printf("  through the bridge:                            ours is %.1fx faster (goal >= 50x; "
                "%.1fx as a JSON tree)\n",
                npm / bridge.micros, npm / treeFig.micros);
}

}  // namespace

int main(int argc, char** argv) {
  bool listingOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--listing-only") continue;
    listingOnly = true;
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    break;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();
  benchmark::RunSpecifiedBenchmarks();
  summary(listingOnly);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(fixture().dir, ec);
  return 0;
}
