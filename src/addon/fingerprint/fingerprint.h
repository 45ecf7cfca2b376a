// Workshop install fingerprints: which files of the add-on folder are which workshop item.
// A fingerprint is the SHA-256 of a file's whole content (64 lower-case hex digits) and its
// size. Matching compares sizes first and hashes only the files whose size equals some
// record's, each once, streamed.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::fingerprint {

struct FileFingerprint {
  std::string Hash;  // "hash"
  int64_t Size = 0;  // "size"
};
void to_json(nlohmann::json& j, const FileFingerprint& f);
void from_json(const nlohmann::json& j, FileFingerprint& f);

struct WorkshopRecord {
  std::string ItemID;       // "item_id"
  std::string ContentHash;  // "content_hash", hexadecimal, any case
  int64_t SizeBytes = 0;    // "size_bytes"
};
void to_json(nlohmann::json& j, const WorkshopRecord& r);
void from_json(const nlohmann::json& j, WorkshopRecord& r);

// Errors: "文件路径为空", "无法读取文件：%w", "无法读取文件信息：%w", "不是文件：%s",
// "计算哈希失败：%w".
Result<FileFingerprint> hashFile(std::string_view path);

// File name in the add-on folder → item id. Pictures are never hashed; unreadable files are
// skipped. The map is always returned; the error is set only for an unreadable add-on
// folder ("无法读取 addons 目录：%w").
struct WorkshopMatch {
  std::map<std::string, std::string> files;
  Result<> status;
};
WorkshopMatch matchWorkshopInstalls(std::string_view gamePath,
                                    const std::vector<WorkshopRecord>& records);

}  // namespace quivlet::fingerprint
