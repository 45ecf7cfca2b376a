// Sequential bridge round trips: one keep-alive connection calling Greet over the real
// loopback server, the way one page calls methods one after another.
// Usage: bench_bridge [calls]
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "bridge/server.h"

using namespace quivlet;

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
  app::App app;
  bridge::LoopbackServer server(app.methods, app.events, bridge::make_token(), {});
  if (!server.start(0)) return 1;
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  httplib::Headers headers{{"X-Quivlet-Token", server.token()}};
  std::string body = "{\"id\":" + std::to_string(bridge::method_id("Greet")) + ",\"args\":[\"bench\"]}";
  for (int i = 0; i < 200; ++i) client.Post("/bridge/call", headers, body, "application/json");  // warm up
  auto start = std::chrono::steady_clock::now();
  int ok = 0;
  for (int i = 0; i < calls; ++i) {
    auto r = client.Post("/bridge/call", headers, body, "application/json");
    ok += r && r->status == 200;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("bridge round trips: %d calls (%d ok) in %.3f s = %.0f calls/s, %.1f us per call (goal: >= 5000 calls/s, ratio %.2fx)\n",
              calls, ok, secs, calls / secs, secs * 1e6 / calls, calls / secs / 5000.0);
  server.stop();
  return ok == calls ? 0 : 1;
}
