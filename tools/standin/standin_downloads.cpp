// Files made on request, for download tests: any size, sent at a chosen pace, with range
// requests answered, so a test can watch a transfer run, pause it and resume it.
//
//   GET|HEAD /storage/files/<name>?size=<bytes>&rate=<bytes per second>
//
// The body is the repeating pattern of byte i = i mod 251 (so a resumed file can be
// checked), "Accept-Ranges: bytes"; rate 0 or absent sends at full speed. size is at most
// 1 GiB; a bad number answers 400.
#include <chrono>
#include <cstdint>
#include <thread>

#include "standin_state.h"

namespace quivlet::standin {

namespace {

constexpr uint64_t kMaxSize = uint64_t{1} << 30;
constexpr size_t kChunk = 8192;

bool parseCount(const std::string& text, uint64_t& out) {
  if (text.empty() || text.size() > 12) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

void downloadFileRoutes(State& s) {
  s.server.Get(R"(/storage/files/([A-Za-z0-9_.-]+))", [](const httplib::Request& q,
                                                          httplib::Response& r) {
    uint64_t size = 0, rate = 0;
    if (!parseCount(q.get_param_value("size"), size) || size > kMaxSize)
      return wpError(r, 400, "bad_size", "size must be 0 to 1073741824");
    if (q.has_param("rate") && !parseCount(q.get_param_value("rate"), rate))
      return wpError(r, 400, "bad_rate", "rate must be a byte count per second");
    r.set_header("Accept-Ranges", "bytes");
    r.set_content_provider(
        static_cast<size_t>(size), "application/octet-stream",
        [rate](size_t offset, size_t length, httplib::DataSink& sink) {
          size_t n = std::min(length, kChunk);
          std::string buf(n, '\0');
          for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>((offset + i) % 251);
          if (rate > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / rate));
          return sink.write(buf.data(), buf.size());
        });
  });
}

}  // namespace quivlet::standin
