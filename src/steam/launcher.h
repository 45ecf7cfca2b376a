// Starting things outside the program: opening "steam://" addresses with the desktop's
// URL handler and starting the game or another program directly.
//
// The core talks to a Launcher; SystemLauncher is the real one. Programs are started with
// an argument vector (never through a shell command line), in a session of their own, with
// standard input from /dev/null, and are not waited for: the call returns once the program
// has started (or failed to start).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet {

struct LaunchRequest {
  std::string program;            // path of the executable or script
  std::vector<std::string> args;  // arguments after the program's name
  std::string workingDir;         // empty: the program's own working folder is ours
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Hands the address to the desktop's URL handler. Failures are logged, never returned.
  virtual void openUrl(const std::string& target) = 0;
  // Starts a program without waiting for it. Error: why it could not start.
  virtual Result<> start(const LaunchRequest& request) = 0;
  // Whether the Steam client runs (a process list that cannot be read counts as running).
  virtual bool steamRunning() = 0;
};

// fork/exec, /proc. The URL handler is `xdg-open`, else the `steam` command, found on PATH.
// A script without a "#!" line is run by /bin/sh, the way a shell would run it.
class SystemLauncher : public Launcher {
 public:
  void openUrl(const std::string& target) override;
  Result<> start(const LaunchRequest& request) override;
  bool steamRunning() override;
};

// Argument text split at runs of white space; quotes are not interpreted, so "a b" gives
// the two arguments `"a` and `b"`.
std::vector<std::string> splitLaunchArgs(std::string_view text);

// The first executable file of that name in the PATH folders (or the default
// /usr/local/bin:/usr/bin:/bin); empty when none.
std::string findInPath(std::string_view name, const char* pathVar);

}  // namespace quivlet
