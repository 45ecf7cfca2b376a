// Errors are values: every fallible operation returns Result<T>.
// An Error carries the exact message text the interface shows; wrapping a cause
// puts the context in front of the cause's message ("连接错误: " + cause) and keeps its kind.
// Code that must tell failures apart branches on the kind, never on the message text.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quivlet {

// What went wrong, for callers that act on it; most errors are kUnspecified.
enum class ErrorKind {
  kUnspecified,
  kNotFound,      // the file or entry is not there
  kExists,        // an exclusive create found the name taken
  kBackupFailed,  // keeping the previous version failed, so nothing was replaced
  kReplaceFailed, // the new version was complete but could not take the old one's place
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kUnspecified;

  bool is(ErrorKind k) const { return kind == k; }
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message,
                                   ErrorKind kind = ErrorKind::kUnspecified) {
  return std::unexpected<Error>(Error{std::move(message), kind});
}

// fail_wrap("写回 addonlist.txt 失败：", cause) -> "写回 addonlist.txt 失败：<cause>", same kind
inline std::unexpected<Error> fail_wrap(std::string_view context, const Error& cause) {
  return std::unexpected<Error>(Error{std::string(context) + cause.message, cause.kind});
}

}  // namespace quivlet
