// Replacing a file through "<path>.tmp" and a rename.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "addon/addonlist/addonlist.h"

namespace quivlet {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> sysFail(const char* op, const fs::path& p, int err) {
  return fail(std::string(op) + " " + p.string() + ": " + std::strerror(err));
}

}  // namespace

Result<> writeReaderToFile(const ByteSource& source, const fs::path& path) {
  fs::path temp = path;
  temp += ".tmp";
  // Never through a link left under the temporary name: that could write anywhere.
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ELOOP && ::unlink(temp.c_str()) == 0)
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return sysFail("open", temp, errno);
  auto abandon = [&](std::unexpected<Error> e) {
    ::close(fd);
    ::unlink(temp.c_str());
    return e;
  };

  std::vector<char> buf(64 * 1024);
  while (true) {
    auto n = source(buf.data(), buf.size());
    if (!n) return abandon(std::unexpected(n.error()));
    if (*n == 0) break;
    size_t off = 0;
    while (off < *n) {
      ssize_t w = ::write(fd, buf.data() + off, *n - off);
      if (w < 0) {
        if (errno == EINTR) continue;
        return abandon(sysFail("write", temp, errno));
      }
      off += static_cast<size_t>(w);
    }
  }
  // On disk before the rename, so a crash leaves the old file or the new one.
  if (::fsync(fd) != 0) return abandon(sysFail("sync", temp, errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return sysFail("close", temp, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) return sysFail("rename", temp, errno);
  return {};
}

Result<> writeReaderToFile(std::string_view bytes, const fs::path& path) {
  size_t at = 0;
  return writeReaderToFile(
      [&](char* buf, size_t cap) -> Result<size_t> {
        size_t n = std::min(cap, bytes.size() - at);
        std::memcpy(buf, bytes.data() + at, n);
        at += n;
        return n;
      },
      path);
}

Result<> writeReaderToFile(std::istream& in, const fs::path& path) {
  return writeReaderToFile(
      [&](char* buf, size_t cap) -> Result<size_t> {
        in.read(buf, static_cast<std::streamsize>(cap));
        if (in.bad()) return fail("read: stream failed");
        return static_cast<size_t>(in.gcount());
      },
      path);
}

}  // namespace quivlet
