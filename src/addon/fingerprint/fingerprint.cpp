// SHA-256 fingerprints of files and matching them against workshop install records.
#include "addon/fingerprint/fingerprint.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "addon/addonlist/addonlist.h"
#include "addon/install/install.h"
#include "util/hash.h"

namespace quivlet::fingerprint {

namespace fs = std::filesystem;

void to_json(nlohmann::json& j, const FileFingerprint& f) {
  j = nlohmann::json{{"hash", f.Hash}, {"size", f.Size}};
}
// Missing keys default to an empty hash and size 0.
void from_json(const nlohmann::json& j, FileFingerprint& f) {
  f.Hash = j.value("hash", "");
  f.Size = j.value("size", int64_t{0});
}
void to_json(nlohmann::json& j, const WorkshopRecord& r) {
  j = nlohmann::json{
      {"item_id", r.ItemID}, {"content_hash", r.ContentHash}, {"size_bytes", r.SizeBytes}};
}
// Non-string ids and hashes keep their JSON text, so a numeric item_id 123 becomes "123". A null
// or missing value gives "", and a non-numeric size_bytes gives 0.
void from_json(const nlohmann::json& j, WorkshopRecord& r) {
  auto text = [&](const char* key) -> std::string {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  r.ItemID = text("item_id");
  r.ContentHash = text("content_hash");
  auto it = j.find("size_bytes");
  r.SizeBytes = it != j.end() && it->is_number() ? it->get<int64_t>() : 0;
}

// Hashes the whole file with SHA-256, reading in 256 KiB chunks, and returns lowercase hex from
// util::hex_lower. The size comes from fstat on the open descriptor. Directories and read errors
// fail with a message.
Result<FileFingerprint> hashFile(std::string_view path) {
  if (path.empty()) return fail("文件路径为空");
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("无法读取文件：") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::string("无法读取文件信息：") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("不是文件：" + p);

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return fail("计算哈希失败：SHA-256 unavailable");
  std::vector<char> buf(256 * 1024);
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      // An interrupted read is retried rather than treated as failure.
      if (errno == EINTR) continue;
      return fail(std::string("计算哈希失败：") + std::strerror(errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  FileFingerprint out;
  out.Hash = util::hex_lower(md, len);
  out.Size = static_cast<int64_t>(st.st_size);
  return out;
}

namespace {

// Folds case for A–Z only, which is enough for hex digests.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Maps top-level add-on file names to workshop item ids, by size first and then SHA-256, so only
// files whose size equals some usable record's size get hashed. Records lacking an id, a hash or a
// positive size are ignored. status is set only when the folder can't be read, and an error while
// stepping ends the scan with the matches found so far.
WorkshopMatch matchWorkshopInstalls(std::string_view gamePath,
                                    const std::vector<WorkshopRecord>& records) {
  WorkshopMatch out;
  if (gamePath.empty() || records.empty()) return out;
  std::unordered_map<int64_t, std::vector<const WorkshopRecord*>> bySize;
  for (const WorkshopRecord& r : records)
    if (!r.ItemID.empty() && !r.ContentHash.empty() && r.SizeBytes > 0)
      bySize[r.SizeBytes].push_back(&r);
  if (bySize.empty()) return out;

  auto dir = install::addonsDir(gamePath);
  if (!dir) {
    out.status = fail_wrap("无法读取 addons 目录：", dir.error());
    return out;
  }
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) {
    out.status = fail("无法读取 addons 目录：" + ec.message());
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (it->is_directory(e2)) continue;
    std::string name = it->path().filename().string();
    // Picture files are never matched.
    if (addonlist::isAddonImageName(name)) continue;
    auto size = it->file_size(e2);
    if (e2) continue;
    auto found = bySize.find(static_cast<int64_t>(size));
    if (found == bySize.end()) continue;
    auto fp = hashFile(it->path().string());
    // A file that can't be hashed is skipped.
    if (!fp) continue;
    for (const WorkshopRecord* r : found->second) {
      // When several records share one size, the first with an equal hash wins.
      if (equalFoldASCII(r->ContentHash, fp->Hash)) {
        out.files[name] = r->ItemID;
        break;
      }
    }
  }
  return out;
}

}  // namespace quivlet::fingerprint
