// The manager's two files: the save folder and the task list.
#include <sys/stat.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "download/internal.h"
#include "util/files.h"

namespace quivlet::download {

// A missing or unreadable file, bad JSON, a wrong type or an empty SaveDir all keep the default
// folder. This runs in the constructor before any thread exists.
void Manager::loadConfig() {
  auto text = util::read_file(configPath());
  if (!text) return;
  try {
    auto j = nlohmann::json::parse(*text);
    if (!j.is_object()) return;
    auto it = j.find("SaveDir");
    if (it == j.end() || !it->is_string()) return;
    std::string dir = it->get<std::string>();
    if (!dir.empty()) saveDir_ = dir;
  } catch (const nlohmann::json::exception&) {
  }
}

// configMu_ keeps two writers from interleaving. Write failures are ignored.
void Manager::saveConfig() {
  std::lock_guard cl(configMu_);
  nlohmann::json j;
  j["SaveDir"] = GetSaveDir();
  std::string text;
  try {
    text = j.dump();
  } catch (const nlohmann::json::exception&) {
    return;
  }
  (void)util::write_file_atomic(configPath(), text);
}

void Manager::persistTasks() {
  // The file lock is taken before the copy, so the last writer always writes the newest
  // state.
  std::lock_guard pl(persistMu_);
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  {
    std::lock_guard lk(mu_);
    for (const auto& [id, t] : tasks_) arr.push_back(t);
  }
  std::string text;
  try {
    text = arr.dump();
  } catch (const nlohmann::json::exception&) {
    return;
  }
  (void)util::write_file_atomic(tasksPath(), text);
}

// A parse error or a top-level value that is not an array discards the whole file, and tasks_
// stays empty.
void Manager::loadTasks() {
  auto text = util::read_file(tasksPath());
  if (!text) return;
  std::vector<Task> loaded;
  try {
    auto j = nlohmann::json::parse(*text);
    if (!j.is_array()) return;
    for (const auto& e : j) {
      if (e.is_null()) continue;
      loaded.push_back(e.get<Task>());
    }
  } catch (const nlohmann::json::exception&) {
    return;
  }
  for (Task& t : loaded) {
    // Complete and canceled tasks are dropped. Every other task, failed or paused included, is
    // loaded as "pending" and continued.
    if (t.ID.empty() || t.Status == kComplete || t.Status == kCanceled) continue;
    t.Status = std::string(kPending);
    t.Speed.clear();
    t.Error.clear();
    if (!t.DestPath.empty()) {
      struct stat st {};
      // The partial file's size becomes the resume point. Without a partial file, the task starts
      // over with no destination.
      if (::stat((t.DestPath + ".tmp").c_str(), &st) == 0) {
        t.DownloadedSize = st.st_size;
      } else {
        t.DestPath.clear();
        t.DownloadedSize = 0;
        t.Progress = 0;
      }
    }
    int64_t seq = 0;
    auto [p, ec] = std::from_chars(t.ID.data(), t.ID.data() + t.ID.size(), seq);
    // Only a fully numeric ID can raise the counter.
    if (ec == std::errc() && p == t.ID.data() + t.ID.size() && seq > taskSeq_) taskSeq_ = seq;
    tasks_[t.ID] = std::move(t);
  }
}

}  // namespace quivlet::download
