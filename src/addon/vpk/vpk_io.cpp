// File access for the VPK passes: descriptors, positioned reads, the shared header and
// tree read, and whole-file replacement through a temporary file.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "addon/vpk/vpk_internal.h"

namespace quivlet::vpk::detail {

namespace {
std::string errnoText(int err) { return std::strerror(err); }
}  // namespace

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
  fd_ = -1;
  if (::close(fd) != 0) return fail("close: " + errnoText(errno));
  return {};
}

Result<FileHandle> openForRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(path + ": " + errnoText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(path + ": " + errnoText(err));
  }
  return FileHandle(fd, static_cast<int64_t>(st.st_size));
}

Result<> readAt(int fd, int64_t fileSize, int64_t offset, uint64_t n, std::string& out,
                std::string_view what) {
  if (n == 0) return {};
  if (offset < 0 || offset > fileSize || n > static_cast<uint64_t>(fileSize - offset))
    return fail(fmt::format("read {}: unexpected end of file", what));
  size_t start = out.size();
  out.resize(start + n);
  uint64_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, out.data() + start + done, n - done, offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out.resize(start);
      return fail(fmt::format("read {}: {}", what, errnoText(err)));
    }
    if (got == 0) {
      out.resize(start);
      return fail(fmt::format("read {}: unexpected end of file", what));
    }
    done += static_cast<uint64_t>(got);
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

  std::string field;
  if (auto r = readAt(fd, fsize, 0, 4, field, path); !r)
    return fail_wrap("无法读取 VPK 签名: ", r.error());
  if (le32(field.data()) != kVPKSignature) return fail("不是有效的 VPK 文件");
  field.clear();
  if (auto r = readAt(fd, fsize, 4, 4, field, path); !r)
    return fail_wrap("无法读取 VPK 版本: ", r.error());
  d.version = le32(field.data());
  field.clear();
  if (auto r = readAt(fd, fsize, 8, 4, field, path); !r)
    return fail_wrap("无法读取 VPK 目录大小: ", r.error());
  d.treeSize = le32(field.data());

  d.headerSize = d.version == 2 ? 28 : 12;
  if (maxTree != 0 && d.treeSize > maxTree)
    return fail(fmt::format("VPK 目录大小异常（{} 字节），已跳过", d.treeSize));
  // readAt refuses a tree longer than the file before allocating it.
  if (auto r = readAt(fd, fsize, d.headerSize, d.treeSize, d.tree, path); !r)
    return fail_wrap("无法读取 VPK 目录: ", r.error());
  return d;
}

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
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(path.string() + ": " + errnoText(errno));
  auto abandon = [&](std::string why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(path.string() + ": " + why);
  };
  if (::fchmod(fd, 0644) != 0) return abandon(errnoText(errno));
  if (auto r = fill(fd); !r) return abandon(r.error().message);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(path.string() + ": " + errnoText(err));
  }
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
