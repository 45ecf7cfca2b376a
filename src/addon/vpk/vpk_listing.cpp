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

// Folder blocks as a walker meets them (vpkListing::Folder), counting names from its own
// first. A null view is one the second walker started inside of and so could not read: its
// first folder string, or the extension of the blocks before its first extension string.
using Folder = vpkListing::Folder;

struct Walker {
  const char* p;                    // the next string
  uint32_t* name;                   // where the next name's offset goes
  uint32_t* const names;            // where this walker's names start
  Level level;
  std::string_view ext;             // the current extension
  std::vector<Folder> folders;      // in the order met
};

// Folder and extension strings, and the empty name that ends a folder: rare, kept out of
// the loop of names.
inline bool levelStep(Walker& w, size_t n) {
  const std::string_view s(w.p, n);
  w.p += n + 1;
  switch (w.level) {
    case Level::name:
      w.level = Level::folder;
      return true;
    case Level::folder:
      if (n == 0) {
        w.level = Level::extension;
        return true;
      }
      w.folders.push_back({s, w.ext, static_cast<size_t>(w.name - w.names)});  // " " later
      w.level = Level::name;
      return true;
    case Level::extension:
      if (n == 0) return false;  // the end of the tree
      w.ext = s;
      w.level = Level::folder;
      return true;
  }
  return false;
}

// Reads one string of the tree; false when the walker has finished (the tree's last NUL, or
// a record or preload running past the end, where the walk stops as every pass does).
inline bool step(Walker& w, const char* base, const char* end) {
  const size_t n = paddedStringLength(w.p);
  if (w.level != Level::name || n == 0) [[unlikely]]
    return levelStep(w, n);
  // The next name's place straight from this one; the preload count as a branch (almost
  // always zero), so the next name is read without waiting for the count to load.
  const char* next = w.p + n + 19;
  if (next > end) [[unlikely]] return false;
  if (const uint16_t preload = le16(next - 14); preload != 0) [[unlikely]] {
    if (end - next < preload) return false;
    next += preload;
#if defined(__GNUC__)
    asm("" : "+r"(next));  // keeps the compiler from folding the branch into an addition
#endif
  }
  *w.name++ = static_cast<uint32_t>(w.p - base);
  w.p = next;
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
  // never written are never touched. The second walker's names start where the first
  // walker's could end at the most.
  listing.names_ = std::make_unique_for_overwrite<uint32_t[]>(tree.size() / 20 + 2);
  uint32_t* const names = listing.names_.get();

  const char* const stop = tree.size() >= kTwoWalkersFrom ? secondStart(base, end) : nullptr;
  uint32_t* const secondNames = stop ? names + (stop - base) / 20 : nullptr;
  Walker first{base, names, names, Level::extension};
  Walker second{stop, secondNames, secondNames, Level::name};
  first.folders.reserve(256);
  bool firstRuns = true;
  bool joined = false;
  if (stop) {
    second.folders.push_back({});  // the block it starts in
    bool secondRuns = true;
    // Side by side while both walk, then the first alone up to the second's start.
    while (first.p < stop && firstRuns && secondRuns) {
      firstRuns = step(first, base, end);
      secondRuns = step(second, base, end);
    }
    while (first.p < stop && firstRuns) firstRuns = step(first, base, end);
    joined = firstRuns && first.p == stop && first.level == Level::name;
    while (joined && secondRuns) secondRuns = step(second, base, end);
  }
  while (!joined && firstRuns) firstRuns = step(first, base, end);

  std::vector<Folder>& folders = first.folders;
  listing.firstCount_ = static_cast<size_t>(first.name - names);
  listing.count_ = listing.firstCount_;
  if (joined) {
    // The second walker's names stay where it wrote them, numbered after the first's, and
    // its folders follow the first's. Its first block is the first walker's last one
    // continued, and its blocks before its first extension string have the first walker's
    // last extension.
    listing.secondNames_ = static_cast<size_t>(secondNames - names);
    listing.count_ += static_cast<size_t>(second.name - secondNames);
    second.folders[0].dir = folders.back().dir;
    for (Folder& f : second.folders) {
      if (f.ext.data() == nullptr) f.ext = first.ext;
      f.first += listing.firstCount_;
    }
    folders.insert(folders.end(), second.folders.begin(), second.folders.end());
  }
  // A folder or extension of one space stands for none: no "<dir>/" or ".<ext>".
  for (Folder& f : folders) {
    if (f.dir == " ") f.dir.remove_suffix(1);
    if (f.ext == " ") f.ext.remove_suffix(1);
  }
  listing.folders_ = std::move(folders);
  listing.tree_ = dir->tree.release();
  return listing;
}

