// Task list, scheduling (slots, retries, signals) and the small setters.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "download/internal.h"
#include "download/names.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/settings.h"

namespace quivlet::download {

namespace {
// Whole seconds since the epoch, used for the CreatedAt and CompletedAt stamps.
int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

// Produces text such as "stat /x: No such file or directory". The caller has to pass errno before
// any other call that might change it.
std::string systemError(std::string_view what, const std::string& path, int err) {
  return fmt::format("{} {}: {}", what, path, std::strerror(err));
}

// The members are initialised in declaration order, and each of them reads opts_ after it has
// taken the moved options. In the body, the default save folder is set first and loadConfig may
// replace it with the stored folder. loadTasks then fills tasks_ and taskSeq_. resumePending runs
// last because the jobs it creates copy both saveDir_ and the loaded tasks.
Manager::Manager(Options options)
    : opts_(std::move(options)),
      transport_(opts_.transport ? opts_.transport : net::default_transport()),
      referer_(opts_.referer.empty() ? util::service_url() + "/" : opts_.referer),
      dataDir_(opts_.dataDir.empty() ? util::home_data_dir() : opts_.dataDir) {
  saveDir_ = (opts_.defaultSaveDir.empty() ? util::default_download_dir() : opts_.defaultSaveDir).string();
  loadConfig();
  loadTasks();
  resumePending();
}

// Setting stopping_ makes every later interrupt check return kStop, which records no status, so
// tasks keep their states for the next start. The runs are swapped out under runsMu_ and joined
// after that lock is released, because spawn takes runsMu_ and a run could still call it.
Manager::~Manager() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
    for (auto& [id, sig] : signals_) sig->abort->store(true);
  }
  cv_.notify_all();
  std::vector<Run> runs;
  {
    std::lock_guard rl(runsMu_);
    runs.swap(runs_);
  }
  for (auto& r : runs) r.thread.join();
}

std::unique_ptr<Manager> NewManager(Options options) {
  return std::make_unique<Manager>(std::move(options));
}

std::filesystem::path Manager::configPath() const { return dataDir_ / "download-dir.json"; }
std::filesystem::path Manager::tasksPath() const { return dataDir_ / "download-tasks.json"; }

// ---- operations ----

Task Manager::AddTask(const std::string& url, const std::string& filename) {
  // Only the last path element of the caller's name is kept. For example, "x/y/c.zip" gives
  // "c.zip". An empty or unusable result falls back to the kLoadingName placeholder.
  std::string name = filename.empty() ? std::string() : lastPathElement(filename);
  if (!usableFileName(name)) name = std::string(kLoadingName);
  Job job;
  Task task;
  {
    std::lock_guard lk(mu_);
    // IDs are decimal strings of an increasing counter. loadTasks has already raised the counter
    // past every numeric ID in the task file, so a new ID does not reuse a stored one.
    ++taskSeq_;
    task.ID = std::to_string(taskSeq_);
    task.URL = url;
    task.Filename = name;
    task.Status = std::string(kPending);
    task.CreatedAt = unixNow();
    tasks_[task.ID] = task;
    auto sig = std::make_shared<Signals>();
    signals_[task.ID] = sig;
    // The job copies saveDir_ at this moment, so a later SetSaveDir affects only tasks added after
    // it.
    job = Job{task.ID, url, saveDir_, name, sig};
  }
  // The task file is written with mu_ released, because persistTasks takes persistMu_ and then
  // mu_. The returned copy shows the task as it was added, and the run may change it straight
  // away.
  persistTasks();
  spawn(std::move(job));
  return task;
}

std::vector<Task> Manager::GetTasks() {
  std::vector<Task> out;
  {
    std::lock_guard lk(mu_);
    out.reserve(tasks_.size());
    for (const auto& [id, t] : tasks_) out.push_back(t);
  }
  sortTasks(out);
  return out;
}

// Unknown IDs are ignored. Raising abort ends a transfer in progress, and the run records
// "canceled" when it takes the cancel flag.
void Manager::CancelTask(const std::string& id) {
  {
    std::lock_guard lk(mu_);
    auto it = signals_.find(id);
    if (it == signals_.end()) return;
    it->second->cancel = true;
    it->second->abort->store(true);
  }
  cv_.notify_all();
}

void Manager::PauseTask(const std::string& id) {
  {
    std::lock_guard lk(mu_);
    auto t = tasks_.find(id);
    auto s = signals_.find(id);
    if (t == tasks_.end() || s == signals_.end()) return;
    // A task in a retry wait shows "running", so it can be paused as well. The abort flag ends an
    // active transfer; the partial file is kept.
    if (t->second.Status != kRunning && t->second.Status != kPending) return;
    s->second->pause = true;
    s->second->resume = false;
    s->second->abort->store(true);
  }
  cv_.notify_all();
}

