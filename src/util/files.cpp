/*
 * Reads a whole file into a string and creates a folder path along with its missing parents,
 * reporting failures as errors that put the path before the system's reason.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quivlet::util {

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // errno from the failed open tells a missing file (kNotFound) apart from other failures.
  if (!in) {
    int err = errno;
    return fail(path.string() + ": " + std::strerror(err),
                err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kUnspecified);
  }
  std::error_code ec;
  // A folder can pass the open check, so it is refused here with EISDIR's text.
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

}  // namespace quivlet::util
