// Backgrounds: the application background the user picks (an image or a video shown
// behind the interface's pages) and saving the launcher page's background image.
//
// Stored file
// -----------
//   ~/.quivlet/custom_bg<ext>   ext = the picked file's extension, lower-cased; at most one
//                               such file exists after a pick (older custom_bg.* go once
//                               the new copy is written)
//   image extensions            .jpg .jpeg .png .webp .bmp .gif
//   video extensions            .mp4 .webm
//
// Serving (GET/HEAD /custom-bg/<name>): only the stored background itself is served:
// <name> must be "custom_bg" + a known extension (no separators, no "..", no control
// characters), and the file must be a regular file, not a link. The answer carries
// "Cache-Control: no-cache", a content type from the extension, an ETag (size and
// modification time) and Last-Modified; If-None-Match / If-Modified-Since give 304; one
// byte range ("bytes=a-b", "bytes=a-", "bytes=-n") gives 206 with Content-Range, an
// unsatisfiable one 416 with "Content-Range: bytes */<size>"; several ranges, or an
// If-Range that no longer matches, give the whole file. Anything else: 404 with the body
// "404 page not found".
//
// Launcher background: the custom background (images only) or an http/https image is
// written into a folder the user picks as "启动页背景_YYYYMMDD_HHMMSS<ext>", with "_1",
// "_2", ... before the extension while that name is taken; the file is created
// exclusively, so an existing file is never replaced.
//
// Thread safety: no shared state; every function may run on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http.h"
#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::backgrounds {

struct BgInfo {
  std::string Type;      // "type": "image" or "video"
  std::string Filename;  // "filename": the stored file's name
};
template <class V>
void visit(V& v, BgInfo& r) {
  v("type", r.Type);
  v("filename", r.Filename);
}
QUIVLET_JSON_RECORD(BgInfo)

// ---- the stored background ----

// The text from the last dot after the last slash or backslash; "" when none.
std::string pathExt(std::string_view path);
// "image", "video" or "" for the lower-cased extension of path.
std::string classifyBgExt(std::string_view path);
// ~/.quivlet (the home data folder).
std::filesystem::path bgDir();
// Every "custom_bg.*" file of dir, in name order.
std::vector<std::filesystem::path> bgFiles(const std::filesystem::path& dir);
// Deletes every "custom_bg.*" file of dir, ignoring errors.
void removeBgFiles(const std::filesystem::path& dir);

// Stores the picked file as dir/custom_bg<ext>. Errors: "unsupported file type: %s", the
// read's and the write's. The previous background stays when the read fails.
Result<BgInfo> storeBgFile(const std::filesystem::path& dir, const std::string& picked);
// The first "custom_bg.*" file whose extension classifies; nothing otherwise.
std::optional<BgInfo> findBgFile(const std::filesystem::path& dir);

// ---- serving ----

struct BgRequest {
  std::string rest;                                          // the decoded path after "/custom-bg/"
  std::string range, ifRange, ifNoneMatch, ifModifiedSince;  // header values, "" when absent
};

struct BgAnswer {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;            // for answers without a file part
  std::filesystem::path file;  // set for 200 and 206: send [offset, offset+length) of it
  uint64_t offset = 0, length = 0;
  std::string contentType;
};

BgAnswer serveBg(const std::filesystem::path& dir, const BgRequest& request);

// "bytes=…" against a file of size bytes: nothing when the header is absent, not a single
// range or not understood (serve everything); {0,0,false} when unsatisfiable.
struct ByteRange {
  uint64_t offset = 0, length = 0;
  bool satisfiable = true;
};
std::optional<ByteRange> parseSingleRange(std::string_view header, uint64_t size);
// RFC 7231 IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") of a time in seconds since the epoch.
std::string httpDate(int64_t unixSeconds);
std::optional<int64_t> parseHttpDate(std::string_view text);

// ---- launcher background ----

// Errors: "当前没有可保存的背景图片", "背景图地址无效", "不支持的背景来源".
Result<> validateLauncherBgSource(std::string_view source, std::string_view value);

struct LauncherImage {
  std::string bytes;
  std::string ext;  // with the dot
};
// Errors: "当前没有可保存的背景图片", "视频背景不支持保存为图片", "读取背景图片失败: %w".
Result<LauncherImage> loadCustomLauncherBg(const std::filesystem::path& dir);

inline constexpr size_t kLauncherBgMaxBytes = 64u << 20;  // 64 MiB
// Errors: "背景图地址无效", "下载背景图片失败: %w", "下载背景图片失败: %s" (status),
// "背景图片过大，无法保存", "背景图片内容为空", "当前背景不是图片".
Result<LauncherImage> downloadLauncherBgImage(net::HttpTransport& transport,
                                              const std::string& url);

// The media type of a Content-Type value: before ';', trimmed, lower-cased.
std::string launcherBgMIME(std::string_view contentType);
// The saved extension of an accepted image type, "" when not accepted.
std::string launcherBgExt(std::string_view mime);
// The image type sniffed from the first bytes ("image/png", …), "" when none matched.
std::string sniffImageType(std::string_view bytes);
// "404 Not Found" and the like; the number alone for an unknown status.
std::string statusText(int status);

// The final address of url after redirects (method "HEAD" or "GET"; the body is not kept).
// Errors: "背景图地址无效", "解析背景图地址失败: %w", "解析背景图地址失败: %s",
// "解析背景图地址失败", "背景图地址未指向图片".
Result<std::string> launcherBgFinalURL(net::HttpTransport& transport, std::string_view method,
                                       const std::string& url);
// HEAD first; GET when HEAD failed or did not move. Errors: validation's, the GET's.
Result<std::string> resolveLauncherBgURL(net::HttpTransport& transport, std::string_view address);

// The first free "启动页背景_<YYYYMMDD_HHMMSS>[_<n>]<ext>" in folder for the local time of
// now, created exclusively and written (0644). Error: "写入背景图片失败: %w".
Result<std::string> writeLauncherBg(const std::filesystem::path& folder, const LauncherImage& image,
                                    std::chrono::system_clock::time_point now);

}  // namespace quivlet::backgrounds
