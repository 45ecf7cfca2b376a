#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quivlet::util {

// FNV-1a, 32 bits, over the bytes of the text.
constexpr uint32_t fnv1a32(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Lower-case hexadecimal of the bytes (digests, tokens).
inline std::string hex_lower(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace quivlet::util
