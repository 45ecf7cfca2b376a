// The interface files compiled into the executable (frontend/dist at build time).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quivlet::bridge {

struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/index-3f2a.js"
  const unsigned char* data;
  size_t size;
  // The file as one gzip member, made at build time for every text file (html, js, css, svg,
  // json, txt, …); nullptr for other files and for files read from QUIVLET_FRONTEND_DIR.
  const unsigned char* gzip = nullptr;
  size_t gzip_size = 0;
};

// nullptr when no such file. "/" finds "/index.html".
const EmbeddedAsset* find_asset(std::string_view path);
std::string_view mime_type_for(std::string_view path);
size_t embedded_asset_count();
// Every embedded file, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace quivlet::bridge
