// The ways into a package besides the listing: the indexed random-access reader, the key-set
// pass and the single-file pass.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "addon/vpk/vpk_internal.h"

namespace quivlet::vpk {

using namespace detail;

namespace {

// Only '/' is treated as a separator here.
std::string baseName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Keys are normalised and ASCII-lowered, so lookups ignore separator style and letter case. This
// matches the lowered keys that openVPKReader stores.
std::string lookupKey(std::string_view path) {
  std::string key = normalizeVPKPath(path);
  lowerASCII(key);
  return key;
}

}  // namespace

// ---- vpkEntryIndex ---------------------------------------------------------------------

// The slot holding key, or the free slot where it would go (linear probing; the table is
// at least twice the number of entries, so a free slot always exists).
size_t vpkEntryIndex::slotOf(std::string_view key) const {
  // The mask works only because the slot count is a power of two, which openVPKReader ensures.
  const size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::string_view>{}(key) & mask;
  while (slots_[i] != 0 && items_[slots_[i] - 1].first != key) i = (i + 1) & mask;
  return i;
}

void vpkEntryIndex::put(std::string_view key, const vpkEntryRef& ref) {
  const size_t i = slotOf(key);
  // An existing key keeps its item and place in items_; only its ref is replaced.
  if (slots_[i] != 0) {
    items_[slots_[i] - 1].second = ref;
    return;
  }
  items_.emplace_back(key, ref);
  slots_[i] = static_cast<uint32_t>(items_.size());
}

const vpkEntryRef* vpkEntryIndex::find(std::string_view key) const {
  // An index that was never built has no slots, and slotOf would take a mask from a size of 0.
  if (slots_.empty()) return nullptr;
  const uint32_t at = slots_[slotOf(key)];
  return at == 0 ? nullptr : &items_[at - 1].second;
}

const vpkEntryRef& vpkEntryIndex::at(std::string_view key) const {
  const vpkEntryRef* ref = find(key);
  if (!ref) throw std::out_of_range("vpkEntryIndex::at: " + std::string(key));
  return *ref;
}

// ---- vpkReader ---------------------------------------------------------------------------

vpkReader::vpkReader(vpkReader&& o) noexcept
    : dirPath(std::move(o.dirPath)),
      dataOffset(o.dataOffset),
      entries(std::move(o.entries)),
      f_(o.f_),
      archives_(std::move(o.archives_)) {
  o.f_ = {};
  o.archives_.clear();
}

vpkReader& vpkReader::operator=(vpkReader&& o) noexcept {
  if (this != &o) {
    (void)Close();
    dirPath = std::move(o.dirPath);
    dataOffset = o.dataOffset;
    entries = std::move(o.entries);
    f_ = o.f_;
    archives_ = std::move(o.archives_);
    o.f_ = {};
    o.archives_.clear();
  }
  return *this;
}

vpkReader::~vpkReader() { (void)Close(); }

Result<> vpkReader::Close() {
  // Errors from closing the external archives are ignored; only a failed close of the directory
  // file is reported.
  for (auto& [index, file] : archives_) ::close(file.fd);
  archives_.clear();
  if (f_.fd < 0) return {};
  int fd = f_.fd;
  f_ = {};
  if (::close(fd) != 0) return fail(std::string("close: ") + std::strerror(errno));
  return {};
}

// An entry's content is its preload bytes followed by length bytes of stored data.
std::optional<int64_t> vpkReader::Size(std::string_view path) const {
  const vpkEntryRef* ref = entries.find(lookupKey(path));
  if (!ref) return std::nullopt;
  return static_cast<int64_t>(ref->preload.size()) + ref->length;
}

// Each external archive is opened on first use and cached by its index, so later reads reuse its
// descriptor until Close.
Result<vpkReader::OpenFile> vpkReader::archive(uint16_t index) {
  if (auto it = archives_.find(index); it != archives_.end()) return it->second;
  constexpr std::string_view kDirSuffix = "_dir.vpk";
  // The archive name comes from swapping the "_dir.vpk" suffix: "x/pak01_dir.vpk" with 2 gives
  // "x/pak01_002.vpk".
  if (!std::string_view(dirPath).ends_with(kDirSuffix))
    return fail(fmt::format("VPK {} 引用了外部数据卷 {}，但文件名不是 *_dir.vpk 形式",
                            baseName(dirPath), index));
  std::string path =
      fmt::format("{}_{:03d}.vpk",
                  std::string_view(dirPath).substr(0, dirPath.size() - kDirSuffix.size()), index);
  auto opened = openForRead(path);
  if (!opened)
    return fail_wrap(fmt::format("无法打开 VPK 分卷 {}: ", baseName(path)), opened.error());
  OpenFile file{opened->fd(), opened->size()};
  // The handle lets go of the descriptor so it stays open; from here Close is what closes it.
  opened->release();
  archives_.emplace(index, file);
  return file;
}

// start and n count through the whole content, preload first. Example: preload 10, length 100,
// start 5, n 20 gives end 25. That is 5 preload bytes, then 15 stored bytes from the record's
// offset plus 0.
Result<std::string> vpkReader::ReadRange(std::string_view path, uint32_t start, uint32_t n) {
  if (n > kVPKMaxRange) return fail(fmt::format("请求读取范围过大（{} 字节）", n));
  const vpkEntryRef* found = entries.find(lookupKey(path));
  if (!found) return fail(fmt::format("VPK 内未找到文件: {}", path));
  const vpkEntryRef& ref = *found;

  // Sizes in 64 bits: a corrupt record cannot wrap the end of the content around.
  const uint64_t preload = ref.preload.size();
  const uint64_t total = preload + ref.length;
  // A start at or past the end gives an empty string, not an error.
  if (start >= total) return std::string();
  const uint64_t end = std::min<uint64_t>(uint64_t{start} + n, total);

  std::string out;
  if (start < preload) out.assign(ref.preload, start, std::min(end, preload) - start);
  if (end > preload) {
    if (f_.fd < 0) return fail(fmt::format("VPK 已关闭: {}", baseName(dirPath)));
    OpenFile src = f_;
    // Embedded data follows the tree in the directory file, so offsets count from dataOffset
    // there; in an external archive they count from 0.
    int64_t base = dataOffset;
    std::string srcName = dirPath;
    if (ref.archiveIndex != kVPKEmbeddedArchive) {
      auto arch = archive(ref.archiveIndex);
      if (!arch) return std::unexpected(arch.error());
      src = *arch;
      base = 0;
      srcName = vpkArchivePath(dirPath, ref.archiveIndex);
    }
    const uint64_t s = std::max<uint64_t>(start, preload);
    const uint64_t count = end - s;
    if (count > kVPKMaxRange) return fail(fmt::format("条目长度异常（{} 字节）", count));
    const int64_t at = base + static_cast<int64_t>(ref.offset) + static_cast<int64_t>(s - preload);
    if (auto r = readAt(src.fd, src.size, at, count, out, srcName); !r)
      return std::unexpected(r.error());
  }
  return out;
}

Result<vpkReader> openVPKReader(const std::string& path) {
  // A tree larger than kVPKMaxReaderTree is refused before any key is built.
  auto dir = readDirectory(path, kVPKMaxReaderTree);
  if (!dir) return std::unexpected(dir.error());
  vpkReader reader;
  reader.dirPath = path;
  reader.dataOffset = dir->headerSize + dir->treeSize;

  // The first walk sizes the block of keys, the next ones fill it and then the map, so no
  // key moves once the map points at it.
  vpkEntryIndex& index = reader.entries;
  const TreeBytes& tree = dir->tree;
  size_t count = 0;
  size_t keyBytes = 0;
  walkTree(tree, [&](const TreeEntry& e) {
    ++count;
    keyBytes += fullPathLength(e);
    return true;
  });
  index.keys_ = std::make_unique_for_overwrite<char[]>(keyBytes + 1);
  index.items_.reserve(count);
  // The slot count is a power of two, at least 16 and at least twice the entry count. For 20
  // entries it doubles 16 to 32 to 64.
  size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  index.slots_.assign(slots, 0);
  char* const keys = index.keys_.get();
  // Lower-cased in one branch-free pass first: the map must only ever see final keys.
  char* out = keys;
  walkTree(tree, [&](const TreeEntry& e) {
    auto put = [&out](std::string_view text) {
      std::memcpy(out, text.data(), text.size());
      out += text.size();
    };
    // The text built here must be exactly fullPathLength(e) bytes, because the third walk cuts
    // keys by that length. A folder or extension of " " writes nothing.
    if (e.dir != " ") {
      put(e.dir);
      *out++ = '/';
    }
    put(e.name);
    if (e.ext != " ") {
      *out++ = '.';
      put(e.ext);
    }
    return true;
  });
  // (*c - 'A') as unsigned is below 26 only for 'A' to 'Z', and OR-ing 0x20 lowers those letters.
  // 'Q' (0x51) becomes 0x71, 'q', and every other byte is left as it is.
  for (char* c = keys; c != out; ++c)
    *c = static_cast<char>(*c | (static_cast<unsigned char>(*c - 'A') < 26 ? 0x20 : 0));
  // Back to the first key, so the third walk reads the keys in the same order they were written.
  out = keys;
  walkTree(tree, [&](const TreeEntry& e) {
    const size_t length = fullPathLength(e);
    // A path stored twice keeps its last record, as the game reads it.
    index.put(std::string_view(out, length),
              vpkEntryRef{e.archiveIndex, e.offset, e.length, e.preload});
    out += length;
    return true;
  });
  // The preload views point into the tree's block, which the index now keeps.
  index.tree_ = dir->tree.release();
  // The directory file's descriptor passes to the reader, and release keeps dir from closing it.
  reader.f_ = vpkReader::OpenFile{dir->file.fd(), dir->file.size()};
  dir->file.release();
  return reader;
}

// Builds a full reader, then keeps only its index and data offset and closes its descriptors.
Result<vpkIndex> parseVPKEntries(const std::string& path) {
  auto reader = openVPKReader(path);
  if (!reader) return std::unexpected(reader.error());
  vpkIndex index{std::move(reader->entries), reader->dataOffset};
  (void)reader->Close();
  return index;
}

// ---- single passes -------------------------------------------------------------------------

Result<std::string> readOneVPKFile(const std::string& packagePath, std::string_view internalPath) {
  auto dir = readDirectory(packagePath, 0);
  if (!dir) return std::unexpected(dir.error());
  std::optional<TreeEntry> found;
  std::string full;
  // Lengths are compared first, so most entries are skipped without building their path. The match
  // is exact: unlike vpkReader lookups, neither case nor separators are normalised.
  WalkEnd end = walkTree(dir->tree, [&](const TreeEntry& e) {
    if (fullPathLength(e) != internalPath.size()) return true;
    full.clear();
    appendFullPath(full, e);
    if (full != internalPath) return true;
    found = e;
    // Stopping at the first match means a path stored twice yields its first record here, where
    // vpkEntryIndex keeps the last.
    return false;
  });
  if (!found) {
    // A walk that ran past the tree's end makes a missing file a corrupt-directory error instead.
    if (end == WalkEnd::overrun) return fail("VPK 目录损坏");
    return fail(fmt::format("文件未找到: {}", internalPath));
  }

  std::string content(found->preload);
  // With no stored data, the content is the preload alone: nothing is read and no archive is
  // opened.
  if (found->length == 0) return content;
  const std::string what(internalPath);
  if (found->archiveIndex == kVPKEmbeddedArchive) {
    const int64_t at = dir->headerSize + dir->treeSize + static_cast<int64_t>(found->offset);
    if (auto r = readAt(dir->file.fd(), dir->file.size(), at, found->length, content, packagePath);
        !r)
      return fail_wrap(fmt::format("读取 VPK 文件数据失败 {}: ", what), r.error());
    return content;
  }
  std::string archivePath = vpkArchivePath(packagePath, found->archiveIndex);
  // The archive is opened for this one call and is not cached.
  auto arch = openForRead(archivePath);
  if (!arch)
    return fail_wrap(fmt::format("无法打开 VPK 分卷 {}: ", baseName(archivePath)), arch.error());
  if (auto r = readAt(arch->fd(), arch->size(), found->offset, found->length, content, archivePath);
      !r)
    return fail_wrap(fmt::format("读取 VPK 文件数据失败 {}: ", what), r.error());
  return content;
}

}  // namespace quivlet::vpk
