/*
 * Forwards each FileSystem call to the system call of the same name and decides which FileSystem
 * is in effect. file_system() returns the one a ScopedFileSystem installed, or else one
 * process-wide default. A ScopedFileSystem swaps its replacement into a shared atomic pointer and
 * puts the previous pointer back when destroyed, so scopes unwind in last-in, first-out order.
 */
#include "util/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace quivlet::util {

int FileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystem::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::fsync(int fd) { return ::fsync(fd); }
int FileSystem::close(int fd) { return ::close(fd); }
int FileSystem::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileSystem::unlink(const char* path) { return ::unlink(path); }
int FileSystem::open_folder(const char* path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

namespace {

FileSystem& system_file_system() {
  static FileSystem system;
  return system;
}

// Null means no replacement is installed; the acquire and release orderings let the thread that
// loads a replacement see how it was set up.
std::atomic<FileSystem*> g_current{nullptr};

}  // namespace

FileSystem& file_system() {
  FileSystem* current = g_current.load(std::memory_order_acquire);
  return current ? *current : system_file_system();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement)
    : previous_(g_current.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() { g_current.store(previous_, std::memory_order_release); }

}  // namespace quivlet::util
