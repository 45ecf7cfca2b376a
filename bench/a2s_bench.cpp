// Live server queries at scale, side by side with `quakestat -a2s` (Debian's qstat).
//
// A fleet of fake game servers runs in child processes (thousands of UDP ports on
// 127.0.0.1, one event loop per process); this process queries them with the engine the
// program uses, then runs quakestat on the same servers with the same concurrency.
//
//   bench_a2s [--servers N] [--rounds R] [--big N] [--silent-pct P] [--no-qstat] [--no-big]
//             [--info-challenge] [--no-event-encoding]
//
// Scenario 1: N answering servers (default 5000): wall and CPU time, ours against qstat,
//             R rounds (default 5) alternating the two; the medians and their ratios are
//             printed with the machine's load average, since a shared machine skews timings.
// Scenario 2: --big addresses (default 20000) of which P % never answer: wall time against
//             the floor set by 200 slots and the 2 s deadline; peak memory of this process.
// Per-server log lines go to /dev/null while measuring (as qstat's output does). After
// scenario 1, the processor time of writing N result events' values as JSON text against
// building and dumping a tree for each (the former way).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "a2s/fake_server.h"
#include "a2s/local_query.h"

using namespace quivlet::a2s;
using asio::ip::udp;

namespace {

constexpr size_t kPortsPerFleet = 12000;  // sockets per fleet process (fd limits)
constexpr Challenge kChallenge{0x11, 0x22, 0x33, 0x44};

struct Options {
  size_t servers = 5000;
  size_t rounds = 5;
  size_t big = 20000;
  unsigned silent_pct = 10;
  bool qstat = true;
  bool run_big = true;
  bool info_challenge = false;
  bool events = true;
};
Options g_opt;

// ---- the fleet ----

struct FakePort {
  explicit FakePort(asio::io_context& io)
      : sock(io, udp::endpoint(asio::ip::address_v4::loopback(), 0)) {}
  udp::socket sock;
  udp::endpoint from;
  std::array<uint8_t, 64> buf;
};

struct Answers {
  Bytes info, challenge, players;
};

void serve(FakePort* p, const Answers* a, bool info_challenge) {
  p->sock.async_receive_from(
      asio::buffer(p->buf), p->from, [p, a, info_challenge](asio::error_code ec, size_t n) {
        if (!ec && n >= 5 && p->from.address().is_loopback()) {
          const Bytes* reply = nullptr;
          bool challenged = false;
          if (p->buf[4] == 'T') {
            challenged =
                n == 29 && std::equal(kChallenge.begin(), kChallenge.end(), p->buf.begin() + 25);
            reply = (info_challenge && !challenged) ? &a->challenge : &a->info;
          } else if (p->buf[4] == 'U' && n >= 9) {
            challenged = std::equal(kChallenge.begin(), kChallenge.end(), p->buf.begin() + 5);
            reply = challenged ? &a->players : &a->challenge;
          }
          asio::error_code ignored;
          if (reply) p->sock.send_to(asio::buffer(*reply), p->from, 0, ignored);
        }
        serve(p, a, info_challenge);
      });
}

// What every server of the fleet answers: its info, a challenge, 8 players.
Answers fleet_answers() {
  testing::InfoFields info;
  info.name = "Bench Server | Left 4 Dead 2 | Expert Coop";
  info.keywords = "coop,expert,empty";
  std::vector<A2SPlayer> players;
  for (int i = 0; i < 8; ++i) players.push_back({"Player " + std::to_string(i), i * 3, 100.0 + i});
  return {testing::info_answer(info), testing::challenge_answer(kChallenge),
          testing::players_answer(players)};
}

struct Fleet {
  pid_t pid = -1;
  std::vector<uint16_t> ports;
};

// Starts a child process serving `answering` ports that answer and `silent` ports that
// never do; their port numbers come back through a pipe.
Fleet start_fleet(size_t answering, size_t silent, bool info_challenge) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  Fleet f;
  f.pid = fork();
  if (f.pid == 0) {
    close(fds[0]);
    asio::io_context io(1);
    Answers a = fleet_answers();
    std::vector<std::unique_ptr<FakePort>> ports;
    for (size_t i = 0; i < answering + silent; ++i) {
      ports.push_back(std::make_unique<FakePort>(io));
      ports.back()->sock.non_blocking(true);
      uint16_t port = ports.back()->sock.local_endpoint().port();
      if (write(fds[1], &port, sizeof port) != sizeof port) _exit(2);
      if (i < answering) serve(ports.back().get(), &a, info_challenge);
    }
    close(fds[1]);
    auto keep = asio::make_work_guard(io);  // silent ports have no pending work of their own
    io.run();
    _exit(0);
  }
  close(fds[1]);
  uint16_t port;
  while (read(fds[0], &port, sizeof port) == sizeof port) f.ports.push_back(port);
  close(fds[0]);
  return f;
}

