// Serving the stored background to the interface: name checks, ranges, conditional answers.
#include <fmt/format.h>

#include <charconv>
#include <ctime>

#include "gamefiles/backgrounds/background.h"
#include "util/text.h"

namespace quivlet::backgrounds {

namespace fs = std::filesystem;

namespace {

// Indexed by `tm_wday` and `tm_mon`; `httpDate` prints from both tables, and `parseHttpDate`
// matches month names against `kMonths`.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The extension is lowered first, so ".JPG" also gives "image/jpeg".
std::string contentTypeOf(std::string_view name) {
  std::string ext = pathExt(name);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".webm") return "video/webm";
  return "application/octet-stream";
}

// Only "custom_bg" + a known extension (any case), as the program stores it.
bool servableName(std::string_view rest) {
  // Rejects "..", separators and control characters before anything touches the disk. The name
  // must then equal `custom_bg` followed by its own extension, e.g. "custom_bg.PNG" passes while
  // "x/custom_bg.png" and "custom_bg.txt" do not.
  if (rest.empty() || rest.find("..") != std::string_view::npos) return false;
  for (char c : rest)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  std::string ext = pathExt(rest);
  return rest == "custom_bg" + ext && !classifyBgExt(ext).empty();
}

// Accepts only a string made entirely of digits: "", "12x", "-1", "+1" and overflowing values all
// give nullopt.
std::optional<uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Every refused request gets the same body and type, so a missing file and a rejected name look
// identical.
BgAnswer notFound() {
  BgAnswer a;
  a.status = 404;
  a.body = "404 page not found";
  a.contentType = "text/plain; charset=utf-8";
  return a;
}

// Whether an If-None-Match list names etag ("*" matches anything; weak tags compare weakly).
bool etagListMatches(std::string_view list, std::string_view etag) {
  size_t at = 0;
  // Using `<=` lets an empty list or a trailing empty element be checked once. Each piece is
  // trimmed and a "W/" prefix is dropped, so W/"a-b" matches the tag "a-b".
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view tag = util::trim(list.substr(at, comma - at), " \t");
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    at = comma + 1;
  }
  return false;
}

}  // namespace

