// Package metadata: the pass over a package's tree (title, picture, file list) and its cache.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "addon/catalogue/catalogue.h"
#include "addon/vpk/vpk.h"

namespace quivlet::addons {

void to_json(nlohmann::json& j, const Entry& e) {
  j = nlohmann::json{
      {"name", e.Name}, {"title", e.Title}, {"image", e.Image}, {"enabled", e.Enabled}};
}
// Missing or wrongly typed fields become empty strings or false instead of failing.
void from_json(const nlohmann::json& j, Entry& e) {
  auto text = [&](const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  e.Name = text("name");
  e.Title = text("title");
  e.Image = text("image");
  auto it = j.find("enabled");
  e.Enabled = it != j.end() && it->is_boolean() && it->get<bool>();
}
void write_json(util::JsonOut& out, const Entry& e) {
  // The tree's key order.
  out.begin_object();
  out.field("enabled", e.Enabled);
  out.field("image", e.Image);
  out.field("name", e.Name);
  out.field("title", e.Title);
  out.end_object();
}
void to_json(nlohmann::json& j, const LoadProgress& p) {
  j = nlohmann::json{{"current", p.Current}, {"total", p.Total}, {"name", p.Name}};
}
void to_json(nlohmann::json& j, const Conflict& c) {
  j = nlohmann::json{{"name", c.Name}, {"files", c.Files}};
}

// Sizes the buffer for EVP_EncodeBlock's output: 4 characters per started 3-byte group, plus the
// NUL it writes. The result is then trimmed to the returned length. For example, 5 bytes reserve 8
// + 1 and keep 8 characters.
std::string dataURL(std::string_view mime, std::string_view bytes) {
  std::string out = "data:" + std::string(mime) + ";base64,";
  size_t at = out.size();
  out.resize(at + 4 * ((bytes.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(at + static_cast<size_t>(n));
  return out;
}

// Scans lines for an addontitle key, bare or quoted, matched after trimming and in any case.
// Returns the text between the first and last quote after the key, or "" when no line qualifies.
// For example, `  "AddonTitle"  "My Map"` gives My Map.
std::string parseAddonTitle(std::string_view text) {
  size_t start = 0;
  // The <= lets a final line without a newline be read; start then passes size and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t keyEnd;
    if (lower.starts_with("addontitle"))
      keyEnd = 10;
    else if (lower.starts_with("\"addontitle\""))
      keyEnd = 12;
    else
      continue;
    std::string_view rest = line.substr(keyEnd);
    size_t q1 = rest.find('"');
    size_t q2 = rest.rfind('"');
    // With a single quote (q1 == q2) or none there is no value, and the line is skipped.
    if (q1 == std::string_view::npos || q1 == q2) continue;
    return std::string(rest.substr(q1 + 1, q2 - q1 - 1));
  }
  return "";
}

namespace {

// Reads a little-endian 32-bit value; the top byte is widened first so its shift doesn't go
// through int.
uint32_t u32le(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Reads exactly n bytes at off, retrying after EINTR and short reads. An error, or end of file
// before n bytes, gives false.
bool preadAll(int fd, char* buf, size_t n, int64_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, buf + done, n - done, off + static_cast<int64_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

constexpr uint32_t kMaxEntryRead = 64u << 20;  // larger addoninfo/addonimage entries are not read

struct Tree {
  std::string_view bytes;
  size_t at = 0;
  // The NUL-terminated string at the cursor; past the end it is empty.
  std::string_view str() {
    if (at >= bytes.size()) return {};
    size_t nul = bytes.find('\0', at);
    if (nul == std::string_view::npos) nul = bytes.size();
    std::string_view s = bytes.substr(at, nul - at);
    at = nul + 1;
    return s;
  }
};

// lower must already be lowercase; only s is folded.
bool equalsLower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != lower[i]) return false;
  return true;
}

}  // namespace

// Reads the package header and directory tree and collects only the parts asked for. A file that
// can't be opened, or has the wrong signature, an oversized tree or a short tree read, yields an
// empty meta. A truncated tree returns whatever was gathered before the cut.
vpkMeta parseVPK(const std::string& path, bool wantTitle, bool wantImage, bool wantFiles) {
  vpkMeta out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  char head[12];
  if (!preadAll(fd, head, sizeof head, 0) || u32le(head) != vpk::kVPKSignature) return out;
  uint32_t version = u32le(head + 4);
  uint32_t treeSize = u32le(head + 8);
  // Version 2 headers are 28 bytes and all others 12; the tree starts right after the header.
  int64_t headerSize = version == 2 ? 28 : 12;
  if (treeSize > vpk::kVPKMaxReaderTree) return out;
  std::string treeBytes(treeSize, '\0');
  if (!preadAll(fd, treeBytes.data(), treeSize, headerSize)) return out;
  // Offsets of entries stored in this file count from the end of the tree.
  const int64_t dataOffset = headerSize + treeSize;

  // Content of an entry: preload, then the bytes in this file's data section.
  auto content = [&](std::string_view preload, uint16_t archive, uint32_t offset, uint32_t length) {
    std::string data(preload);
    if (archive == vpk::kVPKEmbeddedArchive && length > 0 && length <= kMaxEntryRead) {
      std::string stored(length, '\0');
      if (preadAll(fd, stored.data(), length, dataOffset + offset)) data += stored;
    }
    return data;
  };

  // The tree nests extension, then directory, then file name, and each level is closed by an empty
  // string.
  Tree t{treeBytes};
  bool haveTitle = false, haveImage = false;
  while (true) {
    std::string_view ext = t.str();
    if (ext.empty()) break;
    while (true) {
      std::string_view dir = t.str();
      if (dir.empty()) break;
      while (true) {
        std::string_view name = t.str();
        if (name.empty()) break;
        // Each entry has an 18-byte record: bytes 4–5 are the preload length, 6–7 the archive
        // index, 8–11 the offset and 12–15 the length. The preload bytes follow the record.
        if (t.at + 18 > t.bytes.size()) return out;
        const char* rec = t.bytes.data() + t.at;
        uint16_t preloadLen = static_cast<uint16_t>(static_cast<unsigned char>(rec[4]) |
                                                    (static_cast<unsigned char>(rec[5]) << 8));
        uint16_t archive = static_cast<uint16_t>(static_cast<unsigned char>(rec[6]) |
                                                 (static_cast<unsigned char>(rec[7]) << 8));
        uint32_t offset = u32le(rec + 8), length = u32le(rec + 12);
        t.at += 18;
        if (t.at + preloadLen > t.bytes.size()) return out;
        std::string_view preload = t.bytes.substr(t.at, preloadLen);
        t.at += preloadLen;

        // A lone space stands for the root directory, and likewise for "no extension".
        bool root = dir == " ";
        // The first addoninfo.txt that gives a non-empty title wins, whatever directory it sits
        // in.
        if (wantTitle && !haveTitle && equalsLower(name, "addoninfo") && equalsLower(ext, "txt")) {
          std::string title = parseAddonTitle(content(preload, archive, offset, length));
          if (!title.empty()) {
            out.title = std::move(title);
            haveTitle = true;
          }
        }
        // The first non-empty addonimage in .png, .jpg or .jpeg from any directory wins; other
        // extensions are skipped.
        if (wantImage && !haveImage && equalsLower(name, "addonimage")) {
          const char* mime = equalsLower(ext, "png")                               ? "image/png"
                             : equalsLower(ext, "jpg") || equalsLower(ext, "jpeg") ? "image/jpeg"
                                                                                   : nullptr;
          if (mime) {
            std::string bytes = content(preload, archive, offset, length);
            if (!bytes.empty()) {
              out.image = dataURL(mime, bytes);
              haveImage = true;
            }
          }
        }
        // The file list leaves out only root-level addoninfo and addonimage, whatever their
        // extension.
        if (wantFiles &&
            !(root && (equalsLower(name, "addoninfo") || equalsLower(name, "addonimage")))) {
          std::string full;
          if (!root) full.append(dir).push_back('/');
          full.append(name);
          // For example, dir "materials/x", name "a" and ext "vmt" give "materials/x/a.vmt", while
          // a root entry with no extension gives "a".
          if (ext != " ") full.append(".").append(ext);
          out.files.push_back(std::move(full));
        }
      }
    }
  }
  return out;
}

// Falls back to desktop::system_file_manager() when no opener is passed.
Manager::Manager(std::shared_ptr<desktop::FileManagerOpener> opener)
    : opener_(opener ? std::move(opener) : desktop::system_file_manager()) {}

// Serves a package's metadata from vpkCache while its modification time (in nanoseconds) and size
// are unchanged and the entry already holds every requested part. Otherwise it parses just the
// requested parts and carries the rest over from a still-valid entry. For example, a list pass
// caches title and image; a later files request then parses only files and keeps the cached title
// and image.
std::shared_ptr<const vpkMeta> Manager::getVPKMeta(const std::string& path, bool wantTitle,
                                                   bool wantImage, bool wantFiles) {
  struct stat st {};
  // A file that can't be stat'ed yields an empty meta, which isn't cached.
  if (::stat(path.c_str(), &st) != 0) return std::make_shared<const vpkMeta>();
  int64_t modTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  int64_t size = static_cast<int64_t>(st.st_size);

  std::shared_ptr<const vpkMeta> old;
  {
    std::lock_guard lock(vpkCacheMu);
    auto it = vpkCache.find(path);
    if (it != vpkCache.end()) old = it->second;
  }
  bool valid = old && old->modTime == modTime && old->size == size;
  if (valid && (!wantTitle || old->titleParsed) && (!wantImage || old->imageParsed) &&
      (!wantFiles || old->filesParsed))
    return old;

  // Parsing runs outside the lock, so two callers may parse the same path; the later store wins.
  parses_.fetch_add(1);
  auto fresh = std::make_shared<vpkMeta>(parseVPK(path, wantTitle, wantImage, wantFiles));
  fresh->modTime = modTime;
  fresh->size = size;
  fresh->titleParsed = wantTitle;
  fresh->imageParsed = wantImage;
  fresh->filesParsed = wantFiles;
  // A stale entry's parts are dropped rather than merged.
  if (valid) {
    if (!wantTitle && old->titleParsed) fresh->title = old->title, fresh->titleParsed = true;
    if (!wantImage && old->imageParsed) fresh->image = old->image, fresh->imageParsed = true;
    if (!wantFiles && old->filesParsed) fresh->files = old->files, fresh->filesParsed = true;
  }
  std::lock_guard lock(vpkCacheMu);
  vpkCache[path] = fresh;
  return fresh;
}

// An unreadable package also ends up here, as an empty list.
Result<std::vector<std::string>> Manager::ListVPKFiles(const std::string& packagePath) {
  auto meta = getVPKMeta(packagePath, false, false, true);
  if (meta->files.empty()) return fail("VPK 文件中未找到任何文件");
  return meta->files;
}

}  // namespace quivlet::addons
