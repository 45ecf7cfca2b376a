// Records shared by the manager's source files.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "download/manager.h"

namespace quivlet::download {

// One-slot signal queues of a task, guarded by Manager::mu_. `abort` interrupts the
// request in flight; a sender of cancel or pause sets it (under mu_), and a run clears it
// (under mu_) before each request after finding no signal waiting.
struct Manager::Signals {
  bool cancel = false;
  bool pause = false;
  bool resume = false;
  net::CancelFlag abort = std::make_shared<std::atomic<bool>>(false);
};

// The arguments of one task run, copied out under the lock.
struct Manager::Job {
  std::string id;
  std::string url;
  std::string dir;       // save folder when the task was added or reloaded
  std::string filename;  // the name given, or "加载中"
  std::shared_ptr<Signals> sig;
};

std::string systemError(std::string_view what, const std::string& path, int err);

}  // namespace quivlet::download
