// GetPublicServers processing (filter + fuzzy search + sort + page) over 10,000 servers,
// excluding the fetch. Goal: under 10 ms per request. Also prints the cost of decoding the
// service's answer for the same list: the fast decoder against simdjson's bare pass over the
// same bytes and against the general decoder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

  // Decoding the service's answer for the same list (median of 7 rounds each): the fast
  // decoder the client core uses, simdjson's own pass over the same bytes without filling
  // records, and the general decoder (nlohmann-json) with its bare parse.
  nlohmann::json wire = {{"success", true}, {"data", list}};
  std::string body = wire.dump();
  auto median = [](auto&& once) {
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (!once()) std::exit(1);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  double fastMs = median([&] {
    quivlet::api::PublicServersRawResponse decoded;
    return quivlet::api::fastDecode(body, decoded) && decoded.Data && decoded.Data->size() == n;
  });
  double bareMs = median([&] { return quivlet::api::fastParseOnly(body); });
  double decodeMs = median([&] {
    auto decoded = nlohmann::json::parse(body).get<quivlet::api::PublicServersRawResponse>();
    return decoded.Data && decoded.Data->size() == n;
  });
  double parseMs = median([&] { return nlohmann::json::parse(body).size() == 2; });
  // The floor any decoder into these records pays: making the 10,000 records themselves.
  double copyMs = median([&] {
    std::vector<ServerBasic> copy(list);
    return copy.size() == n;
  });
  std::printf("decoding the service's answer of %zu servers (%.2f MB), median of 7 rounds:\n", n,
              body.size() / 1e6);
  std::printf("  %-40s %8.3f ms  (goal < 30 ms; %.2fx simdjson's bare pass, goal <= 3x)\n",
              "fast decoder (into records)", fastMs, fastMs / bareMs);
  std::printf("  %-40s %8.3f ms  (%s)\n", "simdjson bare pass over every value", bareMs,
              quivlet::api::fastDecoderKernel().c_str());
  std::printf("  %-40s %8.3f ms  (allocating and filling the records alone)\n",
              "copying the same records", copyMs);
  std::printf("  %-40s %8.3f ms  (of which JSON parsing %.3f ms; %.1fx the fast decoder)\n",
              "general decoder (nlohmann-json)", decodeMs, parseMs, decodeMs / fastMs);
  std::printf("worst processing case: %.3f ms per request -> %s\n", worst,
              worst < 10.0 ? "within goal" : "OVER GOAL");
  return 0;
}
