// A shell whose file dialog answers with a scripted path and remembers what it was asked.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"

namespace quivlet::testing_support {

// Test double for the shell: only open_file is scripted and observed, the other dialogs return
// empty results and the window calls do nothing.
class ScriptedShell : public shell::Shell {
 public:
  // Keeps the title and filters of the latest call and counts calls, then returns answer, which a
  // test sets beforehand.
  Result<std::string> open_file(const std::string& t, const std::vector<shell::FileFilter>& f) override {
    title = t;
    filters = f;
    ++asked;
    return answer;
  }
  Result<std::vector<std::string>> open_files(const std::string&, const std::vector<shell::FileFilter>&) override {
    return std::vector<std::string>{};
  }
  Result<std::string> open_directory(const std::string&) override { return std::string(); }
  void show_window() override {}
  void hide_window() override {}
  void minimise_window() override {}
  void present_window() override {}
  void quit() override {}
  // Runs fn at once on the calling thread, so its effect is visible before invoke_sync returns.
  void invoke_sync(const std::function<void()>& fn) override { fn(); }

  std::string answer;
  std::string title;
  std::vector<shell::FileFilter> filters;
  int asked = 0;
};

}  // namespace quivlet::testing_support
