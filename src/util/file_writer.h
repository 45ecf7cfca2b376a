// The one way to write a whole file.
//
// write_file_atomic writes path + temp_suffix, flushes it to disk and renames it over path,
// so a reader (or the next start after a crash) sees the old bytes or the new ones, never a
// torn file. Any failure before the rename removes the temporary file and leaves path as it
// was: a full disk, a failed sync and a failed rename all keep the old file. With `exclusive`
// the file is created under its own name instead and an existing file is never touched.
//
// Every call goes through file_system() (util/file_system.h), so one test can fail each
// step for every caller. Error texts name the step and the file: "<op> <path>: <reason>",
// op one of open, write, sync, close, rename; the kinds callers act on are kExists
// (exclusive name taken), kNotFound (a missing folder), kReplaceFailed (the rename) and
// kBackupFailed (the previous version could not be kept; nothing was written).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace quivlet::util {

struct WriteOptions {
  mode_t mode = 0644;          // permission bits of the new file, before the umask
  bool exact_mode = false;     // also set `mode` when a stale temporary file had other bits
  bool no_follow = false;      // a link under the temporary name is removed, never written through
  bool exclusive = false;      // create path itself; an existing path fails with kExists
  bool make_parents = true;    // create missing parent folders (mode 0755)
  bool sync = true;            // flush the bytes to disk before the rename
  bool sync_folder = false;    // flush the folder after the rename, so the rename survives a crash
  std::string temp_suffix = ".tmp";
  // Non-empty: before anything is written, the current bytes of path (when it is a regular
  // file) are written to path + backup_suffix the same way. With keep_first_backup an
  // existing backup is left alone, so it keeps the oldest version.
  std::string backup_suffix;
  bool keep_first_backup = false;
};

// A source of bytes: fills up to cap bytes, returns how many (0 at the end) or an error,
// which the writer returns unchanged.
using ByteSource = std::function<Result<size_t>(char* buf, size_t cap)>;

Result<> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                           const WriteOptions& options = {});
Result<> write_file_atomic(const std::filesystem::path& path, const ByteSource& source,
                           const WriteOptions& options = {});

// The same writer for bytes that arrive in pieces (a download): open, append as they come,
// commit. Destroying it uncommitted removes what was written and leaves path as it was.
class AtomicFileWriter {
 public:
  static Result<AtomicFileWriter> open(const std::filesystem::path& path,
                                       const WriteOptions& options = {});
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  Result<> append(std::string_view bytes);
  // Flushes, closes and puts the file in place. After a failure nothing is left behind.
  Result<> commit();

  // Where the bytes go until commit (path itself when exclusive).
  const std::filesystem::path& written_path() const { return temp_; }

 private:
  AtomicFileWriter(std::filesystem::path path, std::filesystem::path temp, int fd,
                   const WriteOptions& options);
  std::unexpected<Error> abandon(std::string_view op, int err);

  std::filesystem::path path_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool exclusive_ = false;
  bool sync_ = true;
  bool sync_folder_ = false;
};

}  // namespace quivlet::util
