/*
 * Table tests for sniffContentType, which maps a body's leading bytes to a content type string,
 * with plain text for readable bytes and octet-stream for other bytes; a second test fixes the
 * size of the window it inspects.
 */
#include "imgproxy/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace quivlet::imgproxy {
namespace {

using namespace std::string_literals;

// The two RIFF rows share their first eight bytes and differ only after them, so the sniffer has
// to read past that header to tell image from audio.
TEST(Sniff, RecognisesSignatures) {
  struct Case {
    std::string bytes;
    std::string type;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0\x01\0"s, "image/gif"},
      {"GIF87a"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
      {"BM\x36\0\0\0"s, "image/bmp"},
      {"\0\0\1\0\1\0"s, "image/x-icon"},
      {"  \n<!DOCTYPE html><html>"s, "text/html; charset=utf-8"},
      {"<HTML>"s, "text/html; charset=utf-8"},
      {"<p>hello"s, "text/html; charset=utf-8"},
      {"<pre>x"s, "text/plain; charset=utf-8"},  // "<P" must be followed by space or ">"
      {"<?xml version=\"1.0\"?><svg/>"s, "text/xml; charset=utf-8"},
      {"%PDF-1.7"s, "application/pdf"},
      {"PK\x03\x04"s, "application/zip"},
      {"\x1f\x8b\x08\0"s, "application/x-gzip"},
      {"wOF2\0\1"s, "font/woff2"},
      {"just some words"s, "text/plain; charset=utf-8"},
      {"\x01\x02\x03binary"s, "application/octet-stream"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0mp42isom"s,
       "video/mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(sniffContentType(c.bytes), c.type) << c.bytes;
}

TEST(Sniff, LooksOnlyAtTheFirst512Bytes) {
  std::string text(512, 'a');
  // The control byte sits at offset 512, just past the inspected bytes, so the letters alone
  // decide the type.
  EXPECT_EQ(sniffContentType(text + "\x01"), "text/plain; charset=utf-8");
  // One byte shorter puts the control byte at offset 511, inside the window, so the result turns
  // binary.
  EXPECT_EQ(sniffContentType(std::string(511, 'a') + "\x01"), "application/octet-stream");
}

}  // namespace
}  // namespace quivlet::imgproxy