void stop_fleet(Fleet& f) {
  if (f.pid > 0) {
    kill(f.pid, SIGTERM);
    waitpid(f.pid, nullptr, 0);
    f.pid = -1;
  }
}

// ---- measuring ----

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
double cpu_of(const rusage& r) { return seconds(r.ru_utime) + seconds(r.ru_stime); }

struct Run {
  double wall = 0, cpu = 0, user = 0;
  size_t online = 0, total = 0;
};

class StderrToNull {
 public:
  StderrToNull() : saved_(dup(2)) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~StderrToNull() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

Run run_ours(const std::vector<std::string>& addresses) {
  Engine engine;  // production settings: 200 slots, 2 s deadlines
  size_t frames = 0;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  std::vector<ServerQueryResult> results;
  {
    StderrToNull quiet;
    // Each result is written as the JSON text of its event frame (none is written without
    // a sink: --no-event-encoding).
    EventSink sink;
    if (g_opt.events)
      sink = [&](const std::string& name, std::string_view text) {
        frames += name.size() + text.size();
      };
    results = query_servers_locally(engine, "bench", addresses, sink);
  }
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  r.cpu = cpu_of(after) - cpu_of(before);
  r.user = seconds(after.ru_utime) - seconds(before.ru_utime);
  r.total = results.size();
  for (const auto& x : results) r.online += x.Online;
  return r;
}

Run run_qstat(const std::vector<std::string>& addresses) {
  char list[] = "/tmp/bench_a2s_list_XXXXXX";
  int lf = mkstemp(list);
  std::string text;
  for (const auto& a : addresses) text += a + "\n";
  if (write(lf, text.data(), text.size()) != ssize_t(text.size())) std::exit(2);
  close(lf);
  char out[] = "/tmp/bench_a2s_out_XXXXXX";
  int of = mkstemp(out);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(of, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("quakestat", "quakestat", "-maxsim", "200", "-sendinterval", "0", "-P", "-raw", ",",
           "-nh", "-default", "a2s", "-f", list, nullptr);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = cpu_of(ru);
  r.user = seconds(ru.ru_utime);
  close(of);
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("A2S,", 0) != 0) continue;
    ++r.total;
    if (line.find(",DOWN") == std::string::npos && line.find(",TIMEOUT") == std::string::npos &&
        line.find(",ERROR") == std::string::npos)
      ++r.online;
  }
  unlink(list);
  unlink(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) r.total = 0;
  return r;
}

