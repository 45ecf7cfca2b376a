// Pieces shared by the VPK passes: plain file access by descriptor and the tree walk.
// Not for use outside addon/vpk.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "addon/vpk/vpk.h"
#include "util/error.h"

namespace quivlet::vpk::detail {

// An owned read-only descriptor with the size the file had when opened.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd, int64_t size) : fd_(fd), size_(size) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_), size_(o.size_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  int fd() const { return fd_; }
  int64_t size() const { return size_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  Result<> close();

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// open(2) for reading. Error text: "<path>: <reason>".
Result<FileHandle> openForRead(const std::string& path);
// Exactly n bytes at offset appended to out; a short file is "unexpected end of file".
// Checks the range against the file's size before allocating.
Result<> readAt(int fd, int64_t fileSize, int64_t offset, uint64_t n, std::string& out,
                std::string_view what);
// The same into n bytes at `to`, which the caller has checked the range for.
Result<> readInto(int fd, int64_t offset, uint64_t n, char* to, std::string_view what);

// Zero bytes after the tree in its buffer. A string at or past the end of the tree then
// reads as empty and one without its NUL ends at the end, with no bounds to check, and a
// string may be read and copied in 16-byte pieces that run past it.
inline constexpr size_t kTreePadding = 64;

// The directory tree's bytes in a block of their own followed by kTreePadding zeros. The
// bytes themselves are not cleared first: the read fills them.
class TreeBytes {
 public:
  explicit TreeBytes(size_t size = 0)
      : bytes_(std::make_unique_for_overwrite<char[]>(size + kTreePadding)), size_(size) {
    std::memset(bytes_.get() + size, 0, kTreePadding);
  }
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  // The block, for an owner that keeps views into it; this object is empty afterwards.
  std::unique_ptr<char[]> release() {
    size_ = 0;
    return std::move(bytes_);
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

struct DirectoryFile {
  FileHandle file;
  uint32_t version = 0;
  uint32_t treeSize = 0;
  int64_t headerSize = 12;
  TreeBytes tree;
};
// Opens the package and reads header and tree with the messages every pass shares.
// maxTree, when non-zero, refuses larger trees before anything is allocated.
Result<DirectoryFile> readDirectory(const std::string& path, uint32_t maxTree);

inline uint16_t le16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) |
                               (static_cast<unsigned char>(p[1]) << 8));
}
inline uint32_t le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // the project builds for little-endian machines only
}

struct TreeEntry {
  std::string_view ext, dir, name;
  uint32_t crc = 0;
  uint16_t archiveIndex = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint16_t terminator = 0;
  std::string_view preload;
};

enum class WalkEnd { complete, overrun, stopped };

// Length of the NUL-terminated string at p, reading 16 bytes at a time: p must lie in a
// TreeBytes block at most a few bytes past the tree, so that the padding holds the reads.
inline size_t paddedStringLength(const char* p) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto nuls = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
  };
  // Most strings end in their first 16 bytes: that case adds nothing to the count.
  if (const unsigned nul = nuls(p); nul != 0) [[likely]]
    return static_cast<unsigned>(__builtin_ctz(nul));
  for (size_t n = 16;; n += 16)
    if (const unsigned nul = nuls(p + n); nul != 0)
      return n + static_cast<unsigned>(__builtin_ctz(nul));
#else
  return std::strlen(p);
#endif
}

// Calls visit(const TreeEntry&) for each entry; visit returns false to stop early.
//
// Each string's place depends on the end of the one before, so the walk is one long chain
// of dependent steps; it is kept short: an inline scan that stops at the padding instead of
// checking bounds, the next name's place computed from the name alone, and the preload
// count as a branch (almost always zero), so the next name is read without waiting for the
// count to load.
template <typename Visit>
WalkEnd walkTree(const TreeBytes& tree, Visit&& visit) {
  const char* p = tree.data();  // at most 3 bytes past the end where a string is read
  const char* const end = tree.data() + tree.size();
  auto next = [&p]() -> std::string_view {
    const size_t length = paddedStringLength(p);
    std::string_view s(p, length);
    p += length + 1;
    return s;
  };
  TreeEntry e;
  for (;;) {
    e.ext = next();
    if (e.ext.empty()) return WalkEnd::complete;
    for (;;) {
      e.dir = next();
      if (e.dir.empty()) break;
      for (;;) {
        const size_t length = paddedStringLength(p);
        if (length == 0) {
          p += 1;
          break;
        }
        e.name = std::string_view(p, length);
        // The next name's place straight from this one (one addition on the chain), the
        // record's beside it.
        const char* r = p + length + 1;
        p += length + 19;
        if (end - r < 18) return WalkEnd::overrun;  // also when the name ran to the end
        e.crc = le32(r);
        const uint16_t preload = le16(r + 4);
        e.archiveIndex = le16(r + 6);
        e.offset = le32(r + 8);
        e.length = le32(r + 12);
        e.terminator = le16(r + 16);
        e.preload = std::string_view(p, preload);
        if (preload != 0) [[unlikely]] {
          if (end - p < preload) return WalkEnd::overrun;
          p += preload;
#if defined(__GNUC__)
          // Keeps the compiler from folding the branch back into an addition.
          asm("" : "+r"(p));
#endif
        }
        if (!visit(static_cast<const TreeEntry&>(e))) return WalkEnd::stopped;
      }
    }
  }
}

// Appends the entry's full path in stored case.
inline void appendFullPath(std::string& out, const TreeEntry& e) {
  if (e.dir != " ") {
    out.append(e.dir);
    out.push_back('/');
  }
  out.append(e.name);
  if (e.ext != " ") {
    out.push_back('.');
    out.append(e.ext);
  }
}

inline size_t fullPathLength(const TreeEntry& e) {
  return (e.dir != " " ? e.dir.size() + 1 : 0) + e.name.size() +
         (e.ext != " " ? e.ext.size() + 1 : 0);
}

// ASCII lower case in place.
inline void lowerASCII(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}

// Writes path through a fresh temporary file beside it and a rename (mode 0644), so an
// existing file or link at path is replaced, never written through, and a failed write
// leaves the old file alone. fill writes the content to the descriptor it is given.
Result<> replaceFileWith(const std::filesystem::path& path,
                         const std::function<Result<>(int fd)>& fill);
Result<> replaceFile(const std::filesystem::path& path, std::string_view bytes);
// write(2) until every byte is written.
Result<> writeAll(int fd, std::string_view bytes);

}  // namespace quivlet::vpk::detail
