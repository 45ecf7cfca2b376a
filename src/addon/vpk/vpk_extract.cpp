// Taking files out of packages: everything into a folder, selected entries under chosen
// names, one entry beside the package, and one entry as a data URL for previews.
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <map>

#include "addon/vpk/vpk_internal.h"
#include "util/files.h"
#include "util/log.h"

namespace quivlet::vpk {

using namespace detail;
namespace fs = std::filesystem;

namespace {

struct pendingEntry {
  std::string full;
  std::string_view preloadData;  // into the tree, which outlives the entry
  uint16_t archiveIndex = 0;
  uint32_t entryOffset = 0;
  uint32_t entryLength = 0;
};

// The sources of stored bytes of one package: its own data section and the numbered
// archives, opened on first use and closed with the package.
class EntrySources {
 public:
  EntrySources(const std::string& packagePath, const DirectoryFile& dir)
      : packagePath_(packagePath), dir_(dir) {}

  // Writes the entry's whole content to out: preload, then the stored bytes copied in
  // chunks. A failure to read is kept in readError so it is told apart from writing.
  Result<> copyTo(const pendingEntry& e, int out, std::optional<Error>& readError) {
    if (auto w = writeAll(out, e.preloadData); !w) return w;
    if (e.entryLength == 0) return {};
    int fd = dir_.file.fd();
    int64_t size = dir_.file.size();
    int64_t at = dir_.headerSize + dir_.treeSize + static_cast<int64_t>(e.entryOffset);
    std::string name = packagePath_;
    if (e.archiveIndex != kVPKEmbeddedArchive) {
      auto arch = archive(e.archiveIndex);
      if (!arch) {
        readError = arch.error();
        return std::unexpected(arch.error());
      }
      fd = (*arch)->fd();
      size = (*arch)->size();
      at = e.entryOffset;
      name = vpkArchivePath(packagePath_, e.archiveIndex);
    }
    constexpr uint64_t kChunk = 1 << 20;
    std::string buf;
    for (uint64_t done = 0; done < e.entryLength;) {
      uint64_t n = std::min<uint64_t>(kChunk, e.entryLength - done);
      buf.clear();
      if (auto r = readAt(fd, size, at + static_cast<int64_t>(done), n, buf, name); !r) {
        readError = Error{fmt::format("读取 VPK 文件数据失败 {}: {}", e.full, r.error().message)};
        return std::unexpected(*readError);
      }
      if (auto w = writeAll(out, buf); !w) return w;
      done += n;
    }
    return {};
  }

 private:
  // An archive that cannot be opened is tried once: its other entries get the same answer.
  Result<const FileHandle*> archive(uint16_t index) {
    if (auto it = archives_.find(index); it != archives_.end()) return &it->second;
    if (auto it = missing_.find(index); it != missing_.end()) return std::unexpected(it->second);
    std::string path = vpkArchivePath(packagePath_, index);
    auto opened = openForRead(path);
    if (!opened) {
      Error e{fmt::format("无法打开 VPK 分卷 {}: {}", fs::path(path).filename().string(),
                          opened.error().message)};
      missing_.emplace(index, e);
      return std::unexpected(e);
    }
    return &archives_.emplace(index, std::move(*opened)).first->second;
  }

  const std::string& packagePath_;
  const DirectoryFile& dir_;
  std::map<uint16_t, FileHandle> archives_;
  std::map<uint16_t, Error> missing_;
};

// Writes one entry to target; the messages tell a failed read from a failed write.
Result<> writeEntry(EntrySources& sources, const pendingEntry& e, const fs::path& target) {
  std::optional<Error> readError;
  auto w = replaceFileWith(target, [&](int fd) { return sources.copyTo(e, fd, readError); });
  if (w) return {};
  if (readError) return std::unexpected(*readError);
  return fail(fmt::format("写入文件失败 {}: {}", target.string(), w.error().message));
}

pendingEntry pending(const TreeEntry& e) {
  pendingEntry p;
  p.full.reserve(fullPathLength(e));
  appendFullPath(p.full, e);
  p.preloadData = e.preload;
  p.archiveIndex = e.archiveIndex;
  p.entryOffset = e.offset;
  p.entryLength = e.length;
  return p;
}

// How many names of files that could not be extracted a message lists.
constexpr size_t kShownFailures = 5;

}  // namespace

Result<> extractAllVPKFiles(const std::string& packagePath, const fs::path& outDir,
                            const vpkProgressFn& progress) {
  auto dir = readDirectory(packagePath, 0);
  if (!dir) return std::unexpected(dir.error());
  std::vector<pendingEntry> entries;
  walkTree(dir->tree, [&](const TreeEntry& e) {
    entries.push_back(pending(e));
    return true;
  });
  if (auto made = util::make_dirs(outDir); !made) return fail_wrap("创建输出目录失败: ", made.error());

  EntrySources sources(packagePath, *dir);
  const int total = static_cast<int>(entries.size());
  int written = 0;
  // Files that could not be read or written are skipped so that the rest still arrives;
  // the answer names the first few and the first reason.
  int failed = 0;
  std::vector<std::string> failedNames;
  std::optional<Error> firstFailure;
  for (const pendingEntry& e : entries) {
    std::optional<fs::path> rel = vpkSafeRelativePath(e.full);
    if (!rel) {
      util::logf("[vpk] {}: skipped entry {:?}, its path leaves the output folder", packagePath, e.full);
      continue;
    }
    fs::path target = outDir / *rel;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);  // a failure shows in the write below
    if (auto w = writeEntry(sources, e, target); !w) {
      ++failed;
      if (failedNames.size() < kShownFailures) failedNames.push_back(e.full);
      if (!firstFailure) firstFailure = w.error();
      continue;
    }
    ++written;
    if (progress) progress(written, total, e.full);
  }
  if (failed == 0) return {};
  util::logf("[vpk] {}: {} of {} files not extracted, first: {}", packagePath, failed, total,
       firstFailure->message);
  std::string names;
  for (const std::string& n : failedNames) {
    if (!names.empty()) names += "、";
    names += n;
  }
  if (failed > static_cast<int>(failedNames.size())) names += " 等";
  return fail(fmt::format("{} 个文件无法解压（共 {} 个，其余 {} 个已写入 {}）：{}。原因：{}", failed,
                          total, written, outDir.string(), names, firstFailure->message));
}