void Manager::ResumeTask(const std::string& id) {
  {
    std::lock_guard lk(mu_);
    auto t = tasks_.find(id);
    auto s = signals_.find(id);
    if (t == tasks_.end() || s == signals_.end()) return;
    // Resume is also accepted while a pause flag has not yet been taken. The run then takes the
    // pause, sees resume already set in waitWhilePaused, and continues without waiting.
    if (t->second.Status != kPaused && !s->second->pause) return;
    s->second->resume = true;
  }
  cv_.notify_all();
}

void Manager::ClearCompleted() {
  {
    std::lock_guard lk(mu_);
    // Signals of removed tasks go as well. A run still waiting for one of them finds its task gone
    // and stops.
    std::erase_if(tasks_, [&](const auto& kv) {
      if (!isFinished(kv.second.Status)) return false;
      signals_.erase(kv.first);
      return true;
    });
  }
  persistTasks();
}

void Manager::CancelPending() {
  {
    std::lock_guard lk(mu_);
    // Erasing the task makes the waiting run see kStop ahead of its cancel flag, so the task
    // disappears instead of showing "canceled".
    std::erase_if(tasks_, [&](const auto& kv) {
      if (kv.second.Status != kPending) return false;
      if (auto s = signals_.find(kv.first); s != signals_.end()) {
        s->second->cancel = true;
        s->second->abort->store(true);
        signals_.erase(s);
      }
      return true;
    });
  }
  cv_.notify_all();
  persistTasks();
}

// Only an existing directory is accepted. saveConfig is called after mu_ is released because it
// reads the folder through GetSaveDir, which locks mu_ again.
Result<> Manager::SetSaveDir(const std::string& path) {
  {
    std::lock_guard lk(mu_);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
      return fail("目录不存在或无法访问: " + systemError("stat", path, errno));
    if (!S_ISDIR(st.st_mode)) return fail("路径不是目录");
    saveDir_ = path;
  }
  saveConfig();
  return {};
}

std::string Manager::GetSaveDir() {
  std::lock_guard lk(mu_);
  return saveDir_;
}

void Manager::PersistTasks() { persistTasks(); }

// ---- runs ----