const char* vpkListing::name(size_t i) const {
  return tree_.get() + names_[i < firstCount_ ? i : i - firstCount_ + secondNames_];
}

size_t vpkListing::folderOf(size_t i) const {
  auto after = std::upper_bound(folders_.begin(), folders_.end(), i,
                                [](size_t at, const Folder& f) { return at < f.first; });
  return static_cast<size_t>(after - folders_.begin()) - 1;
}

void vpkListing::appendPath(size_t i, size_t folder, std::string& out) const {
  const Folder& f = folders_[folder];
  const char* nameAt = name(i);
  const size_t nameLength = paddedStringLength(nameAt);
  const size_t prefix = f.dir.empty() ? 0 : f.dir.size() + 1;
  const size_t suffix = f.ext.empty() ? 0 : f.ext.size() + 1;
  const size_t at = out.size();
  const size_t size = at + prefix + nameLength + suffix;
  // The size is returned as computed here: this library's version may pass a larger one.
  out.resize_and_overwrite(size, [&](char* to, size_t) {
    to += at;
    if (prefix != 0) {
      std::memcpy(to, f.dir.data(), f.dir.size());
      to[f.dir.size()] = '/';
    }
    std::memcpy(to + prefix, nameAt, nameLength);
    if (suffix != 0) {
      to[prefix + nameLength] = '.';
      std::memcpy(to + prefix + nameLength + 1, f.ext.data(), f.ext.size());
    }
    return size;
  });
}

void vpkListing::appendPath(size_t i, std::string& out) const { appendPath(i, folderOf(i), out); }

std::string vpkListing::path(size_t i) const {
  std::string out;
  appendPath(i, out);
  return out;
}

int64_t vpkListing::fileSize(size_t i) const {
  const char* nameAt = name(i);
  const char* record = nameAt + paddedStringLength(nameAt) + 1;
  return static_cast<int64_t>(le16(record + 4)) + le32(record + 12);
}

Result<std::vector<VPKFileInfo>> listVPKFilesWithSize(const std::string& path) {
  auto listing = listVPKFiles(path);
  if (!listing) return std::unexpected(listing.error());
  std::vector<VPKFileInfo> files(listing->size());
  listing->forEach([&](size_t i, size_t folder) {
    listing->appendPath(i, folder, files[i].Path);
    files[i].Size = listing->fileSize(i);
  });
  return files;
}

void to_json(nlohmann::json& j, const vpkListing& listing) {
  if (listing.empty()) {
    j = nullptr;
    return;
  }
  j = nlohmann::json::array();
  listing.forEach([&](size_t i, size_t folder) {
    VPKFileEntry entry{{}, listing.fileSize(i)};
    listing.appendPath(i, folder, entry.Path);
    j.push_back(entry);
  });
}

void write_json(util::JsonOut& out, const vpkListing& listing) {
  if (listing.empty()) {
    out.null();
    return;
  }
  // One record reused for every entry: its path's room is allocated once.
  VPKFileEntry entry;
  out.begin_array();
  listing.forEach([&](size_t i, size_t folder) {
    entry.Path.clear();
    listing.appendPath(i, folder, entry.Path);
    entry.Size = listing.fileSize(i);
    write_json(out, entry);
  });
  out.end_array();
}

}  // namespace quivlet::vpk
