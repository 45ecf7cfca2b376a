#pragma once

#include <cstdint>
#include <string_view>

namespace quivlet {

// FNV-1a, 32 bits, over the bytes of the text.
constexpr uint32_t fnv1a32(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace quivlet
