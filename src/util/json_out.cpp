#include "util/json_out.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quivlet::util {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i] (its first byte ≥ 0x80), or 0
// when it is not one: the ranges of Unicode's table of well-formed byte sequences, which is
// what nlohmann's decoder accepts (no overlong forms, no surrogates, nothing past U+10FFFF).
size_t utf8_sequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < s.size() && at(k) >= lo && at(k) <= hi;
  };
  unsigned c = at(i);
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

// True when none of the 8 bytes at p needs a look of its own: each is printable ASCII and
// neither '"' nor '\\' (most text, such as paths and base64 pictures, is only that).
bool plain8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  uint64_t below_space = (v - kOnes * 0x20) & ~v & kHigh;  // a byte < 0x20 (or ≥ 0x80)
  return ((v & kHigh) | below_space | has_zero(v ^ (kOnes * '"')) |
          has_zero(v ^ (kOnes * '\\'))) == 0;
}

}  // namespace

void JsonOut::key(std::string_view k) {
  string(k);
  out_.push_back(':');
  comma_ = false;
}

void JsonOut::string(std::string_view s) {
  separate();
  const size_t start = out_.size();
  out_.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size();) {
    if (i + 8 <= s.size() && plain8(s.data() + i)) {
      i += 8;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t n = utf8_sequence(s, i);
      if (n == 0) {
        // Invalid UTF-8: rare, so the dump itself decides where the replacements go.
        out_.resize(start);
        nlohmann::detail::serializer<nlohmann::json> dump(
            nlohmann::detail::output_adapter<char, std::string>(out_), ' ',
            nlohmann::json::error_handler_t::replace);
        dump.dump(nlohmann::json(std::string(s)), false, false, 0);
        return;
      }
      i += n;
      continue;
    }
    out_.append(s.data() + run, i - run);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\t': out_ += "\\t"; break;
      case '\n': out_ += "\\n"; break;
      case '\f': out_ += "\\f"; break;
      case '\r': out_ += "\\r"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(esc, 6);
      }
    }
    run = ++i;
  }
  out_.append(s.data() + run, s.size() - run);
  out_.push_back('"');
}

void JsonOut::number(int64_t v) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonOut::number(uint64_t v) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonOut::number(double v) {
  separate();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void JsonOut::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
}

void JsonOut::null() {
  separate();
  out_ += "null";
}

void JsonOut::value(const nlohmann::json& v) {
  separate();
  nlohmann::detail::serializer<nlohmann::json> dump(
      nlohmann::detail::output_adapter<char, std::string>(out_), ' ',
      nlohmann::json::error_handler_t::replace);
  dump.dump(v, false, false, 0);
}

}  // namespace quivlet::util