// Processor time of this thread, in seconds (unlike wall time, not stretched by a busy
// machine's other processes).
double thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The values of one round's result events (the fleet's record, n times), written as JSON
// text as the events now are, against the former way: a tree per result and its dump.
void print_event_encoding(size_t n) {
  Answers a = fleet_answers();
  ServerQueryResult r;
  r.Address = "127.0.0.1:27015";
  r.Online = true;
  r.Ping = 1;
  parse_info(a.info, r);
  r.PlayerList = parse_players(a.players);
  volatile size_t bytes = 0;  // keeps the results alive
  auto best_of_5 = [&](auto&& encode) {
    double best = 1e9;
    for (int k = 0; k < 5; ++k) {
      double start = thread_cpu();
      for (size_t i = 0; i < n; ++i) bytes = bytes + encode();
      best = std::min(best, thread_cpu() - start);
    }
    return best;
  };
  std::string text;
  double streamed = best_of_5([&] {
    text.clear();
    quivlet::util::JsonOut out(text);
    write_json(out, r);
    return text.size();
  });
  double tree = best_of_5([&] {
    return nlohmann::json(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  });
  std::printf("  event values of %zu results (%zu bytes each), processor time: as text %.2f ms, "
              "as trees and dumps %.2f ms (%.1fx)\n",
              n, text.size(), streamed * 1e3, tree * 1e3, tree / streamed);
}

void print_run(const char* who, const Run& r) {
  std::printf("  %-6s wall %7.3f s   cpu %6.3f s (user %.3f, system %.3f)   online %zu/%zu\n", who,
              r.wall, r.cpu, r.user, r.cpu - r.user, r.online, r.total);
}

// Each figure's median on its own (for an even count, the mean of the middle two).
Run median_of(std::vector<Run> runs) {
  auto median = [&](auto field) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(field(r));
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  Run m;
  m.wall = median([](const Run& r) { return r.wall; });
  m.cpu = median([](const Run& r) { return r.cpu; });
  m.user = median([](const Run& r) { return r.user; });
  m.online = runs.empty() ? 0 : runs.back().online;
  m.total = runs.empty() ? 0 : runs.back().total;
  return m;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a.empty() ? "unknown" : a + " " + b + " " + c + " (1, 5, 15 min)";
}

bool have_qstat() { return std::system("command -v quakestat >/dev/null 2>&1") == 0; }

std::vector<std::string> addresses_of(const std::vector<Fleet>& fleets) {
  std::vector<std::string> out;
  for (const Fleet& f : fleets)
    for (uint16_t p : f.ports) out.push_back("127.0.0.1:" + std::to_string(p));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::strtoul(argv[++i], nullptr, 10) : 0ul; };
    if (a == "--servers")
      o.servers = next();
    else if (a == "--rounds")
      o.rounds = std::max(1ul, next());
    else if (a == "--big")
      o.big = next();
    else if (a == "--silent-pct")
      o.silent_pct = unsigned(next());
    else if (a == "--no-qstat")
      o.qstat = false;
    else if (a == "--no-big")
      o.run_big = false;
    else if (a == "--info-challenge")
      o.info_challenge = true;
    else if (a == "--no-event-encoding")
      o.events = false;
    else {
      std::fprintf(stderr,
                   "usage: bench_a2s [--servers N] [--rounds R] [--big N] [--silent-pct P] [--no-qstat] "
                   "[--no-big] [--info-challenge] [--no-event-encoding]\n");
      return 2;
    }
  }
  g_opt = o;
  rlimit nofile{};
  getrlimit(RLIMIT_NOFILE, &nofile);
  nofile.rlim_cur = nofile.rlim_max;
  setrlimit(RLIMIT_NOFILE, &nofile);
  signal(SIGPIPE, SIG_IGN);
  if (o.qstat && !have_qstat()) {
    std::printf("quakestat not found (apt-get install qstat); measuring ours only\n");
    o.qstat = false;
  }

  // Scenario 1.
  std::vector<Fleet> fleets;
  for (size_t left = o.servers; left > 0;) {
    size_t n = std::min(left, kPortsPerFleet);
    fleets.push_back(start_fleet(n, 0, o.info_challenge));
    left -= n;
  }
  std::vector<std::string> addresses = addresses_of(fleets);
  std::printf("scenario 1: %zu answering servers on loopback, 200 at a time%s\n", addresses.size(),
              o.info_challenge ? ", info behind a challenge" : "");
  std::printf("  load average before: %s\n", load_average().c_str());
  std::vector<Run> ours_runs, qstat_runs;
  for (size_t round = 0; round < o.rounds; ++round) {
    ours_runs.push_back(run_ours(addresses));
    print_run("ours", ours_runs.back());
    if (o.qstat) {
      qstat_runs.push_back(run_qstat(addresses));
      print_run("qstat", qstat_runs.back());
    }
  }
  std::printf("  load average after: %s\n", load_average().c_str());
  Run ours = median_of(ours_runs);
  std::printf("  medians of %zu rounds:\n", o.rounds);
  print_run("ours", ours);
  if (o.qstat) {
    Run q = median_of(qstat_runs);
    print_run("qstat", q);
    std::printf("  ours/qstat: wall %.2fx (goal <= 0.80)  cpu %.2fx (goal <= 1.00)\n",
                ours.wall / q.wall, ours.cpu / q.cpu);
  }
  for (Fleet& f : fleets) stop_fleet(f);
  print_event_encoding(o.servers);

  if (o.run_big) {
    size_t silent = o.big * o.silent_pct / 100;
    size_t answering = o.big - silent;
    // Silent servers spread evenly among the answering ones.
    fleets.clear();
    std::vector<std::string> answer_addrs, silent_addrs;
    for (size_t left = answering; left > 0;) {
      size_t n = std::min(left, kPortsPerFleet);
      fleets.push_back(start_fleet(n, 0, o.info_challenge));
      left -= n;
    }
    answer_addrs = addresses_of(fleets);
    Fleet quiet = start_fleet(0, silent, o.info_challenge);
    for (uint16_t p : quiet.ports) silent_addrs.push_back("127.0.0.1:" + std::to_string(p));
    std::vector<std::string> big;
    size_t ai = 0, si = 0;
    for (size_t i = 0; i < o.big; ++i) {
      bool take_silent = si < silent_addrs.size() && (si * o.big <= i * silent);
      big.push_back(take_silent ? silent_addrs[si++] : answer_addrs[ai++]);
    }
    double floor_s = double(silent) * 2.0 / 200.0;
    std::printf("scenario 2: %zu addresses, %zu (%u %%) never answer\n", big.size(), silent,
                o.silent_pct);
    Run r = run_ours(big);
    print_run("ours", r);
    std::printf("  floor %zu x 2 s / 200 slots = %.2f s; ours/floor %.3f (goal <= 1.05)\n", silent,
                floor_s, r.wall / floor_s);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    double peak_mib = double(self.ru_maxrss) / 1024.0;
    std::printf("  peak memory of this process: %.1f MiB (goal < 32 MiB, ratio %.2f)\n", peak_mib,
                peak_mib / 32.0);
    if (o.qstat) {
      Run q = run_qstat(big);
      print_run("qstat", q);
      std::printf("  qstat/ours: wall %.2fx  cpu %.2fx\n", q.wall / r.wall, q.cpu / r.cpu);
    }
    for (Fleet& f : fleets) stop_fleet(f);
    stop_fleet(quiet);
  }
  return 0;
}
