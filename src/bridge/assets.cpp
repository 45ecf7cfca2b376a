#include "bridge/assets.h"

#include <string_view>

namespace quivlet {

// Generated from the built interface by tools/embed_assets (sorted by path).
extern const EmbeddedAsset kEmbeddedAssets[];
extern const size_t kEmbeddedAssetCount;

const EmbeddedAsset* find_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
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
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = path.substr(dot);
    for (const auto& t : kTypes)
      if (t.ext == ext) return t.mime;
  }
  return "application/octet-stream";
}

}  // namespace quivlet
