// Starting things outside the program: opening "steam://" addresses with the desktop's
// URL handler and starting the game or another program directly.
//
// The core talks to a Launcher; SystemLauncher is the real one. Programs are started with
// an argument vector (never through a shell command line), in a session of their own, with
// standard input from /dev/null, and are not waited for: the call returns once the program
// has started (or failed to start). The URL handler alone is given a short while to answer,
// because it reports a failure to open the address through its exit code.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::steam {

struct LaunchRequest {
  std::string program;            // path of the executable or script
  std::vector<std::string> args;  // arguments after the program's name
  std::string workingDir;         // empty: the program's own working folder is ours
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Hands the address to the desktop's URL handler. Error: no handler, or the handler could
  // not be started or answered with a failure.
  virtual Result<> openUrl(const std::string& target) = 0;
  // Starts a program without waiting for it. Error: why it could not start.
  virtual Result<> start(const LaunchRequest& request) = 0;
  // Whether the Steam client runs (a process list that cannot be read counts as running).
  virtual bool steamRunning() = 0;
};

// fork/exec, /proc. The URL handler is `xdg-open`, else the `steam` command, found on PATH.
// A script without a "#!" line is run by /bin/sh, the way a shell would run it.
//
// The handler's exit code is awaited for at most `handlerWait`: a handler still running by
// then (the Steam client it started, a desktop that keeps the opener alive) counts as
// success, and its end is collected in the background, a failure then being logged.
class SystemLauncher : public Launcher {
 public:
  SystemLauncher() = default;
  // `searchPath`: the folders searched for the handler instead of $PATH.
  explicit SystemLauncher(std::optional<std::string> searchPath,
                          std::chrono::milliseconds handlerWait = kHandlerWait)
      : searchPath_(std::move(searchPath)), handlerWait_(handlerWait) {}

  static constexpr std::chrono::milliseconds kHandlerWait{4000};

  Result<> openUrl(const std::string& target) override;
  Result<> start(const LaunchRequest& request) override;
  bool steamRunning() override;

 private:
  std::optional<std::string> searchPath_;
  std::chrono::milliseconds handlerWait_ = kHandlerWait;
};

// Argument text split at runs of white space; quotes are not interpreted, so "a b" gives
// the two arguments `"a` and `b"`.
std::vector<std::string> splitLaunchArgs(std::string_view text);

// The first executable file of that name in the PATH folders (or the default
// /usr/local/bin:/usr/bin:/bin); empty when none.
std::string findInPath(std::string_view name, const char* pathVar);

}  // namespace quivlet::steam
