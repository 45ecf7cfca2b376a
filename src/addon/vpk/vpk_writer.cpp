// Writing single-file version-1 packages in memory, and packing folders into them.
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>

#include "addon/vpk/vpk_internal.h"
#include "addon/vpk/vpk_walk.h"
#include "util/files.h"

namespace quivlet::vpk {

using namespace detail;
namespace fs = std::filesystem;

namespace {

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string lowered(std::string s) {
  lowerASCII(s);
  return s;
}

// One entry being packed. The exact spellings are written to the tree and keep case-only
// differences apart, while the lowered copies place such entries next to each other when sorting.
struct Item {
  std::string ext, dir, name;     // as written (" " for no extension / the root)
  std::string lext, ldir, lname;  // ordering keys
  size_t index = 0;               // position in the caller's list
};

// Builds the package from (path, data) pairs. When consume is set, each data buffer is
// released once it is copied, so packing a folder holds its files in memory only once.
Result<std::string> build(std::vector<std::string_view> paths, std::vector<std::string*> datas,
                          bool consume) {
  // Each path is split into directory, name and extension; an empty name or any NUL byte is
  // rejected, since a NUL ends every string in the tree.
  std::vector<Item> items(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    vpkPathParts parts = splitVPKInternalPath(paths[i]);
    if (parts.name.empty() || parts.dir.find('\0') != std::string::npos ||
        parts.name.find('\0') != std::string::npos || parts.ext.find('\0') != std::string::npos)
      return fail(fmt::format("无效的 VPK 内部路径: {:?}", paths[i]));
    Item& it = items[i];
    it.ext = parts.ext.empty() ? " " : std::move(parts.ext);
    it.dir = parts.dir.empty() ? " " : std::move(parts.dir);
    it.name = std::move(parts.name);
    it.lext = lowered(it.ext);
    it.ldir = lowered(it.dir);
    it.lname = lowered(it.name);
    it.index = i;
  }
  // Entries sharing an extension, and within it a directory, must be adjacent because each
  // extension and directory is written once per group. Example: "a/b.txt", "c.txt", "a/d.TXT" sort
  // to TXT/a/d, then txt/" "/c, then txt/a/b, since the lowered keys tie, "TXT" sorts before
  // "txt", and " " before "a". Stable sorting keeps the caller's order among names differing only
  // in case.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::tie(a.lext, a.ext, a.ldir, a.dir, a.lname) <
           std::tie(b.lext, b.ext, b.ldir, b.dir, b.lname);
  });

  std::string tree;
  uint64_t offset = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    // A change of extension also starts a new directory group, even when the directory string
    // repeats.
    bool newExt = i == 0 || items[i - 1].ext != it.ext;
    bool newDir = newExt || items[i - 1].dir != it.dir;
    if (newExt) tree.append(it.ext).push_back('\0');
    if (newDir) tree.append(it.dir).push_back('\0');
    // Each record is the name, the CRC-32 of the data, a zero 16-bit field, the archive index
    // constant, the 32-bit offset and size, and 0xFFFF.
    const std::string& data = *datas[it.index];
    // Offsets and sizes are 32-bit, so each file and the running total must both fit; files of 3
    // GiB and 1.5 GiB fail at the second.
    if (data.size() > 0xFFFFFFFFull || offset + data.size() > 0xFFFFFFFFull)
      return fail("VPK 数据超过 4 GiB，无法打包");
    tree.append(it.name).push_back('\0');
    put32(tree, static_cast<uint32_t>(
                    crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size())));
    put16(tree, 0);
    put16(tree, kVPKEmbeddedArchive);
    put32(tree, static_cast<uint32_t>(offset));
    put32(tree, static_cast<uint32_t>(data.size()));
    put16(tree, 0xFFFF);
    offset += data.size();
    // An empty string (a lone NUL) closes each directory group and another closes each extension
    // group; the NUL after the loop closes the list of extensions.
    bool lastInDir =
        i + 1 == items.size() || items[i + 1].ext != it.ext || items[i + 1].dir != it.dir;
    bool lastInExt = i + 1 == items.size() || items[i + 1].ext != it.ext;
    if (lastInDir) tree.push_back('\0');
    if (lastInExt) tree.push_back('\0');
  }
  tree.push_back('\0');
  if (tree.size() > 0xFFFFFFFFull) return fail("VPK 目录超过 4 GiB，无法打包");

  // The header is three 32-bit words (signature, version 1, tree size), hence the 12 in the
  // reserve.
  std::string out;
  out.reserve(12 + tree.size() + offset);
  put32(out, kVPKSignature);
  put32(out, 1);
  put32(out, static_cast<uint32_t>(tree.size()));
  out.append(tree);
  // Data is appended in sorted order, the same order the offsets were summed in, so each record's
  // offset points at its own bytes.
  for (const Item& it : items) {
    std::string* data = datas[it.index];
    out.append(*data);
    // Swapping with an empty string releases the buffer's memory, not just its contents.
    if (consume) std::string().swap(*data);
  }
  return out;
}

}  // namespace

