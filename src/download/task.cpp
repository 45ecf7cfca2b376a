/*
 * Converts download Task records to and from JSON and puts them in listing order. `encode` fills
 * either JSON type. With `ordered_json` the keys stay in the order they are set, and an empty
 * `Error` or `DestPath` or a zero `CompletedAt` is left out. `write_json` emits the same fields
 * for the bridge in ascending key order. `from_json` resets the task first, so absent or null keys
 * keep zero values. `sortTasks` ranks tasks by status, then creation time, then the numeric id,
 * and `formatBytes` renders sizes in 1024-based units.
 */
#include "download/task.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace quivlet::download {

namespace {

template <typename J>
void encode(J& j, const Task& t) {
  // Assigning a fresh object drops any keys `j` already held, so a reused `j` carries nothing
  // stale.
  j = J::object();
  j["id"] = t.ID;
  j["url"] = t.URL;
  j["filename"] = t.Filename;
  j["status"] = t.Status;
  j["progress"] = t.Progress;
  j["total_size"] = t.TotalSize;
  j["downloaded_size"] = t.DownloadedSize;
  j["speed"] = t.Speed;
  if (!t.Error.empty()) j["error"] = t.Error;
  j["created_at"] = t.CreatedAt;
  if (t.CompletedAt != 0) j["completed_at"] = t.CompletedAt;
  if (!t.DestPath.empty()) j["dest_path"] = t.DestPath;
}

// Copies `j[key]` into `out` only when the key exists and is not null; otherwise `out` keeps its
// current value. A value of the wrong type throws from `get_to`.
template <typename T>
void field(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

// Integer value of an id; ids that are not decimal integers sort after every number.
int64_t idValue(const std::string& id) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
  // Trailing characters, an empty id or overflow all give `INT64_MAX`, e.g. "12a" or "". Such ids
  // therefore tie with each other.
  if (ec != std::errc() || p != id.data() + id.size()) return INT64_MAX;
  return v;
}

}  // namespace

void to_json(nlohmann::json& j, const Task& t) { encode(j, t); }
void to_json(nlohmann::ordered_json& j, const Task& t) { encode(j, t); }

// Keys are written in ascending byte order to match the sorted dump of `nlohmann::json`, so a new
// field must be inserted at its sorted place.
void write_json(util::JsonOut& out, const Task& t) {
  out.begin_object();
  if (t.CompletedAt != 0) out.field("completed_at", t.CompletedAt);
  out.field("created_at", t.CreatedAt);
  if (!t.DestPath.empty()) out.field("dest_path", t.DestPath);
  out.field("downloaded_size", t.DownloadedSize);
  if (!t.Error.empty()) out.field("error", t.Error);
  out.field("filename", t.Filename);
  out.field("id", t.ID);
  out.field("progress", t.Progress);
  out.field("speed", t.Speed);
  out.field("status", t.Status);
  out.field("total_size", t.TotalSize);
  out.field("url", t.URL);
  out.end_object();
}

void from_json(const nlohmann::json& j, Task& t) {
  // Reset first so that fields missing from `j` do not keep values from a Task object being
  // reused.
  t = Task{};
  field(j, "id", t.ID);
  field(j, "url", t.URL);
  field(j, "filename", t.Filename);
  field(j, "status", t.Status);
  field(j, "progress", t.Progress);
  field(j, "total_size", t.TotalSize);
  field(j, "downloaded_size", t.DownloadedSize);
  field(j, "speed", t.Speed);
  field(j, "error", t.Error);
  field(j, "created_at", t.CreatedAt);
  field(j, "completed_at", t.CompletedAt);
  field(j, "dest_path", t.DestPath);
}

int statusRank(std::string_view s) {
  if (s == kRunning) return 0;
  if (s == kPaused) return 1;
  if (s == kPending) return 2;
  if (isFinished(s)) return 3;
  return 4;
}

bool isFinished(std::string_view s) { return s == kComplete || s == kFailed || s == kCanceled; }

void sortTasks(std::vector<Task>& tasks) {
  // `stable_sort` keeps the input order of tasks equal on all three keys, e.g. two non-numeric ids
  // with the same rank and time.
  std::stable_sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) {
    int ra = statusRank(a.Status), rb = statusRank(b.Status);
    if (ra != rb) return ra < rb;
    if (a.CreatedAt != b.CreatedAt) return a.CreatedAt < b.CreatedAt;
    // A numeric comparison puts "10" after "9"; a string comparison would put it before.
    return idValue(a.ID) < idValue(b.ID);
  });
}

std::string formatBytes(int64_t n) {
  constexpr int64_t kUnit = 1024;
  if (n < kUnit) return fmt::format("{} B", n);
  int64_t div = kUnit;
  int exp = 0;
  // The loop divides until the quotient is below 1024, raising `div` one unit each pass. With
  // `n`=1536 the loop never runs, giving `div` 1024, `exp` 0 and "1.5 KB". With `n`=5242880 it
  // runs once, giving `div` 1048576 and "5.0 MB". The `int64_t` range keeps `exp` at most 5, which
  // is 'E'.
  for (int64_t q = n / kUnit; q >= kUnit; q /= kUnit) {
    div *= kUnit;
    ++exp;
  }
  return fmt::format("{:.1f} {}B", static_cast<double>(n) / static_cast<double>(div), "KMGTPE"[exp]);
}

}  // namespace quivlet::download
