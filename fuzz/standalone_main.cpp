// Runs a libFuzzer-style target without libFuzzer (for compilers that lack it): replays
// every file named on the command line (folders: every file inside), then, with
// -runs=N, feeds N inputs mutated from those files by a fixed-seed generator. Build it
// with -fsanitize=address,undefined so that a fault stops the run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, std::mt19937_64& rng) {
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < edits; ++i) {
    switch (rng() % 6) {
      case 0:  // flip a bit
        if (!s.empty()) s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // set a byte to an interesting value
        if (!s.empty()) {
          const char values[] = {0, 1, 0x20, 0x2F, 0x2E, 0x7F, static_cast<char>(0xFF)};
          s[rng() % s.size()] = values[rng() % sizeof values];
        }
        break;
      case 2:  // truncate
        if (!s.empty()) s.resize(rng() % s.size());
        break;
      case 3:  // insert random bytes
        s.insert(s.empty() ? 0 : rng() % s.size(),
                 std::string(1 + rng() % 16, static_cast<char>(rng())));
        break;
      case 4:  // duplicate a slice
        if (s.size() > 2) {
          size_t at = rng() % s.size(), n = 1 + rng() % (s.size() - at);
          s.insert(rng() % s.size(), s.substr(at, n));
        }
        break;
      default:  // overwrite 4 bytes with a random little-endian number
        if (s.size() >= 4) {
          uint32_t v = static_cast<uint32_t>(rng());
          std::memcpy(s.data() + rng() % (s.size() - 3), &v, 4);
        }
    }
    if (s.size() > (1u << 20)) s.resize(1u << 20);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 0;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0) {
      runs = std::stol(arg.substr(6));
      continue;
    }
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(arg)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(arg))
        if (e.is_regular_file()) paths.push_back(e.path());
    } else {
      paths.push_back(arg);
    }
    for (auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  for (const std::string& s : seeds) run(s);
  std::mt19937_64 rng(0x5eed);
  for (long i = 0; i < runs; ++i) {
    std::string input = seeds[rng() % seeds.size()];
    int depth = 1 + static_cast<int>(rng() % 4);
    for (int d = 0; d < depth; ++d) input = mutate(std::move(input), rng);
    run(input);
  }
  std::printf("replayed %zu seed(s), ran %ld mutated input(s)\n", seeds.size(), runs);
  return 0;
}
