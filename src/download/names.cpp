/*
 * Turns a Content-Disposition header value into a file name and holds the other name and path
 * rules the manager uses. The header is parsed in layers: validDispositionType checks the text
 * before the first ';'. consumeParam then reads each "; key=value" pair, using consumeToken for
 * keys and consumeValue for tokens or quoted strings. Starred keys are grouped so extended and
 * continued filename forms are decoded after the whole list has parsed. The remaining functions
 * hold no state and work on single strings: last path elements, usable names, Content-Range
 * values, numbered collision candidates and case-folded path comparison.
 */
#include "download/names.h"
#include "util/text.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace quivlet::download {

namespace {

// Matches the six ASCII whitespace characters by value, so the result never depends on the current
// C locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  return s;
}

// strchr also matches the string's terminating NUL when c is '\0', so NUL is excluded explicitly
// and is not treated as a separator.
bool isTSpecial(char c) { return std::strchr("()<>@,;:\\\"/[]?=", c) != nullptr && c != '\0'; }

// A token character is printable ASCII other than space and the separators. For example,
// "attachment" is read whole, while "a b" stops at the space.
bool isTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && !isTSpecial(c);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Leading token and the rest.
std::pair<std::string_view, std::string_view> consumeToken(std::string_view v) {
  size_t n = 0;
  while (n < v.size() && isTokenChar(v[n])) ++n;
  return {v.substr(0, n), v.substr(n)};
}

// A token or a quoted string. An empty value with an unchanged rest means "no value".
std::pair<std::string, std::string_view> consumeValue(std::string_view v) {
  // The rest is returned unchanged only when nothing was consumed. A quoted "" yields an empty
  // value but advances the rest past both quotes, so consumeParam can tell an empty value from a
  // missing one.
  if (v.empty()) return {{}, v};
  if (v[0] != '"') {
    auto [tok, rest] = consumeToken(v);
    return {std::string(tok), rest};
  }
  std::string out;
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') return {out, v.substr(i + 1)};
    // Browsers send unescaped Windows paths ("C:\dir\a.zip"); a backslash escapes only a
    // separator and is otherwise itself.
    if (c == '\\' && i + 1 < v.size() && isTSpecial(v[i + 1])) {
      out.push_back(v[++i]);
      continue;
    }
    // A raw CR or LF inside quotes makes the value invalid; the result is the same as having no
    // value.
    if (c == '\r' || c == '\n') return {{}, v};
    out.push_back(c);
  }
  return {{}, v};  // no closing quote
}

struct Param {
  std::string key, value;
  std::string_view rest;
};

