// The shell of headless mode: no window and no dialogs; quitting wakes the main thread.
#pragma once

#include <condition_variable>
#include <mutex>

#include "shell/shell.h"

namespace quivlet::shell {

class HeadlessShell : public Shell {
 public:
  Result<std::string> open_file(const std::string&, const std::vector<FileFilter>&) override;
  Result<std::vector<std::string>> open_files(const std::string&, const std::vector<FileFilter>&) override;
  Result<std::string> open_directory(const std::string&) override;
  void show_window() override {}
  void hide_window() override {}
  void minimise_window() override {}
  void present_window() override {}
  void quit() override;
  void invoke_sync(const std::function<void()>& fn) override { fn(); }

  // Blocks until quit() or SIGINT/SIGTERM.
  void run();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
};

}  // namespace quivlet::shell
