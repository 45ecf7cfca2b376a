// VPK packages: the game's add-on and content archives. Reading (four passes over the
// directory tree), writing single-file version-1 packages, and extraction.
//
// On-disk layout (all integers little-endian)
// -------------------------------------------
//
//   header v1 (12 bytes)     u32 signature 0x55AA1234 (bytes 34 12 AA 55)
//                            u32 version   2 selects the long header; any other value reads as 1
//                            u32 tree size byte length of the directory tree after the header
//   header v2 (28 bytes)     the same three fields, then four u32 section sizes (file data,
//                            archive checksums, other checksums, signature), skipped unread
//   directory tree           three nested lists of NUL-terminated strings:
//                              extension  (no dot; " " = no extension; "" ends the tree)
//                                path     ("/"-separated; " " = root; "" ends the extension)
//                                  name   (no extension; "" ends the path), then at once:
//                                    entry record (18 bytes, below) + preload bytes
//   data                     bytes of entries whose archive index is 0x7FFF, addressed from
//                            the end of the tree (header size + tree size)
//
//   entry record (18 bytes)  +0  u32 CRC-32 of the content (never verified when reading)
//                            +4  u16 preload count: content bytes stored inline after the record
//                            +6  u16 archive index: 0x7FFF = this file's data section, else the
//                                    numbered archive "<stem>_%03d.vpk" of "<stem>_dir.vpk"
//                            +8  u32 offset of the stored bytes (data section or archive start)
//                            +12 u32 length of the stored bytes (preload not counted)
//                            +16 u16 terminator, 0xFFFF when well formed (never checked)
//
//   content of an entry      preload bytes followed by the stored bytes
//   full path of an entry    "<path>/<name>.<ext>"; "<path>/" is left out for the root " ",
//                            ".<ext>" is left out for the extension " "
//
// Walking the tree reads each string up to its NUL (or the end of the tree; at or past the
// end a string is empty). A record or its preload bytes that do not fit in the tree end the
// walk: the reader and the listing keep what came before, `readOneVPKFile` and selected
// extraction fail with "VPK 目录损坏".
//
// Written packages (`buildVPKv1`) are version 1 with no preload: extensions, then paths,
// then names, each level in ascending order of the lower-cased text; data follows the tree
// in tree order.
//
// Thread safety: no shared state. A `vpkReader` is used by one task at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/error.h"
#include "util/json_out.h"

namespace quivlet::vpk {

inline constexpr uint32_t kVPKSignature = 0x55AA1234;
inline constexpr uint16_t kVPKEmbeddedArchive = 0x7FFF;   // archive index of the data section
inline constexpr uint32_t kVPKMaxReaderTree = 0x4000000;  // 64 MiB: larger trees are refused
inline constexpr uint32_t kVPKMaxRange = 0x40000000;      // 1 GiB: larger ranges are refused

// ---------------------------------------------------------------------------------------
// Paths

// Backslashes become slashes, empty segments (leading, doubled, trailing slashes) go.
// Case and "." / ".." segments are kept.
std::string normalizeVPKPath(std::string_view path);

struct vpkPathParts {
  std::string dir;   // "" for the root
  std::string name;  // file name without extension
  std::string ext;   // "" when none; "a.b.txt" → name "a.b", ext "txt"; ".cfg" → name ".cfg"
};
vpkPathParts splitVPKInternalPath(std::string_view path);

// "<stem>_%03d.vpk": the stem is the package path without "_dir.vpk", or without its
// extension when it has no such suffix.
std::string vpkArchivePath(std::string_view packagePath, int index);

// A file name safe on every desktop system: trimmed; the characters < > : " / \ | ? * and
// control characters become "_"; empty gives "package".
std::string sanitizeFileName(std::string_view text);

// The relative location an internal path may be written to inside an output folder, or
// nothing when the path would leave it (a ".." segment, an absolute path, a drive letter)
// or names no file at all. Backslashes count as separators; "." and empty segments go.
std::optional<std::filesystem::path> vpkSafeRelativePath(std::string_view internalPath);

// ---------------------------------------------------------------------------------------
// Reading

struct vpkEntryRef {
  uint16_t archiveIndex = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  std::string_view preload;  // the inline bytes, inside the tree the index keeps
};

class vpkReader;

// Lower-cased full path → entry, in tree order. Keys and preload bytes are views into
// buffers the index owns (one block of keys, the tree itself); lookups go through an
// open-addressed table of positions, so building it allocates three blocks however many
// entries there are, and moving it invalidates nothing.
class vpkEntryIndex {
 public:
  using Item = std::pair<std::string_view, vpkEntryRef>;

  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Throws std::out_of_range when the key is absent, as a map's at() does.
  const vpkEntryRef& at(std::string_view key) const;
  const vpkEntryRef* find(std::string_view key) const;
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  friend Result<vpkReader> openVPKReader(const std::string& path);
  // Adds an entry; a key already present keeps its place and takes the new record.
  void put(std::string_view key, const vpkEntryRef& ref);
  size_t slotOf(std::string_view key) const;