void Manager::spawn(Job job) {
  // Before adding a run, threads whose done flag is set are joined and removed. Such a thread has
  // already left runTask, so joining it returns almost at once and runs_ does not keep growing.
  std::lock_guard rl(runsMu_);
  std::erase_if(runs_, [](Run& r) {
    if (!r.done->load()) return false;
    r.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  runs_.push_back(Run{done, std::thread([this, job = std::move(job), done] {
                        runTask(job);
                        done->store(true);
                      })});
}

// Each loaded task gets fresh signals and a job. Its stored name is passed through the same
// last-element and usability rules that AddTask applies.
void Manager::resumePending() {
  std::vector<Job> jobs;
  {
    std::lock_guard lk(mu_);
    for (auto& [id, t] : tasks_) {
      auto sig = std::make_shared<Signals>();
      signals_[id] = sig;
      std::string name = lastPathElement(t.Filename);
      if (!usableFileName(name)) name = std::string(kLoadingName);
      jobs.push_back(Job{id, t.URL, saveDir_, name, sig});
    }
  }
  for (auto& j : jobs) spawn(std::move(j));
}

void Manager::runTask(const Job& job) {
  // First attempt, then up to kRetries retries. A pause ends an attempt without counting
  // it: once resumed, the same attempt number waits for a slot again.
  AttemptError last;
  // The loop makes at most kRetries + 1 attempts, which is 20.
  for (int n = 1; n <= kRetries + 1; ++n) {
    if (n > 1 && !waitRetryInterval(job, n)) return;
    // First attempts draw from sem_ and retries from retrySem_. The slot is returned after every
    // attempt, whatever its outcome, including a pause, so waiting never holds a slot.
    int& gate = n == 1 ? sem_ : retrySem_;
    AttemptResult r;
    while (true) {
      if (!acquire(job, gate)) return;
      r = downloadAttempt(job);
      {
        std::lock_guard lk(mu_);
        ++gate;
      }
      cv_.notify_all();
      if (r && *r == Outcome::kPaused) {
        std::unique_lock lk(mu_);
        if (!waitWhilePaused(lk, job)) return;
        auto t = tasks_.find(job.id);
        if (t == tasks_.end()) return;
        // Back in line for a slot; a retry was already running.
        updateStatusLocked(job.id, n == 1 ? kPending : kRunning, {});
        lk.unlock();
        persistTasks();
        continue;
      }
      break;
    }
    if (r) return;  // complete, cancelled or stopped: the attempt recorded it
    // An error that is not retryable fails the task at once with its own message.
    if (!r.error().retryable) {
      updateStatus(job.id, kFailed, r.error().message);
      return;
    }
    last = r.error();
    util::logf("[download] task {} attempt {} failed, will retry: {}", job.id, n, last.message);
  }
  // Reached only when all 20 attempts ended in retryable errors. The message reports 19 retries
  // and the last error.
  updateStatus(job.id, kFailed, fmt::format("已重试 {} 次仍失败: {}", kRetries, last.message));
}

Manager::Interrupt Manager::takeInterruptLocked(const Job& job) {
  // The checks are in priority order: stop, then cancel, then pause. A task removed from tasks_
  // counts as stop. Taking a flag clears it, so each signal is acted on once.
  if (stopping_ || !tasks_.contains(job.id)) return Interrupt::kStop;
  if (job.sig->cancel) {
    job.sig->cancel = false;
    return Interrupt::kCancel;
  }
  if (job.sig->pause) {
    job.sig->pause = false;
    return Interrupt::kPause;
  }
  return Interrupt::kNone;
}

// Waits in "paused" for resume (true), cancel or stop (false; a cancel is recorded).
bool Manager::waitWhilePaused(std::unique_lock<std::mutex>& lk, const Job& job) {
  while (true) {
    if (stopping_ || !tasks_.contains(job.id)) return false;
    if (job.sig->cancel) {
      job.sig->cancel = false;
      updateStatusLocked(job.id, kCanceled, {});
      // The task file is written with mu_ released to keep the persistMu_-before-mu_ order. The
      // lock is taken back because the caller still owns lk.
      lk.unlock();
      persistTasks();
      lk.lock();
      return false;
    }
    if (job.sig->resume) {
      job.sig->resume = false;
      // Pause is cleared too, so a pause flag set before the resume cannot pause the run again
      // straight away.
      job.sig->pause = false;
      return true;
    }
    // Wakes on notifications from the signalling methods, the destructor and slot releases. Every
    // condition is checked again after each wake-up.
    cv_.wait(lk);
  }
}

bool Manager::acquire(const Job& job, int& gate) {
  std::unique_lock lk(mu_);
  while (true) {
    switch (takeInterruptLocked(job)) {
      case Interrupt::kStop:
        return false;
      case Interrupt::kCancel:
        updateStatusLocked(job.id, kCanceled, {});
        lk.unlock();
        persistTasks();
        return false;
      case Interrupt::kPause: {
        // The status before the pause ("pending" or "running") is saved and restored after resume.
        // The task then shows its place in line again.
        std::string before = tasks_[job.id].Status;
        updateStatusLocked(job.id, kPaused, {});
        lk.unlock();
        persistTasks();
        lk.lock();
        if (!waitWhilePaused(lk, job)) return false;
        updateStatusLocked(job.id, before, {});
        lk.unlock();
        persistTasks();
        lk.lock();
        continue;
      }
      case Interrupt::kNone:
        break;
    }
    // A free slot is taken only after interrupts have been handled, so a pending cancel or pause
    // wins over starting the attempt. On success, the slot is held and "running" is already
    // persisted.
    if (gate > 0) {
      --gate;
      updateStatusLocked(job.id, kRunning, {});
      lk.unlock();
      persistTasks();
      return true;
    }
    cv_.wait(lk);
  }
}

bool Manager::waitRetryInterval(const Job& job, int n) {
  // For attempt n, the speed field shows the retry count n-1 of kRetries. For example, attempt 2
  // shows 1/19.
  updateSpeed(job.id, fmt::format("重试 {}/{}", n - 1, kRetries));
  // The deadline is fixed on entry, so time spent paused counts toward the interval.
  const auto deadline = std::chrono::steady_clock::now() + opts_.retryInterval;
  std::unique_lock lk(mu_);
  while (true) {
    switch (takeInterruptLocked(job)) {
      case Interrupt::kStop:
        return false;
      case Interrupt::kCancel:
        updateStatusLocked(job.id, kCanceled, {});
        lk.unlock();
        persistTasks();
        return false;
      case Interrupt::kPause:
        updateStatusLocked(job.id, kPaused, {});
        lk.unlock();
        persistTasks();
        lk.lock();
        if (!waitWhilePaused(lk, job)) return false;
        updateStatusLocked(job.id, kRunning, {});
        lk.unlock();
        persistTasks();
        lk.lock();
        continue;  // the timer kept running while paused
      case Interrupt::kNone:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return true;
    cv_.wait_until(lk, deadline);
  }
}

Manager::Interrupt Manager::beginRequest(const Job& job) {
  std::lock_guard lk(mu_);
  Interrupt in = takeInterruptLocked(job);
  // Abort is cleared under mu_ and only when no signal is pending. The signalling methods set
  // their flag and abort together under the same mutex, so an abort meant for this request is
  // never lost.
  if (in == Interrupt::kNone) job.sig->abort->store(false);
  return in;
}

// ---- setters ----

void Manager::updateStatusLocked(const std::string& id, std::string_view status,
                                 const std::string& message) {
  // The caller holds mu_. Unknown IDs are ignored.
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return;
  Task& t = it->second;
  t.Status = std::string(status);
  if (isFinished(status)) {
    t.CompletedAt = unixNow();
    t.Speed.clear();
  }
  // An empty message keeps the previous error text, so pausing or resuming does not erase it.
  if (!message.empty()) t.Error = message;
}

void Manager::updateStatus(const std::string& id, std::string_view status, const std::string& message) {
  {
    std::lock_guard lk(mu_);
    updateStatusLocked(id, status, message);
  }
  persistTasks();
}

// The progress setters only change memory. The values reach disk with the next persistTasks call.
void Manager::updateProgress(const std::string& id, int64_t downloaded) {
  std::lock_guard lk(mu_);
  if (auto it = tasks_.find(id); it != tasks_.end()) it->second.DownloadedSize = downloaded;
}

void Manager::updateSpeed(const std::string& id, const std::string& speed) {
  std::lock_guard lk(mu_);
  if (auto it = tasks_.find(id); it != tasks_.end()) it->second.Speed = speed;
}

void Manager::setTotalSize(const std::string& id, int64_t total) {
  std::lock_guard lk(mu_);
  if (auto it = tasks_.find(id); it != tasks_.end()) it->second.TotalSize = total;
}

void Manager::setProgress(const std::string& id, double progress) {
  std::lock_guard lk(mu_);
  if (auto it = tasks_.find(id); it != tasks_.end()) it->second.Progress = progress;
}

// Records how many bytes are in the partial file, clears the speed display, and writes the task
// file.
void Manager::saveResumePoint(const std::string& id, int64_t count) {
  {
    std::lock_guard lk(mu_);
    if (auto it = tasks_.find(id); it != tasks_.end()) {
      it->second.DownloadedSize = count;
      it->second.Speed.clear();
    }
  }
  persistTasks();
}

void Manager::completeTask(const std::string& id, const std::string& dest) {
  {
    std::lock_guard lk(mu_);
    if (auto it = tasks_.find(id); it != tasks_.end()) {
      Task& t = it->second;
      // The stored name is taken from the final destination, which may carry a "(n)" suffix added
      // by uniquePath.
      t.Filename = std::filesystem::path(dest).filename().string();
      t.DestPath = dest;
      t.Progress = 100;
      t.Speed.clear();
      t.Error.clear();
      t.Status = std::string(kComplete);
      t.CompletedAt = unixNow();
    }
  }
  persistTasks();
}

Result<std::string> Manager::uniquePath(const std::string& id, const std::string& path) {
  std::string own;
  if (auto it = tasks_.find(id); it != tasks_.end() && !it->second.DestPath.empty())
    own = cleanPath(it->second.DestPath);
  auto exists = [](const std::string& p) -> Result<bool> {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return fail(systemError("lstat", p, errno));
  };
  constexpr int kMaxCandidates = 100000;
  for (int n = 0; n < kMaxCandidates; ++n) {
    std::string cand = numberedPath(path, n);
    std::string clean = cleanPath(cand);
    bool taken = false;
    for (const auto& [otherId, t] : tasks_) {
      if (otherId != id && !t.DestPath.empty() && equalFold(cleanPath(t.DestPath), clean)) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    auto there = exists(cand);
    if (!there) return std::unexpected(there.error());
    if (*there) continue;
    // The task's own destination is accepted before the .tmp check, because that .tmp is this
    // task's own partial file.
    if (!own.empty() && equalFold(own, clean)) return cand;
    auto partial = exists(cand + ".tmp");
    if (!partial) return std::unexpected(partial.error());
    if (*partial) continue;
    return cand;
  }
  return fail(fmt::format("{}: no free name after {} tries", path, kMaxCandidates));
}

}  // namespace quivlet::download
