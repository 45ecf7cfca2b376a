// Shared pieces of the download tests: a scratch folder, a manager wired to it, waiting
// for a task state, file contents.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "download/manager.h"
#include "support/files.h"

namespace quivlet::download::testing {

namespace fs = std::filesystem;

// The same seed always gives the same bytes, so a body built here can be rebuilt and compared
// after a download; each byte is the low 8 bits of one Mersenne Twister draw.
inline std::string randomBytes(size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

using testing_support::slurp;
using testing_support::spit;

// Each Scratch owns a fresh folder under /tmp and removes it with everything in it when destroyed;
// data and save are only paths here and are not created.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/quivlet-dl-XXXXXX";
    root = mkdtemp(tmpl);
    data = root / "home" / ".quivlet";
    save = root / "Downloads" / "Quivlet";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The 30 ms retry default keeps retry tests short, while the 10 s stall timeout is long enough
  // that only tests which lower it ever see a stall.
  Options options(std::chrono::milliseconds retry = std::chrono::milliseconds(30)) const {
    Options o;
    o.dataDir = data;
    o.defaultSaveDir = save;
    o.referer = "https://service.test/";
    o.retryInterval = retry;
    o.stallTimeout = std::chrono::seconds(10);
    return o;
  }
  fs::path root, data, save;
};

// Returns a default Task, whose ID is empty, when nothing matches, so a caller can check that a
// task was removed by comparing its ID with "".
inline Task findTask(Manager& m, const std::string& id) {
  for (auto& t : m.GetTasks())
    if (t.ID == id) return t;
  return Task{};
}

// Polls until `pred` holds for the task (or the time is up); returns the last view.
inline Task waitTask(Manager& m, const std::string& id, const std::function<bool(const Task&)>& pred,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // The predicate is tested before the first sleep, so a state that already holds returns at once;
  // on time-out the last view is returned so the caller's assertion shows the real status.
  auto end = std::chrono::steady_clock::now() + limit;
  Task t = findTask(m, id);
  while (!pred(t) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t = findTask(m, id);
  }
  return t;
}

inline Task waitStatus(Manager& m, const std::string& id, std::string_view status,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return waitTask(m, id, [&](const Task& t) { return t.Status == status; }, limit);
}

// Unlike waitTask this reports only whether pred came true in time; pred is tried once more after
// each 5 ms sleep until the limit passes.
inline bool eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quivlet::download::testing
