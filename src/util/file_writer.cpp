/*
 * Writes a file so readers see either its old bytes or its new ones. open creates a temporary file
 * beside the target (or the target itself when exclusive), append fills it, and commit syncs,
 * closes and renames it over the target. The writer owns its descriptor and temporary file until
 * commit; abandon or the destructor closes them and unlinks the temporary name. write_file_atomic
 * runs that sequence for one buffer or for a source read in chunks.
 */
#include "util/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "util/file_system.h"
#include "util/files.h"

namespace quivlet::util {

namespace fs = std::filesystem;

namespace {

// Turns a saved errno into "<op> <path>: <reason>"; ENOENT becomes kNotFound, the kind callers use
// for a missing folder.
std::unexpected<Error> sys_fail(std::string_view op, const fs::path& p, int err) {
  ErrorKind kind = err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kUnspecified;
  return fail(std::string(op) + " " + p.string() + ": " + std::strerror(err), kind);
}

// Appends to the file name itself: "a/b.json" with ".tmp" gives "a/b.json.tmp".
fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// Writes the current bytes of path to path + backup_suffix; a missing path needs no backup.
Result<> keep_backup(const fs::path& path, const WriteOptions& options) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec))) return {};
  fs::path backup = with_suffix(path, options.backup_suffix);
  // symlink_status also sees a dangling link, so any entry under the backup name stops the copy.
  if (options.keep_first_backup && fs::exists(fs::symlink_status(backup, ec))) return {};
  auto previous = read_file(path);
  if (!previous) return fail(previous.error().message, ErrorKind::kBackupFailed);
  // The backup keeps the caller's mode and sync choices, but it has no backup of its own and
  // creates no folders; any failure is reported as kBackupFailed.
  WriteOptions o;
  o.mode = options.mode;
  o.exact_mode = options.exact_mode;
  o.no_follow = options.no_follow;
  o.make_parents = false;
  o.sync = options.sync;
  if (auto w = write_file_atomic(backup, *previous, o); !w)
    return fail(w.error().message, ErrorKind::kBackupFailed);
  return {};
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path path, fs::path temp, int fd,
                                   const WriteOptions& options)
    : path_(std::move(path)),
      temp_(std::move(temp)),
      fd_(fd),
      exclusive_(options.exclusive),
      sync_(options.sync),
      sync_folder_(options.sync_folder) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      exclusive_(other.exclusive_),
      sync_(other.sync_),
      sync_folder_(other.sync_folder_) {}

// A live descriptor remains only when neither commit nor abandon ran; removing temp_ then drops
// the unfinished bytes, and with exclusive temp_ is the target name itself.
AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ < 0) return;
  FileSystem& sys = file_system();
  sys.close(fd_);
  sys.unlink(temp_.c_str());
}

