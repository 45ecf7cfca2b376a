// File access for the VPK passes: descriptors, positioned reads, the shared header and
// tree read, and whole-file replacement through a temporary file.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "addon/vpk/vpk_internal.h"

namespace quivlet::vpk::detail {

namespace {
// Turns an errno value into its text. Callers that make another system call before reporting save
// errno first, since that call may overwrite it.
std::string errnoText(int err) { return std::strerror(err); }
}  // namespace

// Any descriptor this handle already owns is closed first so it is not leaked, and the result of
// that close is dropped. o is left with fd -1, so o's own close does nothing.
FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    size_ = o.size_;
    o.fd_ = -1;
  }
  return *this;
}

Result<> FileHandle::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  // fd_ is cleared before ::close, so a failed close is not tried again by a later call on this
  // handle.
  fd_ = -1;
  if (::close(fd) != 0) return fail("close: " + errnoText(errno));
  return {};
}

Result<FileHandle> openForRead(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing into programs started through exec.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(path + ": " + errnoText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(path + ": " + errnoText(err));
  }
  // The size is taken once, here. Later reads are bounded by this value, not by the file's current
  // length.
  return FileHandle(fd, static_cast<int64_t>(st.st_size));
}

// pread may return fewer bytes than asked, so this loops. EINTR is retried, and a return of 0
// means the file ended before n bytes, which is reported as an error. pread leaves the file
// position alone, so readers sharing one descriptor do not disturb each other.
Result<> readInto(int fd, int64_t offset, uint64_t n, char* to, std::string_view what) {
  uint64_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, to + done, n - done, offset + static_cast<int64_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(fmt::format("read {}: {}", what, errnoText(errno)));
    }
    if (got == 0) return fail(fmt::format("read {}: unexpected end of file", what));
    done += static_cast<uint64_t>(got);
  }
  return {};
}

Result<> readAt(int fd, int64_t fileSize, int64_t offset, uint64_t n, std::string& out,
                std::string_view what) {
  if (n == 0) return {};
  // The bounds are checked before out grows, so a corrupt offset or length cannot force a huge
  // allocation. fileSize - offset is computed only once offset <= fileSize holds. Example:
  // fileSize 100, offset 90, n 20 gives 20 > 10, which fails.
  if (offset < 0 || offset > fileSize || n > static_cast<uint64_t>(fileSize - offset))
    return fail(fmt::format("read {}: unexpected end of file", what));
  size_t start = out.size();
  out.resize(start + n);
  // Bytes are appended after what out already holds. On failure out shrinks back to its old
  // length, so the caller sees it unchanged.
  if (auto r = readInto(fd, offset, n, out.data() + start, what); !r) {
    out.resize(start);
    return r;
  }
  return {};
}

Result<DirectoryFile> readDirectory(const std::string& path, uint32_t maxTree) {
  auto opened = openForRead(path);
  if (!opened) return fail_wrap("无法打开 VPK 文件: ", opened.error());
  DirectoryFile d;
  d.file = std::move(*opened);
  const int fd = d.file.fd();
  const int64_t fsize = d.file.size();

  // The three fields in one read; a file too short for one of them fails on that field.
  char header[12];
  // At most 12 bytes are read, and fewer for a short file. A 6-byte file with a good signature
  // reads 6 bytes here and then fails at the version check with the end-of-file text.
  const uint64_t have = static_cast<uint64_t>(std::min<int64_t>(fsize, sizeof header));
  if (auto r = readInto(fd, 0, have, header, path); !r)
    return fail_wrap("无法读取 VPK 签名: ", r.error());
  const std::string shortFile = fmt::format("read {}: unexpected end of file", path);
  if (have < 4) return fail("无法读取 VPK 签名: " + shortFile);
  if (le32(header) != kVPKSignature) return fail("不是有效的 VPK 文件");
  if (have < 8) return fail("无法读取 VPK 版本: " + shortFile);
  d.version = le32(header + 4);
  if (have < 12) return fail("无法读取 VPK 目录大小: " + shortFile);
  d.treeSize = le32(header + 8);

  // The tree starts after the header: 28 bytes for version 2 and 12 for every other version.
  d.headerSize = d.version == 2 ? 28 : 12;
  // A maxTree of 0 sets no limit on the tree size.
  if (maxTree != 0 && d.treeSize > maxTree)
    return fail(fmt::format("VPK 目录大小异常（{} 字节），已跳过", d.treeSize));
  // A tree longer than the file is refused before its buffer is allocated.
  if (d.treeSize != 0 &&
      (d.headerSize > fsize || d.treeSize > static_cast<uint64_t>(fsize - d.headerSize)))
    return fail("无法读取 VPK 目录: " + shortFile);
  d.tree = TreeBytes(d.treeSize);
  if (auto r = readInto(fd, d.headerSize, d.treeSize, d.tree.data(), path); !r)
    return fail_wrap("无法读取 VPK 目录: ", r.error());
  return d;
}

// Like readInto, this loops on short writes and retries EINTR. The error carries only the errno
// text; the caller adds the path.
Result<> writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errnoText(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<> replaceFileWith(const std::filesystem::path& path,
                         const std::function<Result<>(int fd)>& fill) {
  std::filesystem::path dir = path.parent_path();
  // The name is shortened so that the temporary name stays within the 255-byte limit.
  std::string temp = (dir.empty() ? std::string(".") : dir.string()) + "/." +
                     path.filename().string().substr(0, 64) + ".XXXXXX";
  // mkostemp rewrites the X's inside temp, so temp then holds the real name used by unlink and
  // rename.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(path.string() + ": " + errnoText(errno));
  // Closes and deletes the temporary file; the target has not been touched at this point.
  auto abandon = [&](std::string why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(path.string() + ": " + why);
  };
  // mkostemp creates the file as 0600. This widens it to 0644 so the replaced file is readable as
  // a normal file would be.
  if (::fchmod(fd, 0644) != 0) return abandon(errnoText(errno));
  if (auto r = fill(fd); !r) return abandon(r.error().message);
  // Write errors can show up only at close, so a failed close abandons the file before the rename.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(path.string() + ": " + errnoText(err));
  }
  // rename swaps the target in one step, so a reader of the path sees either the old file or the
  // new one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(path.string() + ": " + errnoText(err));
  }
  return {};
}

Result<> replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  return replaceFileWith(path, [bytes](int fd) { return writeAll(fd, bytes); });
}

}  // namespace quivlet::vpk::detail