Result<std::string> buildVPKv1(const std::vector<vpkPackEntry>& entries) {
  std::vector<std::string_view> paths;
  std::vector<std::string*> datas;
  for (const vpkPackEntry& e : entries) {
    paths.push_back(e.Path);
    datas.push_back(const_cast<std::string*>(&e.Data));  // read only: consume is off
  }
  return build(std::move(paths), std::move(datas), false);
}

Result<std::string> BuildVPK(const std::unordered_map<std::string, std::string>& files) {
  std::vector<std::string_view> paths;
  std::vector<std::string*> datas;
  for (const auto& [path, data] : files) {
    paths.push_back(path);
    datas.push_back(const_cast<std::string*>(&data));  // read only: consume is off
  }
  return build(std::move(paths), std::move(datas), false);
}

// Files are read whole during the walk and held in entries until build copies them out; paths that
// normalise to empty or "." are skipped, and a folder that yields no files is an error.
Result<vpkPackedDir> packDir(const fs::path& folder) {
  std::vector<vpkPackEntry> entries;
  auto walked = walkFolderFiles(
      folder, [&](const fs::path& file, const std::string& rel, uintmax_t) -> Result<> {
        std::string path = normalizeVPKPath(rel);
        if (path.empty() || path == ".") return {};
        auto bytes = readWholeFile(file);
        if (!bytes)
          return fail_wrap(fmt::format("读取文件失败 {}: ", file.string()), bytes.error());
        entries.push_back(vpkPackEntry{std::move(path), std::move(*bytes)});
        return {};
      });
  if (!walked) return fail_wrap("遍历目录失败: ", walked.error());
  if (entries.empty()) return fail("目录中没有可打包的文件");

  std::vector<std::string_view> paths;
  std::vector<std::string*> datas;
  for (vpkPackEntry& e : entries) {
    paths.push_back(e.Path);
    datas.push_back(&e.Data);
  }
  // With consume set, each entry's Data is emptied as it is copied; the file count still uses
  // entries.size(), which does not change.
  auto bytes = build(std::move(paths), std::move(datas), true);
  if (!bytes) return std::unexpected(bytes.error());
  return vpkPackedDir{std::move(*bytes), static_cast<int>(entries.size()), folderBaseName(folder)};
}

// Example: "/home/u/maps/" is packed to "/home/u/maps.vpk" beside the folder, with the base name
// passed through sanitizeFileName and the file replaced atomically.
Result<std::string> packDirToVPK(const std::string& folder) {
  if (auto checked = checkFolder(folder); !checked) return std::unexpected(checked.error());
  auto packed = packDir(folder);
  if (!packed) return std::unexpected(packed.error());
  fs::path out = folderParent(folder) / (sanitizeFileName(packed->baseName) + ".vpk");
  if (auto w = util::write_file_atomic(out, packed->bytes); !w)
    return fail_wrap("写入 VPK 失败: ", w.error());
  return out.string();
}

// ---- package browser records ------------------------------------------------------------

void to_json(nlohmann::json& j, const VPKFileEntry& e) {
  j = nlohmann::json{{"path", e.Path}, {"size", e.Size}};
}
void write_json(util::JsonOut& out, const VPKFileEntry& e) {
  out.begin_object();
  out.field("path", e.Path);
  out.field("size", e.Size);
  out.end_object();
}
void from_json(const nlohmann::json& j, VPKFileEntry& e) {
  e.Path = j.value("path", "");
  e.Size = j.value("size", int64_t{0});
}
nlohmann::json vpkFileEntriesJSON(const std::vector<VPKFileEntry>& entries) {
  // An empty list becomes JSON null, not an empty array.
  if (entries.empty()) return nullptr;
  return nlohmann::json(entries);
}

// Files are not read; sizes come from the walk (a link gives its target's size), and backslashes
// become '/' so every listed path uses one separator.
Result<std::vector<VPKFileEntry>> listDirFiles(const std::string& folder) {
  if (auto checked = checkFolder(folder); !checked) return std::unexpected(checked.error());
  std::vector<VPKFileEntry> out;
  auto walked = walkFolderFiles(
      folder, [&](const fs::path&, const std::string& rel, uintmax_t size) -> Result<> {
        std::string path = rel;
        std::replace(path.begin(), path.end(), '\\', '/');
        out.push_back(VPKFileEntry{std::move(path), static_cast<int64_t>(size)});
        return {};
      });
  if (!walked) return fail_wrap("遍历目录失败: ", walked.error());
  return out;
}

}  // namespace quivlet::vpk
