// The listing pass: every entry's path and size in tree order, as views into the tree.
//
// The walk of a tree is one chain of dependent steps: each string's place is known only once
// the string before it has been scanned. A large tree is therefore walked by two walkers at
// once: the first from the start, the second from a likely name half-way through. Their
// chains are independent, so the processor runs them side by side. The second walker's work
// is kept only when the first lands exactly on its start while reading names; then the two
// walks are the one walk split in two, and the second walker's first folder and extension
// (which it could not know) are the first walker's last ones. Otherwise the first walks on
// alone and the second's work is dropped, so a wrong guess costs time, never a wrong listing.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "addon/vpk/vpk_internal.h"

namespace quivlet::vpk {

using namespace detail;

namespace {

// Trees smaller than this are walked by one walker: a second one would save less than its
// setting up costs.
constexpr size_t kTwoWalkersFrom = 16 * 1024;
// How far past the middle a second start is looked for.
constexpr size_t kStartSearch = 4096;

enum class Level : uint8_t { name, folder, extension };

// A folder block as a walker met it. A null view is one the second walker started inside of
// and so could not read: its folder string, or the extension of the blocks before its first
// extension string.
struct FolderSeen {
  std::string_view dir, ext;
};

struct Walker {
  const char* p;                    // the next string
  vpkListing::Item* item;           // where the next item goes
  Level level;
  uint32_t folder = 0;              // index into folders of the current block
  std::string_view ext;             // the current extension
  std::vector<FolderSeen> folders;  // in the order met
};

// Reads one string of the tree; false when the walker has finished (the tree's last NUL, or
// a record or preload running past the end, where the walk stops as every pass does).
inline bool step(Walker& w, const char* base, const char* end) {
  const size_t n = paddedStringLength(w.p);
  if (w.level == Level::name) [[likely]] {
    if (n != 0) [[likely]] {
      const char* r = w.p + n + 1;
      if (end - r < 18) [[unlikely]] return false;
      const uint32_t name = static_cast<uint32_t>(w.p - base);
      // The next name's place straight from this one; the preload count as a branch (almost
      // always zero), so the next name is read without waiting for the count to load.
      w.p += n + 19;
      if (const uint16_t preload = le16(r + 4); preload != 0) [[unlikely]] {
        if (end - w.p < preload) return false;
        w.p += preload;
#if defined(__GNUC__)
        asm("" : "+r"(w.p));  // keeps the compiler from folding the branch into an addition
#endif
      }
      *w.item++ = {name, static_cast<uint32_t>(n), w.folder};
      return true;
    }
    w.p += 1;
    w.level = Level::folder;
    return true;
  }
  const std::string_view s(w.p, n);
  w.p += n + 1;
  if (w.level == Level::folder) {
    if (n == 0) {
      w.level = Level::extension;
      return true;
    }
    w.folder = static_cast<uint32_t>(w.folders.size());
    w.folders.push_back({s, w.ext});
    w.level = Level::name;
    return true;
  }
  if (n == 0) return false;  // the end of the tree
  w.ext = s;
  w.level = Level::folder;
  return true;
}

inline bool terminatorAt(const char* p) { return le16(p) == 0xFFFF; }

// A likely name a little past the middle of the tree: right after a record's terminator (of
// an entry with no preload), a name whose own record ends in the terminator and is followed
// by another such name or the end of the folder. Null when none is found near.
const char* secondStart(const char* base, const char* end) {
  const char* q = base + (end - base) / 2;
  const char* const limit = std::min(end - 64, q + kStartSearch);
  for (; q < limit; ++q) {
    if (!terminatorAt(q - 2) || *q == 0) continue;
    const char* r = q + paddedStringLength(q) + 1;
    if (end - r < 40 || !terminatorAt(r + 16)) continue;
    if (le16(r + 4) >= end - r - 18) continue;
    const char* next = r + 18 + le16(r + 4);
    if (*next != 0) {
      const char* r2 = next + paddedStringLength(next) + 1;
      if (end - r2 < 18 || !terminatorAt(r2 + 16)) continue;
    }
    return q;
  }
  return nullptr;
}

void addFolder(vpkListing::Folder& f, std::string& affixes, const FolderSeen& seen) {
  f = {affixes.size(), 0, 0};
  if (seen.dir != " ") {
    affixes.append(seen.dir).push_back('/');
    f.prefixLength = static_cast<uint32_t>(seen.dir.size() + 1);
  }
  if (seen.ext != " ") {
    affixes.push_back('.');
    affixes.append(seen.ext);
    f.suffixLength = static_cast<uint32_t>(seen.ext.size() + 1);
  }
}

}  // namespace

Result<vpkListing> listVPKFiles(const std::string& path) {
  auto dir = readDirectory(path, 0);
  if (!dir) return std::unexpected(dir.error());
  const TreeBytes& tree = dir->tree;
  const char* const base = tree.data();
  const char* const end = base + tree.size();
  vpkListing listing;
  // Every entry takes at least 20 bytes of the tree (a name of one byte, its NUL and the
  // record), which bounds the count: no check per entry, and pages of the block that are
  // never written are never touched. The second walker's items start where the first
  // walker's could end at the most, and are moved down behind them at the end.
  listing.items_ = std::make_unique_for_overwrite<vpkListing::Item[]>(tree.size() / 20 + 2);
  vpkListing::Item* const items = listing.items_.get();

  Walker first{base, items, Level::extension};
  const char* const stop = tree.size() >= kTwoWalkersFrom ? secondStart(base, end) : nullptr;
  bool firstRuns = true;
  bool joined = false;
  Walker second{stop, nullptr, Level::name};
  if (stop) {
    second.item = items + (stop - base) / 20;
    second.folders.push_back({});  // the block it starts in
    bool secondRuns = true;
    while (firstRuns) {
      if (first.p >= stop) {
        joined = first.p == stop && first.level == Level::name;
        break;
      }
      firstRuns = step(first, base, end);
      if (secondRuns) secondRuns = step(second, base, end);
    }
    while (joined && secondRuns) secondRuns = step(second, base, end);
  }
  while (!joined && firstRuns) firstRuns = step(first, base, end);

  std::vector<FolderSeen>& folders = first.folders;
  listing.firstCount_ = static_cast<size_t>(first.item - items);
  listing.count_ = listing.firstCount_;
  if (joined) {
    // The second walker's items stay where it wrote them, numbered after the first's; its
    // folders follow the first's. Its first block is the first walker's last one, and its
    // blocks before its first extension string have the first walker's last extension.
    listing.secondItems_ = static_cast<size_t>(stop - base) / 20;
    listing.count_ += static_cast<size_t>(second.item - (items + listing.secondItems_));
    listing.secondFolders_ = static_cast<uint32_t>(folders.size());
    second.folders[0] = folders[first.folder];
    for (FolderSeen& f : second.folders)
      if (f.ext.data() == nullptr) f.ext = first.ext;
    folders.insert(folders.end(), second.folders.begin(), second.folders.end());
  }
  listing.folders_.resize(folders.size());
  for (size_t i = 0; i < folders.size(); ++i)
    addFolder(listing.folders_[i], listing.affixes_, folders[i]);
  listing.tree_ = dir->tree.release();
  return listing;
}

const vpkListing::Item& vpkListing::item(size_t i) const {
  return i < firstCount_ ? items_[i] : items_[i - firstCount_ + secondItems_];
}

void vpkListing::appendPath(size_t i, std::string& out) const {
  const Item& it = item(i);
  const Folder& f = folders_[it.folder + (i < firstCount_ ? 0 : secondFolders_)];
  const char* affix = affixes_.data() + f.affixes;
  const size_t at = out.size();
  const size_t size = at + f.prefixLength + it.nameLength + f.suffixLength;
  // The size is returned as computed here: this library's version may pass a larger one.
  out.resize_and_overwrite(size, [&](char* to, size_t) {
    to += at;
    std::memcpy(to, affix, f.prefixLength);
    std::memcpy(to + f.prefixLength, tree_.get() + it.name, it.nameLength);
    std::memcpy(to + f.prefixLength + it.nameLength, affix + f.prefixLength, f.suffixLength);
    return size;
  });
}

std::string vpkListing::path(size_t i) const {
  std::string out;
  appendPath(i, out);
  return out;
}

int64_t vpkListing::fileSize(size_t i) const {
  const Item& it = item(i);
  const char* record = tree_.get() + it.name + it.nameLength + 1;
  return static_cast<int64_t>(le16(record + 4)) + le32(record + 12);
}

Result<std::vector<VPKFileInfo>> listVPKFilesWithSize(const std::string& path) {
  auto listing = listVPKFiles(path);
  if (!listing) return std::unexpected(listing.error());
  std::vector<VPKFileInfo> files(listing->size());
  for (size_t i = 0; i < files.size(); ++i) {
    listing->appendPath(i, files[i].Path);
    files[i].Size = listing->fileSize(i);
  }
  return files;
}

void to_json(nlohmann::json& j, const vpkListing& listing) {
  if (listing.empty()) {
    j = nullptr;
    return;
  }
  j = nlohmann::json::array();
  for (size_t i = 0; i < listing.size(); ++i)
    j.push_back(VPKFileEntry{listing.path(i), listing.fileSize(i)});
}

void write_json(util::JsonOut& out, const vpkListing& listing) {
  if (listing.empty()) {
    out.null();
    return;
  }
  // One record reused for every entry: its path's room is allocated once.
  VPKFileEntry entry;
  out.begin_array();
  for (size_t i = 0; i < listing.size(); ++i) {
    entry.Path.clear();
    listing.appendPath(i, entry.Path);
    entry.Size = listing.fileSize(i);
    write_json(out, entry);
  }
  out.end_array();
}

}  // namespace quivlet::vpk
