// BIK headers made in code, and a scratch game folder with packages carrying them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "addons/fixture.h"

namespace quivlet::testing_bik {

inline void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A BIK file: signature, size, frame count, width and height in a 44-byte header, then
// `payload` bytes of a pattern that depends on seed.
inline std::string bikBytes(std::string_view sig = "BIKi", uint32_t frames = 240,
                            uint32_t width = 1280, uint32_t height = 720, size_t payload = 300,
                            char seed = 'a') {
  std::string b(44 + payload, '\0');
  std::memcpy(b.data(), sig.data(), std::min<size_t>(4, sig.size()));
  put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  put32(b, 8, frames);
  put32(b, 20, width);
  put32(b, 24, height);
  for (size_t i = 44; i < b.size(); ++i) b[i] = static_cast<char>(seed + i % 23);
  return b;
}

}  // namespace quivlet::testing_bik
