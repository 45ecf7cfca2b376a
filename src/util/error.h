// Errors are values: every fallible operation returns Result<T>.
// An Error carries the exact message text the interface shows; wrapping a cause
// puts the context in front of the cause's message ("连接错误: " + cause).
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quivlet {

struct Error {
  std::string message;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// fail_wrap("写回 addonlist.txt 失败：", cause) -> "写回 addonlist.txt 失败：<cause>"
inline std::unexpected<Error> fail_wrap(std::string_view context, const Error& cause) {
  return std::unexpected<Error>(Error{std::string(context) + cause.message});
}

}  // namespace quivlet