Result<> extractVPKFiles(const std::string& packagePath, const fs::path& outDir,
                         const std::unordered_map<std::string, std::vector<std::string>>& targets) {
  auto dir = readDirectory(packagePath, 0);
  if (!dir) return std::unexpected(dir.error());
  (void)util::make_dirs(outDir);
  std::vector<pendingEntry> wanted;
  std::string full;
  WalkEnd end = walkTree(dir->tree, [&](const TreeEntry& e) {
    full.clear();
    appendFullPath(full, e);
    if (targets.contains(full)) wanted.push_back(pending(e));
    return true;
  });
  if (end == WalkEnd::overrun) return fail("VPK 目录损坏");

  EntrySources sources(packagePath, *dir);
  for (const pendingEntry& e : wanted) {
    for (const std::string& name : targets.at(e.full)) {
      std::optional<fs::path> rel = vpkSafeRelativePath(name);
      if (!rel) return fail(fmt::format("目标文件名无效: {}", name));
      if (auto w = writeEntry(sources, e, outDir / *rel); !w) return w;
    }
  }
  return {};
}

Result<> extractFilesMapped(const std::string& packagePath, const fs::path& outDir,
                            const std::vector<FileMapping>& mappings) {
  if (mappings.empty()) return fail("未指定要提取的文件");
  std::unordered_map<std::string, std::vector<std::string>> targets;
  for (const FileMapping& m : mappings) targets[m.Source].push_back(m.Target);
  return extractVPKFiles(packagePath, outDir, targets);
}

Result<std::string> extractVPKToDir(const std::string& packagePath) {
  fs::path pkg(packagePath);
  fs::path out = pkg.parent_path() / pkg.stem();
  if (auto r = extractAllVPKFiles(packagePath, out); !r) return std::unexpected(r.error());
  return out.string();
}

Result<std::string> extractVPKFileBeside(const std::string& packagePath,
                                         const std::string& internalPath) {
  auto content = readOneVPKFile(packagePath, internalPath);
  if (!content) return std::unexpected(content.error());
  size_t sep = internalPath.find_last_of("/\\");
  std::string name = sep == std::string::npos ? internalPath : internalPath.substr(sep + 1);
  if (name.empty() || name == "." || name == "..") name = "file";
  fs::path out = fs::path(packagePath).parent_path() / name;
  if (auto w = replaceFile(out, *content); !w) return fail_wrap("写入文件失败: ", w.error());
  return out.string();
}

Result<std::string> readVPKImageDataURL(const std::string& packagePath,
                                        const std::string& internalPath) {
  auto content = readOneVPKFile(packagePath, internalPath);
  if (!content) return std::unexpected(content.error());
  std::string ext;
  size_t sep = internalPath.find_last_of("/\\");
  size_t dot = internalPath.rfind('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    ext = internalPath.substr(dot);
    lowerASCII(ext);
  }
  std::string_view mime = "image/jpeg";
  if (ext == ".png")
    mime = "image/png";
  else if (ext == ".gif")
    mime = "image/gif";
  else if (ext == ".bmp")
    mime = "image/bmp";
  else if (ext == ".webp")
    mime = "image/webp";
  else if (ext == ".svg")
    mime = "image/svg+xml";

  std::string out = fmt::format("data:{};base64,", mime);
  size_t head = out.size();
  out.resize(head + 4 * ((content->size() + 2) / 3) + 1);
  // Whole groups of three bytes per call keep the pieces joinable and within int range.
  constexpr size_t kChunk = 3 << 20;
  size_t written = head;
  for (size_t at = 0; at < content->size(); at += kChunk) {
    size_t n = std::min(kChunk, content->size() - at);
    written += static_cast<size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + written),
        reinterpret_cast<const unsigned char*>(content->data() + at), static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

}  // namespace quivlet::vpk
