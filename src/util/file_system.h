// The file-system calls the file writer makes, behind one seam. The default forwards to the
// system; a test installs its own (ScopedFileSystem) to fail a chosen call — a full disk on
// write, a failed sync, a failed rename — and checks what every caller leaves on disk.
//
// Each call answers like the system call it stands for: the descriptor, the byte count or 0,
// and -1 with errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace quivlet::util {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
  // Opens a folder to sync it (after a rename); -1 with errno when that is impossible.
  virtual int open_folder(const char* path);
};

// The file system in effect: the system's, unless a ScopedFileSystem replaced it.
FileSystem& file_system();

// Puts `replacement` in effect for its lifetime (tests). Not nested across threads: install it
// before the work under test starts and let it end after that work is over.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace quivlet::util
