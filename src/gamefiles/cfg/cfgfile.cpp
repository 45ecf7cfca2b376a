#include "gamefiles/cfg/cfgfile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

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

// Writes bytes to a new file; EEXIST is reported as errno so callers can pick another name.
Result<> writeExclusive(const fs::path& target, std::string_view bytes, int& err) {
  err = 0;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    err = errno;
    return fail(fmt::format("open {}: {}", target.string(), std::strerror(err)));
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      err = errno;
      ::close(fd);
      std::error_code ec;
      fs::remove(target, ec);
      return fail(fmt::format("write {}: {}", target.string(), std::strerror(err)));
    }
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    err = errno;
    std::error_code ec;
    fs::remove(target, ec);
    return fail(fmt::format("write {}: {}", target.string(), std::strerror(err)));
  }
  return {};
}

}  // namespace

Result<> copyFile(const fs::path& source, const fs::path& target) {
  auto bytes = read_file(source);
  if (!bytes) return std::unexpected(bytes.error());
  int err = 0;
  return writeExclusive(target, *bytes, err);
}

Result<std::string> ReadLocalCfg(const std::string& contentDir) {
  if (contentDir.empty()) return std::string();
  fs::path file = cfgPath(contentDir);
  std::error_code ec;
  auto st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) return std::string();
  if (fs::is_directory(st)) return fail(file.string() + ": " + std::strerror(EISDIR));
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(*bytes);
}

Result<std::string> SaveCfgFile(const std::string& text, const std::string& contentDir,
                                std::chrono::system_clock::time_point now) {
  if (contentDir.empty()) return fail("未配置游戏路径，无法保存");
  fs::path dir = fs::path(contentDir) / "cfg";
  if (auto r = make_dirs(dir); !r) return fail_wrap("创建 cfg 目录失败: ", r.error());
  fs::path file = dir / "autoexec.cfg";

  bool backedUp = false;
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (!ec && size > 0) {
    auto previous = read_file(file);
    if (!previous) return fail_wrap("备份原文件失败: ", previous.error());
    int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    for (;; ++ns) {
      fs::path backup = dir / fmt::format("autoexec.cfg.backup.{}", ns);
      int err = 0;
      auto w = writeExclusive(backup, *previous, err);
      if (w) {
        backedUp = true;
        break;
      }
      if (err != EEXIST) return fail_wrap("备份原文件失败: ", w.error());
    }
  }
  if (auto w = write_file_atomic(file, text); !w) return fail_wrap("写入 cfg 失败: ", w.error());
  logf("[cfg] saved {} ({} bytes{})", file.string(), text.size(), backedUp ? ", backup kept" : "");
  return std::string(backedUp ? "保存成功，已同步备份原文件为 autoexec.cfg.backup" : "保存成功");
}

}  // namespace quivlet::cfgfile
