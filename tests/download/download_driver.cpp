// A tiny program around the download manager, for the crash test: it optionally adds one
// download, then runs until every task has finished and prints "<id> <status> <error>"
// per task.   download_driver <data dir> <save dir> [url name]
#include <chrono>
#include <cstdio>
#include <thread>

#include "download/manager.h"

using namespace quivlet::download;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return 2;
  Options o;
  o.dataDir = argv[1];
  o.defaultSaveDir = argv[2];
  o.referer = "https://service.test/";
  o.retryInterval = std::chrono::milliseconds(50);
  Manager m(o);
  if (argc == 5) m.AddTask(argv[3], argv[4]);
  while (true) {
    auto tasks = m.GetTasks();
    bool done = !tasks.empty();
    for (const auto& t : tasks) done = done && isFinished(t.Status);
    if (done) {
      for (const auto& t : tasks) std::printf("%s %s %s\n", t.ID.c_str(), t.Status.c_str(), t.Error.c_str());
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
