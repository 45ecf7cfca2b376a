// Encodings and name text rules of addonlist.txt.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>

#include "addon/addonlist/addonlist_text.h"
#include "util/text.h"

namespace quivlet::addonlist::detail {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one (overlong forms,
// surrogates and values past U+10FFFF are invalid). cp receives the code point.
size_t utf8At(std::string_view s, size_t i, char32_t& cp) {
  // ASCII bytes stand for themselves.
  unsigned char c = s[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // The lead byte fixes the length: C2..DF take one continuation byte, E0..EF two, F0..F4 three;
  // C0, C1, F5..FF and stray continuation bytes give 0, which already excludes two-byte overlong
  // forms.
  size_t extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
  // A sequence cut off by the end of the input is invalid.
  if (extra == 0 || i + extra >= s.size()) return 0;
  cp = extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k <= extra; ++k) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Three- and four-byte overlong forms, surrogates and values past U+10FFFF only show after
  // decoding; E0 80 80 decodes to 0 and fails the 0x800 test.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return extra + 1;
}


// Uses one iconv descriptor, starting the output at twice the input plus 16 bytes and doubling it
// on E2BIG while done keeps the count already written; the descriptor is closed on every path
// after a successful open.
Result<std::string> convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return fail(std::string("iconv ") + from + " -> " + to + ": " + std::strerror(errno));
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t done = 0;
  while (true) {
    char* dst = out.data() + done;
    size_t dstLeft = out.size() - done;
    // With no input left the call passes a null source, which iconv takes as a request to flush
    // its shift state; empty input finishes this way in one pass.
    size_t r = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
    done = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) {
      if (srcLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    int err = errno;
    iconv_close(cd);
    // The failure message reports the byte offset of the first input byte that was not converted.
    size_t at = in.size() - srcLeft;
    return fail(std::string(from) + " -> " + to + ": " +
                (err == EILSEQ || err == EINVAL ? "无法转换的字符（字节 " + std::to_string(at) + "）"
                                                : std::strerror(err)));
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

// Built once per process and shared; when the C.UTF-8 locale cannot be made it stays null and
// lowerName leaves non-ASCII characters unchanged.
locale_t utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = utf8At(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

Result<std::string> gbkToUTF8(std::string_view s) { return convert(s, "UTF-8", "GBK"); }
Result<std::string> utf8ToGBK(std::string_view s) { return convert(s, "GBK", "UTF-8"); }

// The encoding is judged from the whole file: valid UTF-8 wins, then bytes that convert as GBK,
// else Raw, so pure ASCII reads as UTF8.
ListText splitList(std::string_view bytes) {
  ListText t;
  if (validUTF8(bytes)) t.encoding = Encoding::UTF8;
  else if (gbkToUTF8(bytes)) t.encoding = Encoding::GBK;
  else t.encoding = Encoding::Raw;
  size_t start = 0;
  // Every '\n' ends a line and the rest after the last one becomes a final line, so "a\nb\n" gives
  // "a", "b", "" and joinLines rebuilds the same bytes; '\r' stays in the lines.
  while (true) {
    size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) {
      t.lines.emplace_back(bytes.substr(start));
      break;
    }
    t.lines.emplace_back(bytes.substr(start, nl - start));
    start = nl + 1;
  }
  return t;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

// A name that fails to decode is returned as read rather than dropped.
std::string decodeName(std::string_view raw, Encoding enc) {
  if (enc != Encoding::GBK) return std::string(raw);
  auto d = gbkToUTF8(raw);
  return d ? *d : std::string(raw);
}

Result<std::string> encodeName(std::string_view name, Encoding enc) {
  if (enc != Encoding::GBK) return std::string(name);
  return utf8ToGBK(name);
}

std::string lowerName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = utf8At(s, i, cp);
    if (n == 0) {
      out.push_back(s[i++]);
      continue;
    }
    // ASCII letters fold by hand, so they never depend on the locale.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
    } else {
      locale_t loc = utf8Locale();
      util::append_utf8(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp);
    }
    i += n;
  }
  return out;
}

}  // namespace quivlet::addonlist::detail
