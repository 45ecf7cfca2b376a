// The process-wide logger: one line per call on standard error, prefixed with the
// local date and time ("2026/12/14 05:45:24"). Callers start the text with an area
// tag such as "[A2S]" or "[userdata]". Safe from any thread.
#pragma once

#include <fmt/format.h>

#include <ctime>
#include <iterator>
#include <string>
#include <string_view>

namespace quivlet::util {

void log_line(std::string_view text);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  log_line(fmt::format(format, std::forward<Args>(args)...));
}

// Lines gathered by one busy producer and written together: each line reads exactly as
// log_line would have written it at the moment it was added, in the order added, and a
// flush writes them all at once. Lines of other threads never land inside a line. Not
// thread-safe itself: one owner adds and flushes.
class LogBatch {
 public:
  LogBatch() = default;
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;
  ~LogBatch() { flush(); }

  template <typename... Args>
  void addf(fmt::format_string<Args...> format, Args&&... args) {
    stamp();
    fmt::format_to(std::back_inserter(buf_), format, std::forward<Args>(args)...);
    end_line();
  }
  void add(std::string_view text) {
    stamp();
    buf_.append(text);
    end_line();
  }

  // Writes the gathered lines to standard error (one write) and empties the batch.
  void flush();
  bool empty() const { return buf_.empty(); }
  size_t bytes() const { return buf_.size(); }

 private:
  void stamp();
  void end_line() {
    if (buf_.back() != '\n') buf_.push_back('\n');
  }

  std::string buf_;
  std::time_t stamped_ = -1;  // the second `stamp_` shows
  char stamp_[32] = {};
  size_t stamp_len_ = 0;
};

}  // namespace quivlet::util