Result<AtomicFileWriter> AtomicFileWriter::open(const fs::path& path, const WriteOptions& options) {
  // Only files are replaced: a device, folder or socket under that name (say /dev/null, when
  // running as root) is left alone and nothing is written.
  struct stat st {};
  if (!options.exclusive && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail("open " + path.string() + ": not a regular file", ErrorKind::kReplaceFailed);
  if (options.make_parents) {
    if (auto made = make_dirs(path.parent_path()); !made) return std::unexpected(made.error());
  }
  // The backup is made before the temporary file is opened, so a failed backup leaves nothing new
  // on disk.
  if (!options.backup_suffix.empty()) {
    if (auto kept = keep_backup(path, options); !kept) return std::unexpected(kept.error());
  }
  FileSystem& sys = file_system();
  fs::path temp = options.exclusive ? path : with_suffix(path, options.temp_suffix);
  // O_TRUNC discards bytes a crash left under the temporary name; O_EXCL makes the create fail
  // with EEXIST when the name is taken.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.exclusive ? O_EXCL : O_TRUNC) |
              (options.no_follow ? O_NOFOLLOW : 0);
  int fd = sys.open(temp.c_str(), flags, options.mode);
  // A link left under the temporary name could send the bytes anywhere: replace the link.
  if (fd < 0 && errno == ELOOP && options.no_follow && !options.exclusive &&
      sys.unlink(temp.c_str()) == 0)
    fd = sys.open(temp.c_str(), flags, options.mode);
  if (fd < 0) {
    // Copied at once, before later calls can overwrite errno.
    int err = errno;
    if (options.exclusive && err == EEXIST)
      return fail("open " + temp.string() + ": " + std::strerror(err), ErrorKind::kExists);
    return sys_fail("open", temp, err);
  }
  AtomicFileWriter writer(path, std::move(temp), fd, options);
  // The mode given to open applies only to a newly created file, so a reused temporary file keeps
  // its old bits unless fchmod sets them.
  if (options.exact_mode && sys.fchmod(fd, options.mode) != 0)
    return writer.abandon("open", errno);
  return writer;
}

// fd_ becomes -1 so the destructor does not close or unlink a second time.
std::unexpected<Error> AtomicFileWriter::abandon(std::string_view op, int err) {
  FileSystem& sys = file_system();
  if (fd_ >= 0) sys.close(fd_);
  fd_ = -1;
  sys.unlink(temp_.c_str());
  return sys_fail(op, temp_, err);
}

Result<> AtomicFileWriter::append(std::string_view bytes) {
  if (fd_ < 0) return fail("write " + temp_.string() + ": the file is already closed");
  FileSystem& sys = file_system();
  // Short writes advance the view and loop, so 10 bytes taken as 6 and then 4 need two passes.
  // EINTR retries, and a zero count is treated as EIO so the loop cannot spin.
  while (!bytes.empty()) {
    ssize_t n = sys.write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon("write", n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<> AtomicFileWriter::commit() {
  if (fd_ < 0) return fail("close " + temp_.string() + ": the file is already closed");
  FileSystem& sys = file_system();
  // On disk before the rename, so a crash leaves the old file or the new one.
  if (sync_ && sys.fsync(fd_) != 0) return abandon("sync", errno);
  // fd_ is cleared before close so the destructor does not retry a failed close; the temporary
  // file is unlinked here instead.
  int fd = std::exchange(fd_, -1);
  if (sys.close(fd) != 0) {
    int err = errno;
    sys.unlink(temp_.c_str());
    return sys_fail("close", temp_, err);
  }
  // With exclusive the bytes already sit under the final name, so no rename is needed.
  if (!exclusive_ && sys.rename(temp_.c_str(), path_.c_str()) != 0) {
    int err = errno;
    sys.unlink(temp_.c_str());
    return fail("rename " + temp_.string() + ": " + std::strerror(err), ErrorKind::kReplaceFailed);
  }
  if (sync_folder_) {
    fs::path folder = path_.parent_path();
    int dir = sys.open_folder(folder.empty() ? "." : folder.c_str());
    // Folder sync failures are ignored, because the file is already in place.
    if (dir >= 0) {
      sys.fsync(dir);
      sys.close(dir);
    }
  }
  return {};
}

Result<> write_file_atomic(const fs::path& path, std::string_view bytes,
                           const WriteOptions& options) {
  auto writer = AtomicFileWriter::open(path, options);
  if (!writer) return std::unexpected(writer.error());
  if (auto w = writer->append(bytes); !w) return w;
  return writer->commit();
}

Result<> write_file_atomic(const fs::path& path, const ByteSource& source,
                           const WriteOptions& options) {
  auto writer = AtomicFileWriter::open(path, options);
  if (!writer) return std::unexpected(writer.error());
  std::vector<char> buf(64 * 1024);
  while (true) {
    auto n = source(buf.data(), buf.size());
    if (!n) return std::unexpected(n.error());  // the writer's destructor removes the file
    // A zero count ends the source; commit runs even when nothing was appended, which leaves an
    // empty file.
    if (*n == 0) break;
    if (auto w = writer->append(std::string_view(buf.data(), *n)); !w) return w;
  }
  return writer->commit();
}

}  // namespace quivlet::util
