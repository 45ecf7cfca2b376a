// The download manager: fetches files over HTTP(S) into the save folder as background
// tasks, resumes partial files with range requests, retries broken transfers, keeps its
// task list on disk so unfinished downloads continue after a restart, and gives every
// finished file a name that collides with nothing.
//
// Files in the home data folder (~/.quivlet), written with mode 0644:
//   download-dir.json    {"SaveDir":"<folder>"}, compact
//   download-tasks.json  compact JSON array of Task records (task.h), in no particular
//                        order; written to download-tasks.json.tmp, then renamed over it
//
// A download writes to <final path>.tmp and renames it to the final path once complete,
// never over an existing file.
//
// Scheduling: one thread per task run. A first attempt needs one of 5 slots, a retry one
// of 5 other slots; waiting for a slot or for the retry interval holds none. A transfer
// that breaks off in the body, or receives nothing for the stall limit (60 s), is retried
// after 12 s from the partial file, up to 19 times.
//
// Pausing: PauseTask ends the transfer (the partial file and its size are kept) or the
// wait of the task, and the task shows "paused" without holding a slot; ResumeTask puts
// it back in line ("pending" until a slot is free, or "running" in the middle of a retry
// wait, whose timer keeps running while paused). Both act only on tasks in a state they
// apply to: pause on pending or running tasks, resume on paused ones.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "download/task.h"
#include "net/http.h"
#include "util/error.h"

namespace quivlet::download {

inline constexpr int kSlots = 5;        // first attempts at once
inline constexpr int kRetrySlots = 5;   // retry attempts at once
inline constexpr int kRetries = 19;     // attempts 2..20
inline constexpr size_t kBufferSize = 32768;

struct Options {
  std::filesystem::path dataDir;         // empty: the home data folder
  std::filesystem::path defaultSaveDir;  // empty: the XDG download folder + "Quivlet"
  std::shared_ptr<net::HttpTransport> transport;  // null: the shared libcurl transport
  std::string referer;                   // empty: the service base URL + "/"
  std::chrono::milliseconds retryInterval{12000};
  std::chrono::milliseconds stallTimeout{60000};
};

class Manager {
 public:
  // NewManager: reads the save folder and the task list and resumes unfinished tasks.
  explicit Manager(Options options = {});
  // Stops every run without changing task states (transfers keep their partial files),
  // so the next start continues them.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  Task AddTask(const std::string& url, const std::string& filename);
  std::vector<Task> GetTasks();  // sorted copies
  void CancelTask(const std::string& id);
  void PauseTask(const std::string& id);
  void ResumeTask(const std::string& id);
  void ClearCompleted();
  void CancelPending();
  Result<> SetSaveDir(const std::string& path);
  std::string GetSaveDir();
  void PersistTasks();

  std::filesystem::path configPath() const;  // download-dir.json
  std::filesystem::path tasksPath() const;   // download-tasks.json

 private:
  struct Signals;
  struct Job;
  struct Transfer;
  enum class Interrupt { kNone, kCancel, kPause, kStop };
  enum class Outcome { kDone, kCanceled, kPaused, kStopped };
  struct AttemptError {
    std::string message;
    bool retryable = false;
  };
  using AttemptResult = std::expected<Outcome, AttemptError>;

  void loadConfig();
  void saveConfig();
  void loadTasks();
  void resumePending();
  void persistTasks();
  void spawn(Job job);

  void runTask(const Job& job);
  bool acquire(const Job& job, int& gate);
  bool waitRetryInterval(const Job& job, int n);
  bool waitWhilePaused(std::unique_lock<std::mutex>& lk, const Job& job);
  AttemptResult downloadAttempt(const Job& job);
  AttemptResult finishInterrupted(const Job& job, Interrupt why, Transfer* tr);
  struct Probe {
    int64_t length = 0;
    bool ranges = false;
  };
  Probe probeRange(const Job& job);
  Interrupt beginRequest(const Job& job);
  Interrupt takeInterruptLocked(const Job& job);
  Result<std::string> finalRename(const Job& job, const std::string& part, std::string dest);

  // Setters: each changes one task if it still exists. Only the status setters write the
  // task file.
  void updateStatus(const std::string& id, std::string_view status, const std::string& message = {});
  void updateStatusLocked(const std::string& id, std::string_view status, const std::string& message);
  void updateProgress(const std::string& id, int64_t downloaded);
  void updateSpeed(const std::string& id, const std::string& speed);
  void setTotalSize(const std::string& id, int64_t total);
  void setProgress(const std::string& id, double progress);
  void saveResumePoint(const std::string& id, int64_t count);
  void completeTask(const std::string& id, const std::string& dest);
  Result<std::string> uniquePath(const std::string& id, const std::string& path);  // mu_ held

  const Options opts_;
  std::shared_ptr<net::HttpTransport> transport_;
  std::string referer_;
  std::filesystem::path dataDir_;

  std::mutex mu_;  // guards everything below up to persistMu_
  std::condition_variable cv_;  // slots freed, signals sent, stopping
  std::unordered_map<std::string, Task> tasks_;
  std::unordered_map<std::string, std::shared_ptr<Signals>> signals_;
  std::string saveDir_;
  int64_t taskSeq_ = 0;
  int sem_ = kSlots;
  int retrySem_ = kRetrySlots;
  bool stopping_ = false;

  std::mutex persistMu_;  // serialises writes of the task file; taken before mu_, never inside it
  std::mutex configMu_;   // serialises writes of download-dir.json

  std::mutex runsMu_;
  struct Run {
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  std::vector<Run> runs_;
};

std::unique_ptr<Manager> NewManager(Options options = {});

}  // namespace quivlet::download