// `gmtime_r` always yields UTC, printed with the fixed "GMT" suffix; for four-digit years the
// result is the 29-character form that `parseHttpDate` requires.
std::string httpDate(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[tm.tm_wday], tm.tm_mday,
                     kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<int64_t> parseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  text = util::trim(text, " \t");
  // Only the fixed-width IMF form is accepted, with day at 5, month at 8, year at 12 and time at
  // 17. Any other form returns nullopt, so the conditional header is ignored.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT")
    return std::nullopt;
  auto day = number(text.substr(5, 2)), year = number(text.substr(12, 4)),
       hh = number(text.substr(17, 2)), mm = number(text.substr(20, 2)),
       ss = number(text.substr(23, 2));
  if (!day || !year || !hh || !mm || !ss || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':')
    return std::nullopt;
  int month = -1;
  for (int i = 0; i < 12; ++i)
    if (text.substr(8, 3) == kMonths[i]) month = i;
  // A seconds value of 60 is allowed for a leap second.
  if (month < 0 || *day < 1 || *day > 31 || *hh > 23 || *mm > 59 || *ss > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = static_cast<int>(*year) - 1900;
  tm.tm_mon = month;
  tm.tm_mday = static_cast<int>(*day);
  tm.tm_hour = static_cast<int>(*hh);
  tm.tm_min = static_cast<int>(*mm);
  tm.tm_sec = static_cast<int>(*ss);
  // `timegm` reads the fields as UTC, the inverse of `httpDate`'s `gmtime_r`.
  return static_cast<int64_t>(timegm(&tm));
}

// For `size` 1000: "bytes=0-499" gives {0,500}, "bytes=500-" gives {500,500}, "bytes=-200" gives
// {800,200} and "bytes=900-5000" gives {900,100}. "bytes=1000-" is unsatisfiable, and "bytes=5-3"
// gives nullopt, which means the whole file.
std::optional<ByteRange> parseSingleRange(std::string_view header, uint64_t size) {
  header = util::trim(header, " \t");
  if (!header.starts_with("bytes=")) return std::nullopt;
  std::string_view range = util::trim(header.substr(6), " \t");
  if (range.find(',') != std::string_view::npos) return std::nullopt;  // several: whole file
  size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first = util::trim(range.substr(0, dash), " \t");
  std::string_view last = util::trim(range.substr(dash + 1), " \t");
  if (first.empty()) {  // the last n bytes
    auto n = number(last);
    if (!n) return std::nullopt;
    // A suffix of zero bytes, or any suffix of an empty file, cannot be satisfied.
    if (*n == 0 || size == 0) return ByteRange{0, 0, false};
    uint64_t len = std::min(*n, size);
    return ByteRange{size - len, len, true};
  }
  auto start = number(first);
  if (!start) return std::nullopt;
  std::optional<uint64_t> end;
  if (!last.empty()) {
    end = number(last);
    if (!end || *end < *start) return std::nullopt;
  }
  if (*start >= size) return ByteRange{0, 0, false};
  // An end past the file is clamped to the last byte; an open end means the last byte.
  uint64_t stop = end ? std::min(*end, size - 1) : size - 1;
  return ByteRange{*start, stop - *start + 1, true};
}

BgAnswer serveBg(const fs::path& dir, const BgRequest& request) {
  if (!servableName(request.rest)) return notFound();
  fs::path file = dir / request.rest;
  std::error_code ec;
  // `symlink_status` does not follow links, so a link named like the background is not a regular
  // file here and gets 404.
  auto st = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(st)) return notFound();
  uint64_t size = fs::file_size(file, ec);
  if (ec) return notFound();
  auto mtime = fs::last_write_time(file, ec);
  if (ec) return notFound();
  auto sys = std::chrono::file_clock::to_sys(mtime);
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  // Size and modification time in nanoseconds, in hex, e.g. size 255 at ns 4096 gives "ff-1000" in
  // quotes. Replacing the file changes the tag unless both values match.
  std::string etag = fmt::format("\"{:x}-{:x}\"", size, ns);
  std::string lastModified = httpDate(secs);

  BgAnswer a;
  a.contentType = contentTypeOf(request.rest);
  a.headers = {{"Cache-Control", "no-cache"},
               {"Accept-Ranges", "bytes"},
               {"ETag", etag},
               {"Last-Modified", lastModified}};
  bool notModified = false;
  // If-None-Match takes precedence; If-Modified-Since is consulted only when it is absent, and an
  // unparseable date is ignored.
  if (!request.ifNoneMatch.empty()) {
    notModified = etagListMatches(request.ifNoneMatch, etag);
  } else if (auto since = parseHttpDate(request.ifModifiedSince)) {
    notModified = secs <= *since;
  }
  if (notModified) {
    // The 304 keeps the validator headers but carries no file part and no body.
    a.status = 304;
    return a;
  }
  a.status = 200;
  a.file = file;
  a.offset = 0;
  a.length = size;
  bool rangeApplies = !request.range.empty();
  if (rangeApplies && !request.ifRange.empty()) {
    std::string_view ir = util::trim(request.ifRange, " \t");
    // If-Range must equal the current ETag or Last-Modified exactly; otherwise the range is
    // dropped and the whole file goes out as 200.
    rangeApplies = ir == etag || ir == lastModified;
  }
  if (!rangeApplies) return a;
  auto range = parseSingleRange(request.range, size);
  if (!range) return a;
  if (!range->satisfiable) {
    a.status = 416;
    // A 416 sends no file part, only the text body and `Content-Range` with the full size.
    a.file.clear();
    a.length = 0;
    a.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    a.contentType = "text/plain; charset=utf-8";
    a.body = "invalid range: failed to overlap";
    return a;
  }
  a.status = 206;
  a.offset = range->offset;
  a.length = range->length;
  // The end in `Content-Range` is inclusive: offset 900, length 100 of 1000 gives "bytes
  // 900-999/1000".
  a.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range->offset,
                                                      range->offset + range->length - 1, size));
  return a;
}

}  // namespace quivlet::backgrounds
