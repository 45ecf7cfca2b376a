// Image endpoint: what streaming through the loopback proxy costs against fetching the
// same picture directly, and how soon the first bytes of a slowly arriving picture reach
// the page. Everything runs on loopback.
//
//   bench_imgproxy            prints throughput (MiB/s) direct and proxied with the ratio,
//                             and the time to the first byte of a trickled picture
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "imgproxy/proxy.h"
#include "net/http.h"
#include "net/url.h"

using namespace quivlet;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kSize = 24u << 20;  // under the 32 MiB cap

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main() {
  httplib::Server upstream;
  upstream.set_keep_alive_timeout(1);
  std::string blob(kSize, 'x');
  blob.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
  upstream.Get("/big.png", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(blob, "image/png");
  });
  upstream.Get("/slow.png", [&](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("image/png", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= 4 * 32768) {
        sink.done();
        return true;
      }
      if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      return sink.write(blob.data() + offset, 32768);
    });
  });
  int up_port = upstream.bind_to_any_port("127.0.0.1");
  std::thread up_thread([&] { upstream.listen_after_bind(); });
  while (!upstream.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string up = "http://127.0.0.1:" + std::to_string(up_port);

  imgproxy::imageStreamProxy proxy(imgproxy::ImageStreamOptions{.hosts = {"127.0.0.1"}});
  if (!proxy.start()) return 1;
  auto ep = net::parse_url(*proxy.endpointURL());
  int proxy_port = std::stoi(ep->port);
  std::string token = ep->query.substr(2);

  const int rounds = 8;
  // Direct: the program's own HTTP client reading the picture from the upstream.
  auto transport = net::default_transport();
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    net::HttpRequest req;
    req.url = up + "/big.png";
    req.timeout = std::chrono::seconds(60);
    size_t got = 0;
    req.on_body = [&](std::string_view c) {
      got += c.size();
      return true;
    };
    if (!transport->send(req) || got != kSize) return 2;
  }
  double direct = rounds * (kSize / 1048576.0) / seconds_since(t0);

  httplib::Client page("127.0.0.1", proxy_port);
  page.set_read_timeout(60, 0);
  std::string path = "/img-stream?u=" + net::query_escape(up + "/big.png") + "&t=" + token;
  t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    size_t got = 0;
    auto r = page.Get(path.c_str(), [&](const char*, size_t n) {
      got += n;
      return true;
    });
    if (!r || r->status != 200 || got != kSize) return 3;
  }
  double proxied = rounds * (kSize / 1048576.0) / seconds_since(t0);

  std::string slow = "/img-stream?u=" + net::query_escape(up + "/slow.png") + "&t=" + token;
  t0 = Clock::now();
  double first = -1;
  auto r = page.Get(slow.c_str(), [&](const char*, size_t) {
    if (first < 0) first = seconds_since(t0);
    return true;
  });
  double whole = seconds_since(t0);

  std::printf("24 MiB picture, %d rounds\n", rounds);
  std::printf("  direct   %8.1f MiB/s\n", direct);
  std::printf("  proxied  %8.1f MiB/s   (proxied/direct %.2f)\n", proxied, proxied / direct);
  std::printf(
      "trickled picture (4 x 32 KiB, 250 ms apart): first byte after %.0f ms, whole after "
      "%.0f ms (status %d)\n",
      first * 1000, whole * 1000, r ? r->status : 0);
  proxy.stop();
  upstream.stop();
  up_thread.join();
  return 0;
}
