// The game's autoexec.cfg: <content folder>/cfg/autoexec.cfg, read as bytes and saved whole.
//
// Backups: before a save replaces a non-empty autoexec.cfg, its bytes are copied to
// "autoexec.cfg.backup.<ns>" in the same folder, <ns> being the save time as decimal Unix
// nanoseconds (seconds followed by a nine-digit part). Backups accumulate and are never
// deleted; a name that is already taken moves on to the next nanosecond, so every earlier
// version is kept. A save whose backup cannot be written changes nothing.
//
// The new text is written through "autoexec.cfg.tmp" and a rename (mode 0644).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "util/error.h"

namespace quivlet::cfgfile {

// The file's bytes; "" when contentDir is empty or the file does not exist.
Result<std::string> ReadLocalCfg(const std::string& contentDir);

// Errors: "未配置游戏路径，无法保存", "创建 cfg 目录失败: %w", "备份原文件失败: %w",
// "写入 cfg 失败: %w". Success: "保存成功，已同步备份原文件为 autoexec.cfg.backup" when a
// backup was made, else "保存成功".
Result<std::string> SaveCfgFile(
    const std::string& text, const std::string& contentDir,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Reads source whole and writes it to target (0644), created exclusively. Errors: the
// read's, the write's; "file exists" when target is taken.
Result<> copyFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quivlet::cfgfile
