// The command line: tovanel-quivlet [--headless] [--port N] [--help] [--version]
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quivlet::app {

struct CommandLine {
  enum class Action { Run, Help, Version, Fail };
  Action action = Action::Run;
  bool headless = false;
  int port = 0;       // 0: a free port
  std::string error;  // Action::Fail: one line for standard error
};

CommandLine parse_command_line(const std::vector<std::string_view>& args);

// The text of --help: usage, options, every environment setting (from
// environment_settings()) and the folders the program uses, resolved from the current
// environment.
std::string help_text();
// "Tovanel Quivlet 2.0.3\n"
std::string version_text();

}  // namespace quivlet::app
