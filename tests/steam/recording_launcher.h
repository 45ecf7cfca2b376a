// A Launcher for tests: records what would have been opened or started, starts nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "steam/launcher.h"

namespace quivlet::testing_support {

class RecordingLauncher : public steam::Launcher {
 public:
  Result<> openUrl(const std::string& target) override {
    std::lock_guard lock(mu);
    urls.push_back(target);
    return openResult;
  }
  Result<> start(const steam::LaunchRequest& request) override {
    std::lock_guard lock(mu);
    started.push_back(request);
    return startResult;
  }
  bool steamRunning() override { return running; }

  std::mutex mu;
  std::vector<std::string> urls;
  std::vector<steam::LaunchRequest> started;
  Result<> startResult;
  Result<> openResult;
  bool running = false;
};

}  // namespace quivlet::testing_support
