/*
 * Reads and saves the game's autoexec.cfg in the content folder's cfg directory. Before an
 * overwrite it keeps a uniquely named copy of any non-empty previous file. The backup is written
 * exclusively, with nanosecond-stamped names that are retried upward until one is free, and only
 * then is the new text written atomically.
 */
#include "gamefiles/cfg/cfgfile.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "util/files.h"
#include "util/log.h"

namespace quivlet::cfgfile {

namespace fs = std::filesystem;

namespace {

fs::path cfgPath(const std::string& contentDir) {
  return fs::path(contentDir) / "cfg" / "autoexec.cfg";
}

// Writes bytes to a new file; a taken name fails with ErrorKind::kExists.
Result<> writeExclusive(const fs::path& target, std::string_view bytes) {
  // Exclusive creation fails on an existing name, and without make_parents the folder must already
  // exist.
  util::WriteOptions o;
  o.exclusive = true;
  o.make_parents = false;
  return util::write_file_atomic(target, bytes, o);
}

}  // namespace

Result<> copyFile(const fs::path& source, const fs::path& target) {
  auto bytes = util::read_file(source);
  if (!bytes) return std::unexpected(bytes.error());
  return writeExclusive(target, *bytes);
}

Result<std::string> ReadLocalCfg(const std::string& contentDir) {
  // No content folder is configured, so this is treated as "no file", not as an error.
  if (contentDir.empty()) return std::string();
  fs::path file = cfgPath(contentDir);
  std::error_code ec;
  auto st = fs::status(file, ec);
  // Other status errors are not reported here; read_file reports them.
  if (st.type() == fs::file_type::not_found) return std::string();
  if (fs::is_directory(st)) return fail(file.string() + ": " + std::strerror(EISDIR));
  auto bytes = util::read_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(*bytes);
}

Result<std::string> SaveCfgFile(const std::string& text, const std::string& contentDir,
                                std::chrono::system_clock::time_point now) {
  if (contentDir.empty()) return fail("未配置游戏路径，无法保存");
  fs::path dir = fs::path(contentDir) / "cfg";
  if (auto r = util::make_dirs(dir); !r) return fail_wrap("创建 cfg 目录失败: ", r.error());
  fs::path file = dir / "autoexec.cfg";

  bool backedUp = false;
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  // A missing file, an unreadable size or an empty file skips the backup.
  if (!ec && size > 0) {
    auto previous = util::read_file(file);
    if (!previous) return fail_wrap("备份原文件失败: ", previous.error());
    int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // Only "already exists" moves on to the next nanosecond. Any other failure stops the save
    // before autoexec.cfg is touched.
    for (;; ++ns) {
      fs::path backup = dir / fmt::format("autoexec.cfg.backup.{}", ns);
      auto w = writeExclusive(backup, *previous);
      if (w) {
        backedUp = true;
        break;
      }
      if (!w.error().is(ErrorKind::kExists)) return fail_wrap("备份原文件失败: ", w.error());
    }
  }
  if (auto w = util::write_file_atomic(file, text); !w) return fail_wrap("写入 cfg 失败: ", w.error());
  util::logf("[cfg] saved {} ({} bytes{})", file.string(), text.size(), backedUp ? ", backup kept" : "");
  return std::string(backedUp ? "保存成功，已同步备份原文件为 autoexec.cfg.backup" : "保存成功");
}

}  // namespace quivlet::cfgfile
