// GetPublicServers processing (filter + fuzzy search + sort + page) over 10,000 servers,
// excluding the fetch. Goal: under 10 ms per request. Also prints the cost of decoding the
// service's answer for the same list: the fast decoder against simdjson's bare pass over the
// same bytes and against the general decoder, with the machine's load average.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api/fast_decode.h"
#include "servers/public_list.h"

using quivlet::api::ServerBasic;
using quivlet::servers::PublicServersParams;

namespace {

std::vector<ServerBasic> makeServers(size_t n) {
  std::mt19937 rnd(550);
  const char* words[] = {"僵尸",    "求生",   "夜猫子",  "老兵",  "战术",   "Night",
                         "Owls",    "Zombie", "Rush",    "Tank",  "Hunter", "Witch",
                         "Charger", "Expert", "Realism", "Chill", "北京",   "Tokyo"};
  const char* maps[] = {"c1m1_hotel",       "c2m1_highway", "c8m1_apartment", "uf1_boulevard",
                        "dkr_m1_motel",     "Dead Center",  "死亡中心",       "l4d_yama_1",
                        "c14m2_lighthouse", "cdta_01detour"};
  const char* keywords[] = {
      "coop", "coop,mutation", "versus",   "teamversus,empty", "realism",
      "",     "survival",      "scavenge", "mutation",         "Coop, 8slots"};
  std::vector<ServerBasic> out(n);
  for (size_t i = 0; i < n; ++i) {
    ServerBasic& s = out[i];
    s.ServerAddress = std::to_string(10 + i % 200) + "." + std::to_string(i / 200) +
                      ".0.1:" + std::to_string(27015 + i % 7);
    s.Name = std::string(words[rnd() % 18]) + " " + words[rnd() % 18] + " #" + std::to_string(i);
    s.Map = maps[rnd() % 10];
    s.Keywords = keywords[rnd() % 10];
    s.Online = rnd() % 8 != 0;
    s.PlayersOnline = s.Online ? rnd() % 9 : 0;
    s.PlayersMax = 8;
  }
  return out;
}

// The system's load averages over 1, 5 and 15 minutes.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  if (!(in >> a >> b >> c)) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
  return text;
}

double msPerRequest(const std::vector<ServerBasic>& list, const PublicServersParams& p,
                    int rounds) {
  auto start = std::chrono::steady_clock::now();
  size_t sink = 0;
  for (int i = 0; i < rounds; ++i)
    sink += quivlet::servers::processPublicServers(list, p).Servers.size();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      rounds;
  if (sink == 42424242) std::puts("");
  return ms;
}

}  // namespace

