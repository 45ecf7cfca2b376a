// The interface files compiled into the executable (frontend/dist at build time).
#pragma once

#include <cstddef>
#include <string_view>

namespace quivlet {

struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/index-3f2a.js"
  const unsigned char* data;
  size_t size;
};

// nullptr when no such file. "/" finds "/index.html".
const EmbeddedAsset* find_asset(std::string_view path);
std::string_view mime_type_for(std::string_view path);
size_t embedded_asset_count();

}  // namespace quivlet
