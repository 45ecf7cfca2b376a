// Showing folders and files in the desktop's file manager.
//
// The real opener asks the session's file manager over D-Bus
// (org.freedesktop.FileManager1 ShowFolders / ShowItems, fire and forget) when a session bus
// is reachable and the name is owned or can be activated; otherwise it starts `xdg-open`
// with the folder (for an item: the folder holding it) and does not wait for it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/error.h"

namespace quivlet::desktop {

class FileManagerOpener {
 public:
  virtual ~FileManagerOpener() = default;
  // Shows the folder. Error: why no file manager could be asked (the start failure).
  virtual Result<> showFolder(const std::string& path) = 0;
  // Shows the folder holding the file, with the file selected where the desktop can.
  virtual Result<> showItem(const std::string& path) = 0;
};

// D-Bus, else xdg-open.
std::shared_ptr<FileManagerOpener> system_file_manager();

// Records every call and answers with `result` (tests).
class RecordingFileManagerOpener final : public FileManagerOpener {
 public:
  struct Call {
    std::string kind;  // "folder" or "item"
    std::string path;
  };
  Result<> showFolder(const std::string& path) override;
  Result<> showItem(const std::string& path) override;
  std::vector<Call> calls() const;
  void failWith(std::string message);  // later calls fail with this text

 private:
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::string failure_;
};

// "file://" URI of an absolute path, percent-encoding every byte outside the unreserved
// set and "/" (what FileManager1 expects).
std::string file_uri(const std::string& absolute_path);

}  // namespace quivlet::desktop
