/*
 * Resolves a request path to a file of the interface: normally by binary search over the generated
 * table, which must be sorted by path; when QUIVLET_FRONTEND_DIR is set to a non-empty value, by
 * reading the file from that folder on each call instead. Files read from disk are kept in a deque
 * that lives until the process exits, guarded by a mutex, so every pointer returned stays valid.
 * mime_type_for maps a path's last extension to a Content-Type and does not depend on the lookup.
 */
#include "bridge/assets.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

namespace quivlet::bridge {

// Generated from the built interface by tools/embed_assets (sorted by path).
extern const EmbeddedAsset kEmbeddedAssets[];
extern const size_t kEmbeddedAssetCount;

namespace {

// QUIVLET_FRONTEND_DIR: serve the interface from a built folder instead of the embedded
// copy, read afresh on every request (working on the pages without relinking). Every
// version read stays in memory until exit, so a pointer handed out is never invalidated.
const EmbeddedAsset* find_on_disk(const std::filesystem::path& root, std::string_view path) {
  namespace fs = std::filesystem;
  // The leading slash is stripped below, so the rest is joined under root rather than replacing
  // it.
  if (!path.starts_with("/")) return nullptr;
  fs::path rel = fs::path(std::string(path.substr(1))).lexically_normal();
  // Normalisation folds "/a/../../x" into "../x", whose first element is "..", so it is refused;
  // "//etc" leaves "/etc", which is absolute and refused.
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return nullptr;
  std::error_code ec;
  fs::path file = root / rel;
  // Passing ec turns a missing file or a permission error into a nullptr result instead of an
  // exception.
  if (!fs::is_regular_file(file, ec)) return nullptr;
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  struct Loaded {
    std::string path, bytes;
    EmbeddedAsset asset;
  };
  static std::mutex mu;
  // A deque never moves its elements on emplace_back, so the c_str and data pointers of earlier
  // entries stay where they were.
  static std::deque<Loaded> loaded;
  std::lock_guard lock(mu);
  Loaded& l = loaded.emplace_back(Loaded{std::string(path), std::move(bytes), {}});
  // The pointers are taken only once the element sits in the deque; pointers taken from the
  // temporary could point into moved-from strings, since short strings keep their bytes inline.
  l.asset = EmbeddedAsset{l.path.c_str(), reinterpret_cast<const unsigned char*>(l.bytes.data()),
                          l.bytes.size()};
  return &l.asset;
}

}  // namespace

const EmbeddedAsset* find_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  // The variable is read on every call; while it is set, the embedded table is never consulted,
  // even for a file missing from the folder.
  if (const char* dir = std::getenv("QUIVLET_FRONTEND_DIR"); dir && *dir)
    return find_on_disk(dir, path);
  // Binary search over [lo, hi). For 5 entries with the match at index 3: mid=2 is smaller, so
  // lo=3; mid=4 is larger, so hi=4; mid=3 matches.
  size_t lo = 0, hi = kEmbeddedAssetCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    std::string_view p = kEmbeddedAssets[mid].path;
    if (p == path) return &kEmbeddedAssets[mid];
    if (p < path) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

size_t embedded_asset_count() { return kEmbeddedAssetCount; }

std::span<const EmbeddedAsset> embedded_assets() { return {kEmbeddedAssets, kEmbeddedAssetCount}; }

std::string_view mime_type_for(std::string_view path) {
  struct Pair {
    std::string_view ext, mime;
  };
  static constexpr Pair kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".mjs", "application/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  // Only the last dot counts, so "/app.min.js" gives ".js". Matching is case-sensitive, so ".PNG"
  // falls through to the default.
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = path.substr(dot);
    for (const auto& t : kTypes)
      if (t.ext == ext) return t.mime;
  }
  return "application/octet-stream";
}

}  // namespace quivlet::bridge