  std::unique_ptr<char[]> tree_;  // the tree's bytes (with zero padding after them)
  std::unique_ptr<char[]> keys_;
  std::vector<Item> items_;
  std::vector<uint32_t> slots_;  // 0 = free, else position in items_ + 1
};

// An open package with its index. Owns the directory file and every numbered archive it
// opened (on first use); `Close` or destruction closes them.
class vpkReader {
 public:
  vpkReader() = default;
  vpkReader(vpkReader&& other) noexcept;
  vpkReader& operator=(vpkReader&& other) noexcept;
  vpkReader(const vpkReader&) = delete;
  vpkReader& operator=(const vpkReader&) = delete;
  ~vpkReader();

  // Content size (preload + stored) of the entry; the path is normalised and lower-cased.
  std::optional<int64_t> Size(std::string_view path) const;
  // Bytes [start, start+n) of the entry's content, clipped to its size; empty when start
  // is at or past the end. One positioned read for the stored part.
  Result<std::string> ReadRange(std::string_view path, uint32_t start, uint32_t n);
  // Closes the archives, then the directory file. Closing twice is harmless.
  Result<> Close();

  std::string dirPath;     // the path the package was opened with
  int64_t dataOffset = 0;  // header size + tree size
  vpkEntryIndex entries;

 private:
  friend Result<vpkReader> openVPKReader(const std::string& path);
  struct OpenFile {
    int fd = -1;
    int64_t size = 0;
  };
  Result<OpenFile> archive(uint16_t index);

  OpenFile f_;
  std::unordered_map<uint16_t, OpenFile> archives_;
};

// Reads the header and the whole tree (at most 64 MiB) and indexes every entry.
Result<vpkReader> openVPKReader(const std::string& path);

struct vpkIndex {
  vpkEntryIndex entries;
  int64_t dataOffset = 0;
};
// The reader's index, with the package closed again.
Result<vpkIndex> parseVPKEntries(const std::string& path);

struct VPKFileInfo {
  std::string Path;  // full path as stored
  int64_t Size = 0;  // preload + stored length
};

// Every entry's full path (stored case, tree order) and content size, as views into the
// tree's bytes: the offset of each entry's name, and each folder's folder and extension
// strings with the number of its first entry. Paths are joined only when asked for, so a
// listing costs a few allocations and no copying of names, however many entries there are.
class vpkListing {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The i-th full path.
  std::string path(size_t i) const;
  // Preload + stored length, read from the entry's record.
  int64_t fileSize(size_t i) const;
  // Calls f(i, folder) for every entry in order, with its folder for appendPath, which
  // appends the entry's full path to out: cheaper than finding each entry's folder again.
  template <typename F>
  void forEach(F&& f) const {
    for (size_t folder = 0; folder < folders_.size(); ++folder) {
      const size_t last = folder + 1 < folders_.size() ? folders_[folder + 1].first : count_;
      for (size_t i = folders_[folder].first; i < last; ++i) f(i, folder);
    }
  }
  void appendPath(size_t i, size_t folder, std::string& out) const;
  // How many walkers shared the walk of the tree, for tests and benchmarks.
  size_t walkers() const { return parts_.size(); }

  struct Folder {
    std::string_view dir, ext;  // in the tree; empty for none (stored as " ")
    size_t first;               // the number of its first entry (none: the next's)
  };

