// quivlet-standin: runs the local stand-in service until interrupted.
//   quivlet-standin [--port N] [--host 127.0.0.1|::1] [--data DIR] [--demo] [--game-servers N]
// Prints "Quivlet stand-in service listening on http://127.0.0.1:<port>" once it listens.
// --demo marks its status answer as sample data; --game-servers N starts N sample game
// servers on loopback that answer live queries (the public list then names them).
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "standin.h"

int main(int argc, char** argv) {
  int port = 8088;
  std::string host = "127.0.0.1";
  std::filesystem::path data = quivlet::standin::defaultDataDir();
  bool demo = false;
  int game_servers = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc)
      port = std::stoi(argv[++i]);
    else if (a == "--host" && i + 1 < argc)
      host = argv[++i];
    else if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a == "--demo")
      demo = true;
    else if (a == "--game-servers" && i + 1 < argc)
      game_servers = std::stoi(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: %s [--port N] [--host 127.0.0.1|::1] [--data DIR] [--demo] "
                   "[--game-servers N]\n",
                   argv[0]);
      return 2;
    }
  }
  if (host != "127.0.0.1" && host != "::1" && host != "localhost") {
    std::fprintf(stderr, "the stand-in service only listens on loopback addresses\n");
    return 2;
  }
  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    quivlet::standin::Standin standin(data);
    standin.setDemo(demo);
    if (game_servers > 0) {
      auto addresses = standin.startGameServers(game_servers);
      std::fprintf(stderr, "stand-in: %zu sample game servers answer on", addresses.size());
      for (const auto& a : addresses) std::fprintf(stderr, " %s", a.c_str());
      std::fprintf(stderr, "\n");
    }
    std::string url = standin.start(host, port);
    if (url.empty()) {
      std::fprintf(stderr, "cannot listen on %s:%d\n", host.c_str(), port);
      return 1;
    }
    std::printf("Quivlet stand-in service listening on %s\n", url.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    standin.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stand-in service: %s\n", e.what());
    return 1;
  }
  return 0;
}
