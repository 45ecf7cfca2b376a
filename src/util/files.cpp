#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quivlet {

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": " + std::strerror(errno));
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fail(path.string() + ": " + std::strerror(EISDIR));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail(path.string() + ": read failed");
  return std::move(out).str();
}

Result<> make_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  mode_t old = ::umask(0);
  ::umask(old);
  fs::create_directories(dir, ec);
  if (ec) return fail(dir.string() + ": " + ec.message());
  return {};
}

Result<> write_file_atomic(const fs::path& path, std::string_view bytes,
                           std::string_view temp_suffix) {
  if (auto made = make_dirs(path.parent_path()); !made) return made;
  fs::path temp = path;
  temp += std::string(temp_suffix);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(temp.string() + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(temp.string() + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(temp.string() + ": " + std::strerror(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(path.string() + ": " + std::strerror(err));
  }
  return {};
}

}  // namespace quivlet