std::optional<Param> consumeParam(std::string_view v) {
  // Expects "; key = value", with whitespace allowed around each part. The key is lowercased and
  // the value keeps its case. For example, `; FileName="a b.txt"` gives the key "filename" and the
  // value "a b.txt".
  std::string_view rest = trimLeft(v);
  if (rest.empty() || rest[0] != ';') return std::nullopt;
  rest = trimLeft(rest.substr(1));
  auto [key, after] = consumeToken(rest);
  if (key.empty()) return std::nullopt;
  rest = trimLeft(after);
  if (rest.empty() || rest[0] != '=') return std::nullopt;
  rest = trimLeft(rest.substr(1));
  auto [value, rest2] = consumeValue(rest);
  if (value.empty() && rest2.size() == rest.size()) return std::nullopt;
  return Param{lower(key), std::move(value), rest2};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies every character that is not an escape. Each %XY becomes the byte 16*X+Y, so "a%20b"
// becomes "a b". An escape with fewer than two characters after it, or with a non-hex digit,
// rejects the whole string.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// charset'language'percent-encoded
std::optional<std::string> decodeExtended(std::string_view v) {
  // The value must contain two quote marks. For "UTF-8''a%20b.txt", the charset "utf-8" (compared
  // lowercased) is accepted, the language between the quotes is ignored, and the rest decodes to
  // "a b.txt".
  size_t a = v.find('\'');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = v.find('\'', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  std::string charset = lower(v.substr(0, a));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  return percentDecode(v.substr(b + 1));
}

// Accepts a single token such as "attachment", or token/token. Anything else after the first token
// rejects the whole header.
bool validDispositionType(std::string_view s) {
  auto [type, rest] = consumeToken(s);
  if (type.empty()) return false;
  if (rest.empty()) return true;
  if (rest[0] != '/') return false;
  auto [sub, rest2] = consumeToken(rest.substr(1));
  return !sub.empty() && rest2.empty();
}

// Reads each sequence's length from its lead byte, and 0x7F >> len masks off the length bits of
// that byte. Values below kMin[len] are longer encodings than needed and are rejected, as are
// surrogates and anything above U+10FFFF.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}


}  // namespace

std::optional<std::string> contentDispositionFilename(std::string_view header) {
  // The type is everything before the first ';', even if that ';' would be inside quotes. The
  // parameter list starts at that ';'.
  std::string_view base = header.substr(0, header.find(';'));
  if (!validDispositionType(lower(util::trim(base)))) return std::nullopt;
  std::map<std::string, std::string> params;
  std::map<std::string, std::map<std::string, std::string>> starred;  // "filename" → pieces
  std::string_view v = header.substr(base.size());
  while (true) {
    v = trimLeft(v);
    if (v.empty()) break;
    auto p = consumeParam(v);
    if (!p) {
      if (util::trim(v) == ";") break;  // a trailing semicolon is harmless
      return std::nullopt;
    }
    // Any key containing '*' is filed under its text before the '*'. For example, filename*,
    // filename*0 and filename*1* all go into starred["filename"]. A repeated key is allowed only
    // when it has the same value.
    auto& map = p->key.find('*') != std::string::npos ? starred[p->key.substr(0, p->key.find('*'))]
                                                      : params;
    auto [it, fresh] = map.emplace(p->key, p->value);
    if (!fresh && it->second != p->value) return std::nullopt;  // conflicting duplicates
    v = p->rest;
  }
  if (auto it = starred.find("filename"); it != starred.end()) {
    const auto& pieces = it->second;
    // When a single extended filename* decodes, it replaces the plain filename. When its charset
    // is unsupported or its escapes are bad, the plain value stays.
    if (auto one = pieces.find("filename*"); one != pieces.end()) {
      if (auto dec = decodeExtended(one->second)) params["filename"] = *dec;
    } else {
      std::string joined;
      bool any = false;
      // Continuations are read for n = 0, 1, 2, … and stop at the first missing index; at each
      // index the plain piece is preferred over the encoded one. Only piece 0 carries the
      // charset''language prefix. Pieces that fail to decode are dropped. For example,
      // filename*0*=UTF-8''a%20 and filename*1=b.txt give "a b.txt".
      for (int n = 0;; ++n) {
        std::string plain = fmt::format("filename*{}", n);
        if (auto p = pieces.find(plain); p != pieces.end()) {
          joined += p->second;
          any = true;
          continue;
        }
        auto enc = pieces.find(plain + "*");
        if (enc == pieces.end()) break;
        any = true;
        if (n == 0) {
          if (auto dec = decodeExtended(enc->second)) joined += *dec;
        } else if (auto dec = percentDecode(enc->second)) {
          joined += *dec;
        }
      }
      if (any) params["filename"] = joined;
    }
  }
  auto it = params.find("filename");
  if (it == params.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::string lastPathElement(std::string_view name) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  // Trailing separators are stripped before the search. For example, "dir\\a.zip/" gives "a.zip".
  if (name.empty()) return ".";
  while (!name.empty() && sep(name.back())) name.remove_suffix(1);
  if (name.empty()) return "/";
  size_t i = name.size();
  while (i > 0 && !sep(name[i - 1])) --i;
  return std::string(name.substr(i));
}

bool usableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name == "/") return false;
  // The 4 bytes are the ".tmp" suffix of the partial file, so names of up to 251 bytes pass.
  if (name.size() + 4 > 255) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    // Separators are refused here as well, so a name that passes can only ever refer to an entry
    // inside the save folder.
    if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') return false;
  }
  return validUtf8(name);
}

std::optional<ContentRange> parseContentRange(std::string_view h) {
  auto skipSpaces = [&] { h = trimLeft(h); };
  auto number = [&](int64_t& out) {
    skipSpaces();
    size_t n = 0;
    // from_chars accepts '-' but not '+', so a leading '+' is counted here but left out of the
    // text it converts. A value that overflows int64_t fails the parse.
    if (n < h.size() && (h[n] == '+' || h[n] == '-')) ++n;
    size_t digits = n;
    while (n < h.size() && std::isdigit(static_cast<unsigned char>(h[n]))) ++n;
    if (n == digits) return false;
    std::string_view text = h.substr(h[0] == '+' ? 1 : 0, h[0] == '+' ? n - 1 : n);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    h.remove_prefix(n);
    return true;
  };
  auto literal = [&](std::string_view lit) {
    if (!h.starts_with(lit)) return false;
    h.remove_prefix(lit.size());
    return true;
  };
  ContentRange r;
  if (!literal("bytes")) return std::nullopt;
  skipSpaces();
  if (!number(r.first) || !literal("-") || !number(r.last) || !literal("/")) return std::nullopt;
  skipSpaces();
  size_t n = 0;
  while (n < h.size() && !isSpace(h[n])) ++n;
  if (n == 0) return std::nullopt;
  r.total = std::string(h.substr(0, n));
  return r;
}


// Only a dot inside the base name counts as the start of the extension. For example, "a.tar.gz"
// with n 1 gives "a.tar(1).gz", and ".bashrc" with n 1 gives "(1).bashrc".
std::string numberedPath(const std::string& path, int n) {
  if (n == 0) return path;
  size_t slash = path.rfind('/');
  size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < baseStart) dot = path.size();
  return fmt::format("{}({}){}", path.substr(0, dot), n, path.substr(dot));
}

// Trailing slashes are removed after lexically_normal, so "a/b/../c/" gives "a/c", while a bare
// "/" is kept.
std::string cleanPath(const std::string& path) {
  if (path.empty()) return ".";
  std::string s = std::filesystem::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "." : s;
}

// Strings of different byte lengths are never equal. Each byte pair is compared after tolower.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace quivlet::download
