// Running a helper program to its end with its output captured: the merge tool and
// fontconfig's cache refresher. The program gets an argument vector (never a shell command
// line), standard input from /dev/null, and the program's environment plus a few settings.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "util/error.h"

namespace quivlet::fonts {

struct ProcessRequest {
  std::vector<std::string> argv;      // argv[0] is looked up on PATH when it has no '/'
  std::vector<std::string> extraEnv;  // "NAME=value", replacing a variable of that name
  std::chrono::milliseconds timeout{300'000};
  const std::atomic<bool>* cancel = nullptr;  // when it turns true the program is killed
};

struct ProcessOutcome {
  int exitCode = -1;     // the exit status; -1 when killed or ended by a signal
  bool timedOut = false;
  bool cancelled = false;
  std::string out, err;  // standard output and standard error, separately
};

// Starts the program and waits for it. Error: why it could not start.
Result<ProcessOutcome> runProcess(const ProcessRequest& request);

// One line about how the program ended when it did not exit with status 0
// ("exit status 2", "killed: timed out after 300 s", "killed: cancelled", "signal 11").
std::string describeEnd(const ProcessOutcome& o, std::chrono::milliseconds timeout);

}  // namespace quivlet::fonts
