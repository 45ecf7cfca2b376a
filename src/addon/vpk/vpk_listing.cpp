// The listing pass: every entry's path and size in tree order, as views into the tree.
//
// The walk of a tree is one chain of dependent steps: each string's place is known only once
// the string before it has been scanned. A large tree is therefore walked by three walkers
// at once: one from the start, the others from likely names a third and two thirds of the way
// in. Their chains are independent, so the processor runs them side by side. A walker's work
// is kept only when the walker before it lands exactly on its start while reading names;
// then the walks are the one walk split in parts, and a later part's first folder and
// extension (which its walker could not know) are the last ones of the part before.
// Otherwise the walker before walks on past that start and the work begun there is dropped,
// so a wrong guess costs time, never a wrong listing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "addon/vpk/vpk_internal.h"

namespace quivlet::vpk {

using namespace detail;

namespace {

// Trees smaller than this are walked by one walker: more would save less than their setting
// up costs.
constexpr size_t kSharedFrom = 16 * 1024;
// How far past its place a walker's start is looked for.
constexpr size_t kStartSearch = 4096;

enum class Level : uint8_t { name, folder, extension };

// Folder blocks as a walker meets them (vpkListing::Folder), counting names from its own
// first. A null view is one a walker started inside of and so could not read: its first
// folder string, or the extension of the blocks before its first extension string.
using Folder = vpkListing::Folder;

// What a walker notes of folder blocks, apart from the walker itself: the walker's own state
// stays in registers while it walks, which it could not if a container it owns were grown
// through a call.
struct FolderLog {
  uint32_t* names;            // where this walker's names start
  std::string_view ext;       // the current extension
  std::vector<Folder> folders;  // in the order met
};

struct Walker {
  const char* p;     // the next string
  uint32_t* name;    // where the next name's offset goes
  Level level;
  FolderLog* log;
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
      // " " is turned into none at the end.
      w.log->folders.push_back({s, w.log->ext, static_cast<size_t>(w.name - w.log->names)});
      w.level = Level::name;
      return true;
    case Level::extension:
      if (n == 0) return false;  // the end of the tree
      w.log->ext = s;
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

// A likely name a little past from: right after a record's terminator (of an entry with no
// preload), a name whose own record ends in the terminator and is followed by another such
// name or the end of the folder. Null when none is found near.
const char* likelyName(const char* from, const char* end) {
  const char* q = from;
  const char* const limit = std::min(end - 64, q + kStartSearch);
  for (; q < limit; ++q) {
    if (!terminatorAt(q - 2) || le16(q - 14) != 0 || *q == 0) continue;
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
  // never written are never touched. A walker started at s writes its names from slot
  // s / 20 + k (k: its number): the walker before it lists at most (s - start) / 20 names
  // rounded up before it reaches or passes s, so it never writes into a later walker's slots
  // while that one's work may still be kept.
  listing.names_ = std::make_unique_for_overwrite<uint32_t[]>(tree.size() / 20 + 3);
  uint32_t* const names = listing.names_.get();

  // Three walkers: a from the start, b and c from likely names a third and two thirds in.
  const bool shared = tree.size() >= kSharedFrom;
  const char* const sb = shared ? likelyName(base + tree.size() / 3, end) : nullptr;
  const char* const sc = sb ? likelyName(std::max(base + tree.size() * 2 / 3, sb + 1), end) : nullptr;
  auto namesAt = [&](const char* start, size_t k) {
    return start ? names + (start - base) / 20 + k : nullptr;
  };
  FolderLog la{names}, lb{namesAt(sb, 1)}, lc{namesAt(sc, 2)};
  la.folders.reserve(256);
  lb.folders.push_back({});  // the blocks they start in
  lc.folders.push_back({});
  Walker a{base, names, Level::extension, &la};
  Walker b{sb, lb.names, Level::name, &lb};
  Walker c{sc, lc.names, Level::name, &lc};
  bool ra = true, rb = sb != nullptr, rc = sc != nullptr;
  auto lands = [](const Walker& w, bool runs, const char* at) {
    return runs && w.p == at && w.level == Level::name;
  };
  std::vector<Walker*> parts{&a};
  if (sc) {
    while (a.p < sb && b.p < sc && ra && rb && rc) {
      ra = step(a, base, end);
      rb = step(b, base, end);
      rc = step(c, base, end);
    }
  }
  if (sb) {
    // a up to b's start, b up to c's (or the end), side by side.
    const char* const bStop = sc ? sc : end + 1;
    while (a.p < sb && b.p < bStop && ra && rb) {
      ra = step(a, base, end);
      rb = step(b, base, end);
    }
    while (a.p < sb && ra) ra = step(a, base, end);
    if (lands(a, ra, sb)) {
      parts.push_back(&b);
      while (b.p < bStop && rb) rb = step(b, base, end);
      if (sc && lands(b, rb, sc)) parts.push_back(&c);
    } else if (sc) {
      // b was passed: a heads for c's start instead.
      while (a.p < sc && ra) ra = step(a, base, end);
      if (lands(a, ra, sc)) parts.push_back(&c);
    }
  }
  Walker& last = *parts.back();
  bool& lastRuns = &last == &a ? ra : &last == &b ? rb : rc;
  while (lastRuns) lastRuns = step(last, base, end);

  // The parts in order make up the one walk. A part's names stay where its walker wrote
  // them, numbered after the part before; its first block is the last one before it
  // continued, and its blocks before its first extension string have the last extension.
  std::vector<Folder>& folders = la.folders;
  std::string_view ext = la.ext;
  listing.count_ = 0;
  for (Walker* part : parts) {
    FolderLog& log = *part->log;
    if (part != &a) {
      log.folders[0].dir = folders.back().dir;
      for (Folder& f : log.folders) {
        if (f.ext.data() == nullptr) f.ext = ext;
        f.first += listing.count_;
      }
      folders.insert(folders.end(), log.folders.begin(), log.folders.end());
      if (log.ext.data() != nullptr) ext = log.ext;
    }
    listing.parts_.push_back({listing.count_, static_cast<size_t>(log.names - names)});
    listing.count_ += static_cast<size_t>(part->name - log.names);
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
  size_t part = parts_.size() - 1;
  while (parts_[part].first > i) --part;
  return tree_.get() + names_[i - parts_[part].first + parts_[part].stored];
}

size_t vpkListing::folderOf(size_t i) const {
  auto after = std::upper_bound(folders_.begin(), folders_.end(), i,
                                [](size_t at, const Folder& f) { return at < f.first; });
  return static_cast<size_t>(after - folders_.begin()) - 1;
}

namespace {

// Copies n bytes in 16-byte pieces: up to 15 bytes past n are read and written, so the
// source must lie in the padded tree and the target have room. A fixed-size copy is a load
// and a store, where a call to copy a few bytes of any length costs more than the copy.
inline char* copyPieces(char* to, const char* from, size_t n) {
  for (size_t i = 0; i < n; i += 16) std::memcpy(to + i, from + i, 16);
  return to + n;
}

}  // namespace

void vpkListing::appendPath(size_t i, size_t folder, std::string& out) const {
  const Folder& f = folders_[folder];
  const char* nameAt = name(i);
  const size_t nameLength = paddedStringLength(nameAt);
  const size_t size = (f.dir.empty() ? 0 : f.dir.size() + 1) + nameLength +
                      (f.ext.empty() ? 0 : f.ext.size() + 1);
  // Most paths are joined in pieces on the stack and appended with one copy.
  constexpr size_t kShort = 256;
  if (size <= kShort) {
    char joined[kShort + 48];
    char* to = joined;
    if (!f.dir.empty()) {
      to = copyPieces(to, f.dir.data(), f.dir.size());
      *to++ = '/';
    }
    to = copyPieces(to, nameAt, nameLength);
    if (!f.ext.empty()) {
      *to++ = '.';
      to = copyPieces(to, f.ext.data(), f.ext.size());
    }
    out.append(joined, size);
    return;
  }
  out.append(f.dir);
  if (!f.dir.empty()) out.push_back('/');
  out.append(nameAt, nameLength);
  if (!f.ext.empty()) out.append(".").append(f.ext);
}

std::string vpkListing::path(size_t i) const {
  std::string out;
  appendPath(i, folderOf(i), out);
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