 private:
  friend Result<vpkListing> listVPKFiles(const std::string& path);
  const char* name(size_t i) const;
  size_t folderOf(size_t i) const;
  std::unique_ptr<char[]> tree_;  // with zero padding after it
  // Name offsets in the tree, in one part per walker that shared the walk: entries from
  // `first` on are kept from names_[stored] on.
  std::unique_ptr<uint32_t[]> names_;
  struct Part {
    size_t first, stored;
  };
  std::vector<Part> parts_;
  size_t count_ = 0;
  std::vector<Folder> folders_;
};
Result<vpkListing> listVPKFiles(const std::string& path);

// The same listing as records of their own.
Result<std::vector<VPKFileInfo>> listVPKFilesWithSize(const std::string& path);
// A listing as the package browser receives it: [{"path","size"}…] in tree order, null when
// empty; write_json gives the same bytes as to_json's dump.
void to_json(nlohmann::json& j, const vpkListing& listing);
void write_json(util::JsonOut& out, const vpkListing& listing);

// Whole content of the entry whose full path equals internalPath byte for byte.
Result<std::string> readOneVPKFile(const std::string& packagePath, std::string_view internalPath);

// ---------------------------------------------------------------------------------------
// Writing

struct vpkPackEntry {
  std::string Path;  // internal path, split with splitVPKInternalPath
  std::string Data;
};

// A single-file version-1 package. Fails when a path names no file, holds a NUL byte, or
// the data or the tree do not fit the format's 32-bit offsets.
Result<std::string> buildVPKv1(const std::vector<vpkPackEntry>& entries);
Result<std::string> BuildVPK(const std::unordered_map<std::string, std::string>& files);

struct vpkPackedDir {
  std::string bytes;
  int files = 0;
  std::string baseName;  // the folder's own name
};
// Every regular file below folder (lexical walk order) packed under its relative path.
Result<vpkPackedDir> packDir(const std::filesystem::path& folder);

// Packs folder into "<parent>/<sanitized folder name>.vpk", replacing it; returns its path.
Result<std::string> packDirToVPK(const std::string& folder);

// A file inside a package or a folder, as the package browser shows it.
struct VPKFileEntry {
  std::string Path;  // "path"
  int64_t Size = 0;  // "size"
};
void to_json(nlohmann::json& j, const VPKFileEntry& e);
void from_json(const nlohmann::json& j, VPKFileEntry& e);
// The same text to_json's dump gives, written straight into a bridge answer.
void write_json(util::JsonOut& out, const VPKFileEntry& e);
// A list of entries; an empty list is JSON null.
nlohmann::json vpkFileEntriesJSON(const std::vector<VPKFileEntry>& entries);

// Every file below folder with its relative "/" path and size, in lexical walk order.
Result<std::vector<VPKFileEntry>> listDirFiles(const std::string& folder);

// ---------------------------------------------------------------------------------------
// Extraction

// Called after each written file: (files written, entries in the package, internal path).
using vpkProgressFn = std::function<void(int written, int total, const std::string& path)>;

// Every entry into outDir (created with parents). Entries whose paths would leave outDir
// are skipped and logged. A file that cannot be read (a missing or short archive) or
// written is skipped, nothing of it left behind, and the others are still extracted; the
// error then gives their count, the first few names and the first reason.
Result<> extractAllVPKFiles(const std::string& packagePath, const std::filesystem::path& outDir,
                            const vpkProgressFn& progress = {});

// Selected entries (exact stored path) to one or more target names inside outDir. Paths
// missing from the package are ignored; target folders are not created.
Result<> extractVPKFiles(const std::string& packagePath, const std::filesystem::path& outDir,
                         const std::unordered_map<std::string, std::vector<std::string>>& targets);

struct FileMapping {
  std::string Source;  // internal path, exact
  std::string Target;  // output file name
};
Result<> extractFilesMapped(const std::string& packagePath, const std::filesystem::path& outDir,
                            const std::vector<FileMapping>& mappings);

// Unpacks into the folder beside the package named after it (extension dropped).
Result<std::string> extractVPKToDir(const std::string& packagePath);
// Writes one entry beside the package under its last path segment ("file" when none).
Result<std::string> extractVPKFileBeside(const std::string& packagePath,
                                         const std::string& internalPath);
// "data:<mime>;base64,<content>" of one entry, the MIME type from its extension.
Result<std::string> readVPKImageDataURL(const std::string& packagePath,
                                        const std::string& internalPath);

}  // namespace quivlet::vpk
