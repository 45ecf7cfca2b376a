// Header and name rules of the download manager, as pure functions: the file name a
// server offers in Content-Disposition, which names are usable on disk, the Content-Range
// of a 206 answer, the candidates of a collision-free final name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quivlet::download {

// The "filename" parameter of a Content-Disposition value, or nullopt when the value does
// not parse as a disposition type with parameters (then nothing in it is trusted) or has
// no non-empty filename. The RFC 2231 / 5987 forms are understood: filename*=UTF-8''%E4..,
// continuations filename*0=, filename*1*=, ...; an extended value wins over the plain one;
// charsets other than UTF-8 and US-ASCII are ignored. Inside a quoted value a backslash
// only escapes a separator character, so an unescaped "C:\dir\a.zip" keeps its
// backslashes.
std::optional<std::string> contentDispositionFilename(std::string_view header);

// The last path element of a name: separators are '/' and '\\'; trailing separators are
// dropped; "" gives ".", a name made only of separators gives "/".
std::string lastPathElement(std::string_view name);

// Whether a last path element can be a file name here: not empty, ".", ".." or "/";
// valid UTF-8; no control characters; short enough that the name plus ".tmp" fits a
// file system's 255-byte limit.
bool usableFileName(std::string_view name);

struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  std::string total;  // as sent: a number or "*"
};
// "bytes <first>-<last>/<total>"; nullopt unless all three parts are there.
std::optional<ContentRange> parseContentRange(std::string_view header);


// "dir/a.zip", 2 → "dir/a(2).zip"; "dir/readme", 1 → "dir/readme(1)". The extension is
// the base name from its last "."; n == 0 gives the path unchanged.
std::string numberedPath(const std::string& path, int n);

// Lexically cleaned path ("a//b/./c/" → "a/b/c"), for comparing task destinations.
std::string cleanPath(const std::string& path);
// ASCII letters compared without case.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace quivlet::download
