// The download task record, its JSON form and the small text helpers the task list uses.
//
// Task JSON (bridge results and each element of "download-tasks.json"), keys in this order:
//   "id"               text, decimal sequence number ("1", "2", ...)
//   "url"              text
//   "filename"         text: the caller's name, "加载中" until the server offers one, then
//                      the final file's base name
//   "status"           "running" | "paused" | "pending" | "complete" | "failed" | "canceled"
//   "progress"         number, percent 0..100
//   "total_size"       integer, bytes; 0 when no length was declared (-1: HEAD declared none)
//   "downloaded_size"  integer, bytes in the partial or final file
//   "speed"            text, always present: "1.5 MB/s", "重试 3/19" or ""
//   "error"            text, left out when empty
//   "created_at"       integer, Unix seconds
//   "completed_at"     integer, Unix seconds, left out when 0
//   "dest_path"        text, left out when empty; the partial data is dest_path + ".tmp"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json_out.h"

namespace quivlet::download {

using Status = std::string;
inline constexpr std::string_view kRunning = "running";
inline constexpr std::string_view kPaused = "paused";
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kComplete = "complete";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kCanceled = "canceled";

// Name shown until the server's answer names the file.
inline constexpr std::string_view kLoadingName = "加载中";

struct Task {
  std::string ID;
  std::string URL;
  std::string Filename;
  download::Status Status;
  double Progress = 0;
  int64_t TotalSize = 0;
  int64_t DownloadedSize = 0;
  std::string Speed;
  std::string Error;
  int64_t CreatedAt = 0;
  int64_t CompletedAt = 0;
  std::string DestPath;

  bool operator==(const Task&) const = default;
};

void to_json(nlohmann::json& j, const Task& t);
void to_json(nlohmann::ordered_json& j, const Task& t);
// The bridge's form: the bytes of the nlohmann::json dump (keys in byte order).
void write_json(util::JsonOut& out, const Task& t);
// Missing keys keep their zero values; a value of the wrong type throws (json::exception).
void from_json(const nlohmann::json& j, Task& t);

// Listing order: running 0, paused 1, pending 2, the finished states 3; unknown values last.
int statusRank(std::string_view status);
bool isFinished(std::string_view status);  // complete, failed or canceled

// Stable sort by status rank, then CreatedAt, then the id's integer value.
void sortTasks(std::vector<Task>& tasks);

// "1023 B", "1.0 KB", "1.5 MB", ... up to "EB".
std::string formatBytes(int64_t n);

}  // namespace quivlet::download
