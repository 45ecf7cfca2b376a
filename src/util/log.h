// The process-wide logger: one line per call on standard error, prefixed with the
// local date and time ("2026/12/14 05:45:24"). Callers start the text with an area
// tag such as "[A2S]" or "[userdata]". Safe from any thread.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace quivlet {

void log_line(std::string_view text);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  log_line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quivlet
