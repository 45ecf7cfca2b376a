/*
 * Guesses a content type from at most the first 512 bytes of a body, and serve() accepts only
 * image/ results. HTML signatures are tried first, then the masked patterns in table order, with
 * the MP4 and WebM checks slotted in after the audio/wave entry; the first match wins. Data that
 * matches nothing is application/octet-stream if it holds any binary control byte, and UTF-8 plain
 * text otherwise.
 */
#include "imgproxy/sniff.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace quivlet::imgproxy {

namespace {

// Input beyond this length is ignored; the proxy passes at most kSniffBytes, which is also 512.
constexpr size_t kSniffLen = 512;

// Covers tab, line feed, form feed, carriage return and space; other control bytes are not
// skipped.
bool is_ws(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' ';
}

// A pattern with a mask: byte i matches when (data[i] & mask[i]) == pattern[i].
struct Masked {
  std::string_view pattern;
  std::string_view mask;
  bool skip_ws;
  const char* type;
};

// Leading white space is skipped only for entries with skip_ws. i never passes data.size(), so the
// length test cannot underflow. A mask byte of 0x00 against a pattern byte of 0x00 accepts any
// data byte, which lets a pattern ignore a field such as a length.
bool masked_match(std::string_view data, const Masked& m) {
  size_t i = 0;
  if (m.skip_ws)
    while (i < data.size() && is_ws(static_cast<unsigned char>(data[i]))) ++i;
  if (data.size() - i < m.pattern.size()) return false;
  for (size_t k = 0; k < m.pattern.size(); ++k) {
    unsigned char d =
        static_cast<unsigned char>(data[i + k]) & static_cast<unsigned char>(m.mask[k]);
    if (d != static_cast<unsigned char>(m.pattern[k])) return false;
  }
  return true;
}

// An HTML tag signature: matched ignoring ASCII case after leading white space, and it
// must be followed by a tag-terminating byte (space or ">").
bool html_match(std::string_view data, std::string_view sig) {
  size_t i = 0;
  while (i < data.size() && is_ws(static_cast<unsigned char>(data[i]))) ++i;
  // One byte beyond the signature must exist for the terminator check, so "<HTML" needs 6 bytes
  // after the white space.
  if (data.size() - i < sig.size() + 1) return false;
  for (size_t k = 0; k < sig.size(); ++k) {
    unsigned char d = static_cast<unsigned char>(data[i + k]);
    unsigned char s = static_cast<unsigned char>(sig[k]);
    // Clearing bit 5 folds a-z onto A-Z. Only letter positions are folded and the signature letter
    // is uppercase, so just the two cases of that letter match. Example: "  <html>" matches
    // "<HTML", but "<htmlx" does not.
    if (s >= 'A' && s <= 'Z') d &= 0xDF;
    if (d != s) return false;
  }
  char next = data[i + sig.size()];
  return next == ' ' || next == '>';
}

bool mp4_match(std::string_view d) {
  if (d.size() < 12) return false;
  // The first four bytes are the box size, big-endian; the whole box must be present and its size
  // a multiple of 4.
  uint32_t box = (uint32_t(uint8_t(d[0])) << 24) | (uint32_t(uint8_t(d[1])) << 16) |
                 (uint32_t(uint8_t(d[2])) << 8) | uint32_t(uint8_t(d[3]));
  if (d.size() < box || box % 4 != 0) return false;
  if (d.substr(4, 4) != "ftyp") return false;
  // Brands sit every 4 bytes from offset 8 up to the box end, skipping 12. For a 24-byte box that
  // is offsets 8, 16 and 20, and any brand beginning "mp4" matches.
  for (size_t st = 8; st < box; st += 4) {
    if (st == 12) continue;  // the minor version, not a brand
    if (d.substr(st, 3) == "mp4") return true;
  }
  return false;
}

bool webm_match(std::string_view d) {
  if (d.size() < 4 || d.substr(0, 4) != std::string_view("\x1A\x45\xDF\xA3", 4)) return false;
  // The DocType element (0x4282) with the value "webm" somewhere in the EBML header.
  for (size_t i = 4; i + 3 < d.size() && i < 38; ++i) {
    // The search starts right after the 4-byte magic and checks only element starts below offset
    // 38.
    if (uint8_t(d[i]) == 0x42 && uint8_t(d[i + 1]) == 0x82) {
      size_t j = i + 2;
      // Skip the size's variable-length integer.
      uint8_t first = uint8_t(d[j]);
      // The size field's length is one more than the number of leading zero bits in its first
      // byte: 0x84 gives 1 and 0x40 gives 2, so j lands on the value.
      size_t len = 1;
      while (len <= 8 && !(first & (0x80 >> (len - 1)))) ++len;
      j += len;
      if (j + 4 <= d.size() && d.substr(j, 4) == "webm") return true;
    }
  }
  return false;
}

// Control bytes other than tab, line feed, form feed, carriage return and 0x1B count as binary.
bool is_binary_byte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

using namespace std::string_view_literals;

// Signatures are uppercase because html_match folds only the data. They all give the same type, so
// their order does not change the result.
constexpr std::array kHtml = {"<!DOCTYPE HTML"sv,
                              "<HTML"sv,
                              "<HEAD"sv,
                              "<SCRIPT"sv,
                              "<IFRAME"sv,
                              "<H1"sv,
                              "<DIV"sv,
                              "<FONT"sv,
                              "<TABLE"sv,
                              "<A"sv,
                              "<STYLE"sv,
                              "<TITLE"sv,
                              "<B"sv,
                              "<BODY"sv,
                              "<BR"sv,
                              "<P"sv,
                              "<!--"sv};

// Entries are tried top to bottom and the first match wins. Pattern and mask must have equal
// lengths, because masked_match indexes both with the same k.
const Masked kMasked[] = {
    {"<?xml"sv, "\xFF\xFF\xFF\xFF\xFF"sv, true, "text/xml; charset=utf-8"},
    {"%PDF-"sv, "\xFF\xFF\xFF\xFF\xFF"sv, false, "application/pdf"},
    {"%!PS-Adobe-"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false,
     "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false, "text/plain; charset=utf-16be"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, false, "text/plain; charset=utf-8"},
    // Images.
    {"\x00\x00\x01\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, "image/x-icon"},
    {"BM"sv, "\xFF\xFF"sv, false, "image/bmp"},
    {"GIF87a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/gif"},
    {"GIF89a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     false, "image/webp"},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/png"},
    {"\xFF\xD8\xFF"sv, "\xFF\xFF\xFF"sv, false, "image/jpeg"},
    // Audio and video.
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "audio/aiff"},
    {"ID3"sv, "\xFF\xFF\xFF"sv, false, "audio/mpeg"},
    {"OggS\x00"sv, "\xFF\xFF\xFF\xFF\xFF"sv, false, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false,
     "audio/wave"},
    // Fonts.
    {"\x00\x01\x00\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/ttf"},
    {"OTTO"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/otf"},
    {"ttcf"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/collection"},
    {"wOFF"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/woff"},
    {"wOF2"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/woff2"},
    // Archives.
    {"\x1F\x8B\x08"sv, "\xFF\xFF\xFF"sv, false, "application/x-gzip"},
    {"PK\x03\x04"sv, "\xFF\xFF\xFF\xFF"sv, false, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false,
     "application/x-rar-compressed"},
    {"\x00"
     "asm"sv,
     "\xFF\xFF\xFF\xFF"sv, false, "application/wasm"},
};

}  // namespace

// Example: empty data matches no signature, since each needs at least one byte, and holds no
// binary byte, so it comes back as "text/plain; charset=utf-8".
std::string sniffContentType(std::string_view data) {
  if (data.size() > kSniffLen) data = data.substr(0, kSniffLen);
  for (std::string_view sig : kHtml)
    if (html_match(data, sig)) return "text/html; charset=utf-8";
  for (const Masked& m : kMasked) {
    if (masked_match(data, m)) return m.type;
    // The audio/video rules that are not plain patterns sit right after the images.
    if (std::string_view(m.type) == "audio/wave") {
      if (mp4_match(data)) return "video/mp4";
      if (webm_match(data)) return "video/webm";
    }
  }
  for (unsigned char c : data)
    if (is_binary_byte(c)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

}  // namespace quivlet::imgproxy