int main() {
  const size_t n = 10000;
  auto list = makeServers(n);
  struct Case {
    const char* label;
    PublicServersParams params;
  } cases[] = {
      {"default order, page 1", {.Page = 1, .PageSize = 50}},
      {"players_desc, online only",
       {.Page = 3, .PageSize = 50, .Sort = "players_desc", .ShowOnline = true}},
      {"third-party maps, coop+versus",
       {.Page = 1, .PageSize = 50, .ShowThird = true, .Modes = {"coop", "versus"}}},
      {"fuzzy query \"tank\"", {.Page = 1, .PageSize = 50, .Query = "tank"}},
      {"fuzzy query \"夜猫\" + players_desc",
       {.Page = 2, .PageSize = 50, .Query = "夜猫", .Sort = "players_desc"}},
      {"fuzzy query \"c1m\" (wide matches)", {.Page = 1, .PageSize = 50, .Query = "c1m"}},
  };
  std::printf("GetPublicServers processing over %zu servers (goal < 10 ms per request)\n", n);
  double worst = 0;
  for (const auto& c : cases) {
    msPerRequest(list, c.params, 3);  // warm-up
    double ms = msPerRequest(list, c.params, 30);
    worst = std::max(worst, ms);
    std::printf("  %-40s %8.3f ms  (%.2fx of goal)\n", c.label, ms, ms / 10.0);
  }

  // Decoding the service's answer for the same list: the fast decoder the client core uses,
  // simdjson's own pass over the same bytes without filling records, and the general decoder
  // (nlohmann-json) with its bare parse. The candidates take turns round by round, so a
  // change of load on the machine falls on all of them alike.
  nlohmann::json wire = {{"success", true}, {"data", list}};
  std::string body = wire.dump();
  constexpr int kRounds = 15;
  struct Candidate {
    std::function<bool()> once;
    std::vector<double> ms, cpu;  // wall and this thread's processor time
    double median() const { return ms[ms.size() / 2]; }
    double best() const { return ms.front(); }
    double cpuMedian() const { return cpu[cpu.size() / 2]; }
  };
  Candidate fast{[&] {
    quivlet::api::PublicServersRawResponse decoded;
    return quivlet::api::fastDecode(body, decoded) && decoded.Data && decoded.Data->size() == n;
  }};
  Candidate bare{[&] { return quivlet::api::fastParseOnly(body); }};
  Candidate general{[&] {
    auto decoded = nlohmann::json::parse(body).get<quivlet::api::PublicServersRawResponse>();
    return decoded.Data && decoded.Data->size() == n;
  }};
  Candidate parse{[&] { return nlohmann::json::parse(body).size() == 2; }};
  // The floor any decoder into these records pays: making the 10,000 records themselves.
  Candidate copy{[&] {
    std::vector<ServerBasic> records(list);
    return records.size() == n;
  }};
  const std::string loadBefore = loadAverage();
  for (Candidate* c : {&fast, &bare}) c->once();  // warm-up: the kept parser's buffers
  // Processor time leaves out the waits of a loaded machine, which fall more often on a
  // longer run than on a shorter one.
  auto cpuNow = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  };
  auto time = [&](Candidate& c) {
    const double cpuStart = cpuNow();
    auto start = std::chrono::steady_clock::now();
    if (!c.once()) std::exit(1);
    c.ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    c.cpu.push_back(cpuNow() - cpuStart);
  };
  for (int round = 0; round < kRounds; ++round)
    for (Candidate* c : {&fast, &bare, &copy}) time(*c);
  // The general decoder last (its many small blocks leave the allocator in another state).
  for (int round = 0; round < 5; ++round)
    for (Candidate* c : {&general, &parse}) time(*c);
  for (Candidate* c : {&fast, &bare, &copy, &general, &parse}) {
    std::sort(c->ms.begin(), c->ms.end());
    std::sort(c->cpu.begin(), c->cpu.end());
  }
  std::printf("decoding the service's answer of %zu servers (%.2f MB), median of %d rounds "
              "(wall, best wall, processor), load average %s before, %s after:\n",
              n, body.size() / 1e6, kRounds, loadBefore.c_str(), loadAverage().c_str());
  auto row = [](const char* label, const Candidate& c) {
    std::printf("  %-36s %8.3f ms %8.3f ms %8.3f ms", label, c.median(), c.best(), c.cpuMedian());
  };
  row("fast decoder (into records)", fast);
  std::printf("  goal < 30 ms\n");
  row("simdjson bare pass over every value", bare);
  std::printf("  %s\n", quivlet::api::fastDecoderKernel().c_str());
  row("copying the same records", copy);
  std::printf("  allocating and filling the records alone\n");
  row("general decoder (nlohmann-json)", general);
  std::printf("  5 rounds; JSON parsing alone %.3f ms\n", parse.median());
  std::printf("  fast decoder / bare pass: %.2fx wall, %.2fx best wall, %.2fx processor (goal <= 3x); "
              "general decoder / fast decoder: %.1fx wall\n",
              fast.median() / bare.median(), fast.best() / bare.best(),
              fast.cpuMedian() / bare.cpuMedian(), general.median() / fast.median());
  std::printf("worst processing case: %.3f ms per request -> %s\n", worst,
              worst < 10.0 ? "within goal" : "OVER GOAL");
  return 0;
}
