// Extracting, copying and backing up background videos.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "addon/bik/bik.h"
#include "addon/vpk/vpk.h"
#include "util/files.h"
#include "util/log.h"

namespace quivlet::bik {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderBytes = 28;

// Reads four bytes from at as a little-endian unsigned value; callers keep at+3 within the 28
// header bytes.
uint32_t le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The first kHeaderBytes bytes of a file (fewer when it is shorter).
Result<std::string> readHead(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  std::string head(kHeaderBytes, '\0');
  size_t got = 0;
  while (got < head.size()) {
    ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    // Interrupted reads are retried and short reads continue, so only end of file or a real error
    // stops before 28 bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A shorter file keeps only the bytes read, which isBikHeader then rejects.
  head.resize(got);
  return head;
}

Result<> makeTargetDir(const std::string& dir) {
  if (auto r = util::make_dirs(dir); !r) return fail_wrap("创建目标目录失败: ", r.error());
  return {};
}

}  // namespace

bool isBikHeader(std::string_view head) {
  if (head.size() < kHeaderBytes) return false;
  char rev = head[3];
  bool bink1 =
      head.substr(0, 3) == "BIK" && std::string_view("bdfghik").find(rev) != std::string_view::npos;
  bool bink2 = head.substr(0, 3) == "KB2" && rev >= 'a' && rev <= 'n';
  if (!bink1 && !bink2) return false;
  // A 1920x1080 video of 300 frames passes; a zero or oversized field rejects the file whatever
  // its signature.
  uint32_t frames = le32(head, 8), width = le32(head, 20), height = le32(head, 24);
  return frames >= 1 && frames <= 1000000 && width >= 1 && width <= 7680 && height >= 1 &&
         height <= 4800;
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length of 3 puts the NUL byte into the set; a plain literal would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<> replaceKeepingOriginal(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  // status follows links, so a link to a regular file also gets its target backed up; any other
  // kind of entry, or a status error, skips the backup.
  if (fs::is_regular_file(fs::status(file, ec))) {
    fs::path bak = file.string() + ".ovnq.bak";
    // symlink_status makes any entry at the backup name, even a dangling link, count as present,
    // so a backup made earlier is never overwritten here.
    if (!fs::exists(fs::symlink_status(bak, ec))) {
      auto original = util::read_file(file);
      if (!original) return std::unexpected(original.error());
      if (auto w = util::write_file_atomic(bak, *original); !w)
        return fail(fmt::format("备份原文件失败 {}: {}", file.string(), w.error().message),
                    ErrorKind::kBackupFailed);
      util::logf("[bgmod] kept the original {} as {}", file.string(), bak.string());
    }
  }
  return util::write_file_atomic(file, bytes);
}

Result<> ExtractBikFiles(const std::string& packagePath, const std::string& outDir,
                         const std::vector<BikMapping>& mappings) {
  // Validation covers all mappings before anything is written, so a bad mapping leaves outDir
  // untouched.
  if (mappings.empty()) return fail("未指定要提取的文件");
  {
    // Sources must match a stored path exactly, as the package browser lists them.
    auto listed = vpk::listVPKFilesWithSize(packagePath);
    if (!listed) return std::unexpected(listed.error());
    std::unordered_set<std::string> stored;
    for (const vpk::VPKFileInfo& f : *listed) stored.insert(f.Path);
    auto reader = vpk::openVPKReader(packagePath);
    if (!reader) return std::unexpected(reader.error());
    for (const BikMapping& m : mappings) {
      if (!isPlainFileName(m.Target)) return fail("目标文件名无效: " + m.Target);
      if (!stored.contains(m.Source)) return fail("VPK 中未找到文件: " + m.Source);
      // Only the first 28 bytes are read here, checking each header without loading whole videos.
      auto head = reader->ReadRange(m.Source, 0, kHeaderBytes);
      if (!head) return std::unexpected(head.error());
      if (!isBikHeader(*head)) return fail("不是有效的 BIK 视频文件: " + m.Source);
    }
  }
  if (auto r = makeTargetDir(outDir); !r) return r;
  for (const BikMapping& m : mappings) {
    // The full contents are read again per mapping and rechecked, since the pass above saw only
    // the header.
    auto bytes = vpk::readOneVPKFile(packagePath, m.Source);
    if (!bytes) return std::unexpected(bytes.error());
    if (!isBikHeader(*bytes)) return fail("不是有效的 BIK 视频文件: " + m.Source);
    fs::path target = fs::path(outDir) / m.Target;
    // Mappings run in order and the first failure returns at once, leaving earlier files written;
    // two mappings to one target leave the later one's bytes, while the backup still holds the
    // file that was there before the first.
    if (auto w = replaceKeepingOriginal(target, *bytes); !w) {
      if (w.error().is(ErrorKind::kBackupFailed)) return w;
      return fail(fmt::format("写入目标文件失败 {}: {}", target.string(), w.error().message));
    }
  }
  util::logf("[bgmod] extracted {} video(s) from {} into {}", mappings.size(), packagePath, outDir);
  return {};
}

Result<> CopyBikFiles(const std::string& targetDir, const std::vector<BikCopyMapping>& mappings) {
  if (mappings.empty()) return fail("未指定要复制的文件");
  for (const BikCopyMapping& m : mappings) {
    if (!isPlainFileName(m.Target)) return fail("目标文件名无效: " + m.Target);
    // Same two-pass order as ExtractBikFiles: every source's header is checked before the target
    // folder is created.
    auto head = readHead(m.Source);
    if (!head) return fail(fmt::format("读取源文件失败 {}: {}", m.Source, head.error().message));
    if (!isBikHeader(*head)) return fail("不是有效的 BIK 视频文件: " + m.Source);
  }
  if (auto r = makeTargetDir(targetDir); !r) return r;
  for (const BikCopyMapping& m : mappings) {
    auto bytes = util::read_file(m.Source);
    if (!bytes) return fail(fmt::format("读取源文件失败 {}: {}", m.Source, bytes.error().message));
    if (!isBikHeader(*bytes)) return fail("不是有效的 BIK 视频文件: " + m.Source);
    fs::path target = fs::path(targetDir) / m.Target;
    if (auto w = replaceKeepingOriginal(target, *bytes); !w) {
      if (w.error().is(ErrorKind::kBackupFailed)) return w;
      return fail(fmt::format("写入目标文件失败 {}: {}", target.string(), w.error().message));
    }
  }
  util::logf("[bgmod] copied {} video(s) into {}", mappings.size(), targetDir);
  return {};
}

Result<> BackupBikFiles(const std::string& sourceDir, const std::vector<std::string>& names,
                        const std::string& backupDir, const BackupProgressFn& progress) {
  // The backup folder is created before any name is checked, so it can remain when an invalid name
  // fails the call.
  if (auto r = util::make_dirs(backupDir); !r) return fail_wrap("创建备份目录失败: ", r.error());
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!isPlainFileName(name)) return fail("文件名无效: " + name);
    std::error_code ec;
    // Names missing from sourceDir are dropped here so total counts only files that will be
    // copied; an error from exists counts as missing.
    if (fs::exists(fs::path(sourceDir) / name, ec)) kept.push_back(name);
  }
  const int total = static_cast<int>(kept.size());
  for (int k = 0; k < total; ++k) {
    const std::string& name = kept[k];
    auto bytes = util::read_file(fs::path(sourceDir) / name);
    if (!bytes) return fail(fmt::format("读取源文件失败 {}: {}", name, bytes.error().message));
    // Backups replace files of the same name in backupDir and keep no .ovnq.bak copy.
    if (auto w = util::write_file_atomic(fs::path(backupDir) / name, *bytes); !w)
      return fail(fmt::format("写入备份文件失败 {}: {}", name, w.error().message));
    if (progress) progress(BackupProgress{k + 1, total, name});
  }
  if (total > 0) util::logf("[bgmod] backed up {} video(s) into {}", total, backupDir);
  return {};
}

Result<> OpenBackupDir(desktop::FileManagerOpener& opener, const std::string& folder) {
  std::error_code ec;
  // Only an empty path or one that does not exist is refused here; any other entry, or a status
  // error other than not found, is handed to the opener.
  if (folder.empty() || fs::status(folder, ec).type() == fs::file_type::not_found)
    return fail("备份目录不存在: " + folder);
  return opener.showFolder(folder);
}

}  // namespace quivlet::bik
