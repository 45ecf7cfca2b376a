// Saving the launcher page's background: validating the source, loading the custom
// background or downloading a remote image, resolving redirects, and the target name.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "gamefiles/backgrounds/background.h"
#include "net/url.h"
#include "util/files.h"
#include "util/log.h"
#include "util/text.h"

namespace quivlet::backgrounds {

namespace fs = std::filesystem;

namespace {

// Both headers go on every request built by `imageRequest`, for the download and for redirect
// resolution alike.
constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
constexpr char kAccept[] = "image/webp,image/apng,image/*,*/*;q=0.8";

bool validRemote(std::string_view value) {
  auto url = net::parse_url(util::trim(value));
  if (!url) return false;
  return (url->scheme == "http" || url->scheme == "https") && !url->host.empty() &&
         url->userinfo.empty() && url->has_authority;
}

// Builds the request shared by the download and the redirect check; each caller chooses the method
// and timeout and adds its own callbacks.
net::HttpRequest imageRequest(std::string method, const std::string& url,
                              std::chrono::milliseconds timeout) {
  net::HttpRequest req;
  req.method = std::move(method);
  req.url = url;
  req.headers = {{"User-Agent", kUserAgent}, {"Accept", kAccept}};
  req.timeout = timeout;
  return req;
}

}  // namespace

std::string statusText(int status) {
  static const std::pair<int, const char*> kTexts[] = {{200, "OK"},
                                                       {201, "Created"},
                                                       {202, "Accepted"},
                                                       {204, "No Content"},
                                                       {206, "Partial Content"},
                                                       {300, "Multiple Choices"},
                                                       {301, "Moved Permanently"},
                                                       {302, "Found"},
                                                       {303, "See Other"},
                                                       {304, "Not Modified"},
                                                       {307, "Temporary Redirect"},
                                                       {308, "Permanent Redirect"},
                                                       {400, "Bad Request"},
                                                       {401, "Unauthorized"},
                                                       {403, "Forbidden"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {406, "Not Acceptable"},
                                                       {408, "Request Timeout"},
                                                       {410, "Gone"},
                                                       {416, "Requested Range Not Satisfiable"},
                                                       {429, "Too Many Requests"},
                                                       {500, "Internal Server Error"},
                                                       {501, "Not Implemented"},
                                                       {502, "Bad Gateway"},
                                                       {503, "Service Unavailable"},
                                                       {504, "Gateway Timeout"}};
  // Linear search of the table, e.g. 404 gives "404 Not Found" and 418 gives just "418".
  for (const auto& [code, text] : kTexts)
    if (code == status) return fmt::format("{} {}", code, text);
  return std::to_string(status);
}

Result<> validateLauncherBgSource(std::string_view source, std::string_view value) {
  // For "custom" only a non-blank value is required; the stored file itself is checked later by
  // `loadCustomLauncherBg`. Any source other than "custom" or "remote" fails.
  if (source == "custom") {
    if (util::trim(value).empty()) return fail("当前没有可保存的背景图片");
    return {};
  }
  if (source == "remote") {
    if (!validRemote(value)) return fail("背景图地址无效");
    return {};
  }
  return fail("不支持的背景来源");
}

Result<LauncherImage> loadCustomLauncherBg(const fs::path& dir) {
  std::vector<fs::path> files = bgFiles(dir);
  if (files.empty()) return fail("当前没有可保存的背景图片");
  // Takes the first file in name order, the same one `findBgFile` reports; a video or an
  // unclassified extension returns an error instead of bytes.
  const fs::path& file = files.front();
  std::string type = classifyBgExt(file.filename().string());
  if (type == "video") return fail("视频背景不支持保存为图片");
  if (type != "image") return fail("当前没有可保存的背景图片");
  auto bytes = util::read_file(file);
  if (!bytes) return fail_wrap("读取背景图片失败: ", bytes.error());
  // The extension keeps the case it has in the file name, dot included.
  std::string ext = pathExt(file.filename().string());
  return LauncherImage{std::move(*bytes), ext};
}

std::string launcherBgMIME(std::string_view contentType) {
  // With no ';' the find gives npos and `substr` keeps the whole value, e.g. " Image/PNG; q=1"
  // becomes "image/png".
  std::string_view t = contentType.substr(0, contentType.find(';'));
  std::string out(util::trim(t));
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string launcherBgExt(std::string_view mime) {
  // Only these six types are accepted; the extension returned becomes the saved file's extension.
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"image/jpeg", ".jpg"}, {"image/png", ".png"}, {"image/webp", ".webp"},
      {"image/gif", ".gif"},  {"image/bmp", ".bmp"}, {"image/avif", ".avif"}};
  for (const auto& [type, ext] : kTypes)
    if (type == mime) return std::string(ext);
  return "";
}

std::string sniffImageType(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  // The length check guards the 6-byte read at offset 8; shorter input simply fails every test and
  // yields "".
  if (b.size() >= 14 && b.starts_with("RIFF") && b.substr(8, 6) == "WEBPVP") return "image/webp";
  if (b.starts_with("BM")) return "image/bmp";
  return "";
}

Result<LauncherImage> downloadLauncherBgImage(net::HttpTransport& transport,
                                              const std::string& url) {
  net::HttpRequest req = imageRequest("GET", url, std::chrono::seconds(30));
  int status = 0;
  bool tooBig = false;
  std::string body;
  // Returning false for any non-200 status stops the transfer. The status is kept so that the
  // abort can be reported as that status below.
  req.on_response = [&](int s, const net::Headers&) {
    status = s;
    return s == 200;
  };
  // Streaming stops once the total would pass `kLauncherBgMaxBytes`, so an oversized body is never
  // fully buffered.
  req.on_body = [&](std::string_view chunk) {
    if (body.size() + chunk.size() > kLauncherBgMaxBytes) {
      tooBig = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto res = transport.send(req);
  // Checked before the send's result so that an over-size body always reports the size error,
  // whatever `send` returned.
  if (tooBig) return fail("背景图片过大，无法保存");
  if (!res) {
    if (res.error().kind == net::HttpFailure::kBadRequest) return fail("背景图地址无效");
    // An abort after a non-200 status line is reported with that status, e.g. "404 Not Found",
    // rather than the transport's message; a status of 0 means no response line arrived.
    if (res.error().kind == net::HttpFailure::kAborted && status != 200 && status != 0)
      return fail("下载背景图片失败: " + statusText(status));
    return fail("下载背景图片失败: " + res.error().message);
  }
  if (res->status != 200) return fail("下载背景图片失败: " + statusText(res->status));
  if (body.empty()) body = std::move(res->body);  // a transport without streaming
  // Rechecked because a body taken from `res->body` never passed through `on_body`.
  if (body.size() > kLauncherBgMaxBytes) return fail("背景图片过大，无法保存");
  if (body.empty()) return fail("背景图片内容为空");
  // The declared Content-Type wins; sniffing is used only when the header names no accepted type,
  // e.g. "application/octet-stream" with PNG bytes gives ".png".
  std::string ext = launcherBgExt(launcherBgMIME(res->header("Content-Type")));
  if (ext.empty()) ext = launcherBgExt(sniffImageType(body));
  if (ext.empty()) return fail("当前背景不是图片");
  return LauncherImage{std::move(body), ext};
}

// The transport follows redirects and reports the final address in `res->url`. The answer must be
// 200 with a Content-Type starting "image/", within a 15-second timeout.
Result<std::string> launcherBgFinalURL(net::HttpTransport& transport, std::string_view method,
                                       const std::string& url) {
  net::HttpRequest req = imageRequest(std::string(method), url, std::chrono::seconds(15));
  req.on_body = [](std::string_view) { return true; };  // drained, never kept
  auto res = transport.send(req);
  if (!res) {
    if (res.error().kind == net::HttpFailure::kBadRequest) return fail("背景图地址无效");
    return fail("解析背景图地址失败: " + res.error().message);
  }
  if (res->status != 200) return fail("解析背景图地址失败: " + statusText(res->status));
  if (res->url.empty()) return fail("解析背景图地址失败");
  // Only the "image/" prefix is required here, unlike the download, which also needs one of the
  // six accepted types.
  if (!launcherBgMIME(res->header("Content-Type")).starts_with("image/"))
    return fail("背景图地址未指向图片");
  return res->url;
}

Result<std::string> resolveLauncherBgURL(net::HttpTransport& transport, std::string_view address) {
  std::string url(util::trim(address));
  if (auto v = validateLauncherBgSource("remote", url); !v) return std::unexpected(v.error());
  // The HEAD answer is used only when it succeeded and ended at a different address; a failed
  // HEAD, or one that did not move, falls through to a GET, whose result is returned as it is.
  if (auto head = launcherBgFinalURL(transport, "HEAD", url); head && *head != url) return head;
  return launcherBgFinalURL(transport, "GET", url);
}

Result<std::string> writeLauncherBg(const fs::path& folder, const LauncherImage& image,
                                    std::chrono::system_clock::time_point now) {
  // `localtime_r` makes the stamp follow the user's clock; each field is zero-padded, so the stem
  // always has the same shape.
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::string stem = fmt::format("启动页背景_{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // n=0 tries stem+ext, then stem_1+ext, stem_2+ext and so on. The loop ends only at a successful
  // write or at an error other than "exists".
  for (int n = 0;; ++n) {
    fs::path target =
        folder / (n == 0 ? stem + image.ext : fmt::format("{}_{}{}", stem, n, image.ext));
    util::WriteOptions o;
    o.exclusive = true;  // never over a file already there, the user's own or an earlier one
    // With `make_parents` off, a missing folder is not created, so its absence surfaces as a write
    // error.
    o.make_parents = false;
    auto w = util::write_file_atomic(target, image.bytes, o);
    if (!w && w.error().is(ErrorKind::kExists)) continue;
    if (!w) return fail_wrap("写入背景图片失败: ", w.error());
    util::logf("[background] saved the launcher background as {}", target.string());
    return target.string();
  }
}

}  // namespace quivlet::backgrounds
