/*
 * Writes timestamped lines to standard error; log_line and LogBatch::flush both go through
 * write_stderr, whose single mutex keeps one call's bytes whole among threads.
 */
#include "util/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace quivlet::util {

namespace {

std::mutex& writer_mu() {
  static std::mutex mu;
  return mu;
}

size_t format_stamp(std::time_t now, char (&out)[32]) {
  std::tm local{};
  localtime_r(&now, &local);
  return std::strftime(out, sizeof out, "%Y/%m/%d %H:%M:%S ", &local);
}

void write_stderr(std::string_view bytes) {
  std::lock_guard lock(writer_mu());
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void log_line(std::string_view text) {
  char stamp[32];
  size_t n = format_stamp(std::time(nullptr), stamp);
  std::string line(stamp, n);
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  write_stderr(line);
}

void LogBatch::stamp() {
  std::time_t now = std::time(nullptr);
  // Reformats only when the second changes; stamped_ starts at -1, so the first line always
  // formats its own stamp.
  if (now != stamped_) {
    stamp_len_ = format_stamp(now, stamp_);
    stamped_ = now;
  }
  buf_.append(stamp_, stamp_len_);
}

void LogBatch::flush() {
  if (buf_.empty()) return;
  write_stderr(buf_);
  buf_.clear();
}

}  // namespace quivlet::util
