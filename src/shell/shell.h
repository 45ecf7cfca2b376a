// What the core asks of the desktop shell (the GTK window in a desktop session; absent
// in headless mode). Implementations live in shell/gtk; the core never includes GTK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/error.h"

namespace quivlet {

// A dialog filter: display name and a semicolon-separated pattern list ("*.ttf;*.otf").
struct FileFilter {
  std::string name;
  std::string patterns;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Dialogs owned by the main window. Cancel gives an empty result, not an error.
  virtual Result<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::vector<std::string>> open_files(const std::string& title,
                                                      const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::string> open_directory(const std::string& title) = 0;

  virtual void show_window() = 0;
  virtual void hide_window() = 0;
  virtual void minimise_window() = 0;
  // Restores from minimised or hidden state and brings the window to the front.
  virtual void present_window() = 0;
  // Ends the main loop; the shutdown hook runs after it.
  virtual void quit() = 0;
  // Runs fn on the UI thread and waits for it.
  virtual void invoke_sync(const std::function<void()>& fn) = 0;
};

}  // namespace quivlet
