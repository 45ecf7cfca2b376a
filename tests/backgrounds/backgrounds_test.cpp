// The app background (classifying, storing, finding, the serving rules) and the launcher
// background (sources, downloads through a fake transport, redirects resolved through the
// real transport against a loopback server, target names).
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "gamefiles/backgrounds/background.h"
#include "net/fake_transport.h"
#include "net/http.h"
#include "support/files.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using namespace backgrounds;

using testing_support::slurp;
using testing_support::spit;

// A body that begins with the PNG signature followed by filler. The length 8 is given because the
// signature holds a byte the string literal must not stop at.
const std::string kPNG = std::string("\x89PNG\r\n\x1A\n", 8) + "rest of a picture";

// Each test gets a fresh directory from mkdtemp under /tmp. dir names a .quivlet folder inside it
// that is not created here, so tests can check behaviour before that folder exists. The destructor
// removes the whole tree.
class TempDir : public ::testing::Test {
 protected:
  TempDir() {
    char tmpl[] = "/tmp/quivlet-bg-XXXXXX";
    root = mkdtemp(tmpl);
    dir = root / ".quivlet";
  }
  ~TempDir() override { fs::remove_all(root); }
  fs::path root, dir;
};

TEST(BgExt, ClassifiesByLowerCasedExtensionAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* ext;
    const char* type;
  } cases[] = {
      {"/p/a.JPG", ".JPG", "image"},
      {"/p/a.jpeg", ".jpeg", "image"},
      {"a.png", ".png", "image"},
      {"a.WebP", ".WebP", "image"},
      {"a.bmp", ".bmp", "image"},
      {"a.gif", ".gif", "image"},
      {"C:\\x\\clip.MP4", ".MP4", "video"},
      {"clip.webm", ".webm", "video"},
      {"clip.mkv", ".mkv", ""},
      {"/dir.jpg/file", "", ""},
      {"C:\\dir.png\\file", "", ""},
      {"noext", "", ""},
      {"a.tar.png", ".png", "image"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathExt(c.path), c.ext) << c.path;
    EXPECT_EQ(classifyBgExt(c.path), c.type) << c.path;
  }
}

// Trace: storing Holiday.JPG creates the folder and writes custom_bg.jpg. Storing clip.webm then
// leaves only custom_bg.webm, removing both the earlier jpg and a stray png. A rejected type, an
// unreadable pick or a failed write leaves the webm in place.
TEST_F(TempDir, StoringReplacesEveryOlderBackgroundAndKeepsItOnBadPicks) {
  spit(root / "Holiday.JPG", "jpeg bytes");
  spit(root / "clip.webm", "webm bytes");
  spit(root / "clip.mkv", "mkv bytes");
  EXPECT_FALSE(findBgFile(dir)) << "no folder yet";

  // The stored name is custom_bg plus the lower-cased extension, so .JPG becomes custom_bg.jpg,
  // and the type comes from classifyBgExt.
  auto info = storeBgFile(dir, (root / "Holiday.JPG").string());
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(nlohmann::json(*info),
            (nlohmann::json{{"type", "image"}, {"filename", "custom_bg.jpg"}}));
  EXPECT_EQ(slurp(dir / "custom_bg.jpg"), "jpeg bytes");

  // A stray png placed by hand must also be removed by the next store, not only the file the
  // previous store wrote.
  spit(dir / "custom_bg.png", "a stray older one");
  info = storeBgFile(dir, (root / "clip.webm").string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Type, "video");
  EXPECT_EQ(bgFiles(dir), (std::vector<fs::path>{dir / "custom_bg.webm"}));

  EXPECT_EQ(storeBgFile(dir, (root / "clip.mkv").string()).error().message,
            "unsupported file type: .mkv");
  EXPECT_FALSE(storeBgFile(dir, (root / "gone.png").string())) << "unreadable pick";
  EXPECT_EQ(bgFiles(dir), (std::vector<fs::path>{dir / "custom_bg.webm"})) << "old one stays";
  EXPECT_EQ(findBgFile(dir)->Filename, "custom_bg.webm");

  // a write that fails keeps the previous background
  spit(root / "new.png", "png bytes");
  // Writing a file inside custom_bg.png turns that name into a directory, so writing the new copy
  // there fails. The webm still holding its bytes afterwards shows the old background survives a
  // failed write.
  spit(dir / "custom_bg.png" / "blocker", "a folder where the new copy would go");
  EXPECT_FALSE(storeBgFile(dir, (root / "new.png").string()));
  EXPECT_EQ(slurp(dir / "custom_bg.webm"), "webm bytes");
  fs::remove_all(dir / "custom_bg.png");

  // the first match in name order decides; an unknown extension gives nothing
  spit(dir / "custom_bg.aaa", "x");
  // custom_bg.aaa sorts before custom_bg.webm, so findBgFile meets it first. Because its extension
  // is unknown, findBgFile reports nothing instead of moving on to the webm.
  EXPECT_FALSE(findBgFile(dir));
  spit(dir / "other.png", "not ours");
  // Every custom_bg file goes, the unknown .aaa included, while other.png stays because its name
  // lacks the custom_bg stem.
  removeBgFiles(dir);
  EXPECT_TRUE(bgFiles(dir).empty());
  EXPECT_TRUE(fs::exists(dir / "other.png"));
}

// The end bound is inclusive and clamped to the size, so 0-99 gives length 100 and 900-5000 gives
// 100. A suffix counts back from the end, so -10 of 1000 gives offset 990, and an oversized suffix
// clamps to the whole file. A start at or past the size, a zero suffix or an empty file parse but
// are unsatisfiable. Reversed, multiple, non-bytes or non-numeric ranges give nullopt.
TEST(BgServing, SingleRangesAreParsedWithTheirBounds) {
  struct Case {
    const char* header;
    uint64_t size;
    std::optional<ByteRange> want;
  } cases[] = {
      {"bytes=0-99", 1000, ByteRange{0, 100, true}},
      {"bytes=900-", 1000, ByteRange{900, 100, true}},
      {"bytes=900-5000", 1000, ByteRange{900, 100, true}},
      {"bytes=-10", 1000, ByteRange{990, 10, true}},
      {"bytes=-5000", 1000, ByteRange{0, 1000, true}},
      {"bytes=1000-", 1000, ByteRange{0, 0, false}},
      {"bytes=-0", 1000, ByteRange{0, 0, false}},
      {"bytes=0-", 0, ByteRange{0, 0, false}},
      {"bytes=5-2", 1000, std::nullopt},
      {"bytes=0-1,5-6", 1000, std::nullopt},
      {"items=0-1", 1000, std::nullopt},
      {"bytes=x-1", 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parseSingleRange(c.header, c.size);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.header;
    if (!got) continue;
    EXPECT_EQ(got->offset, c.want->offset) << c.header;
    EXPECT_EQ(got->length, c.want->length) << c.header;
    EXPECT_EQ(got->satisfiable, c.want->satisfiable) << c.header;
  }
  // httpDate and parseHttpDate round-trip the fixed-width form with the weekday, day, month and
  // year spelled as shown. The dashed form with a two-digit year is rejected.
  EXPECT_EQ(httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_FALSE(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"));
}

// Only a bare name that exactly matches an existing regular custom_bg file with a known extension
// is served. Empty names, parent references, separators of either kind, other files, a trailing
// newline, a different case and names with missing files all get 404.
TEST_F(TempDir, OnlyTheStoredBackgroundIsServed) {
  spit(dir / "custom_bg.mp4", "0123456789");
  spit(dir / "history.json", "{\"secret\":1}");
  spit(dir / "custom_bg.JPG", "upper");
  // A symlink carrying the right name but pointing at another file in the folder is refused along
  // with the rest.
  fs::create_symlink(dir / "history.json", dir / "custom_bg.png");
  for (const char* rest : {"", "..", "../.quivlet/custom_bg.mp4", "a/b", "a\\b", "history.json",
                           "custom_bg.png", "custom_bg.webm", "custom_bg.mp4\n", "custom_bg.jpg",
                           "x/../custom_bg.mp4", "custom_bg..mp4"}) {
    // Every refusal has the same status and body and names no file, so the answer does not show
    // which rule refused.
    BgAnswer a = serveBg(dir, BgRequest{rest});
    EXPECT_EQ(a.status, 404) << rest;
    EXPECT_EQ(a.body, "404 page not found") << rest;
    EXPECT_TRUE(a.file.empty()) << rest;
  }
  BgAnswer a = serveBg(dir, BgRequest{"custom_bg.mp4"});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "video/mp4");
  EXPECT_EQ(a.file, dir / "custom_bg.mp4");
  // The length is the file's full size, ten bytes, with no range asked for.
  EXPECT_EQ(a.length, 10u);
  // The stored name must match exactly, but the content type is chosen from the extension
  // case-insensitively, so .JPG still serves as image/jpeg.
  a = serveBg(dir, BgRequest{"custom_bg.JPG"});  // placed by hand: the extension's case may vary
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "image/jpeg");
}

// For custom, any value that is not blank passes. For remote, the value is trimmed and must use
// http or https, have a host and have no user part. Every other source, the empty one included, is
// refused with one message.
TEST(LauncherSource, RemoteAddressesMustBePlainHttpOrHttps) {
  struct Case {
    const char* source;
    const char* value;
    const char* error;  // "" → valid
  } cases[] = {
      {"custom", "custom_bg.jpg", ""},
      {"custom", "  \t", "当前没有可保存的背景图片"},
      {"custom", "", "当前没有可保存的背景图片"},
      {"remote", " https://img.example/bg.png ", ""},
      {"remote", "http://127.0.0.1:8080/a.jpg", ""},
      {"remote", "ftp://img.example/bg.png", "背景图地址无效"},
      {"remote", "https://user:pw@img.example/bg.png", "背景图地址无效"},
      {"remote", "https://user@img.example/bg.png", "背景图地址无效"},
      {"remote", "https:///bg.png", "背景图地址无效"},
      {"remote", "/relative/bg.png", "背景图地址无效"},
      {"remote", "", "背景图地址无效"},
      {"file", "/etc/passwd", "不支持的背景来源"},
      {"", "x", "不支持的背景来源"},
  };
  for (const Case& c : cases) {
    auto r = validateLauncherBgSource(c.source, c.value);
    // An empty error string marks a case that must succeed, and the error is printed when it does
    // not.
    if (*c.error) {
      ASSERT_FALSE(r) << c.source << " " << c.value;
      EXPECT_EQ(r.error().message, c.error);
    } else {
      EXPECT_TRUE(r) << c.source << " " << c.value << ": " << r.error().message;
    }
  }
}

// The extension comes from a declared image content type, ignoring case, surrounding spaces and
// parameters. When the type is missing or octet-stream, it comes from the body's leading bytes.
// svg and non-image types fail, and so do empty bodies, error statuses (reported with code and
// reason) and bodies over kLauncherBgMaxBytes.
TEST(LauncherDownload, TypesSizesAndFailures) {
  // body64 is exactly the limit long and starts with the PNG signature. It is accepted and sniffed
  // as .png, and the next case adds one byte to reach the size failure.
  std::string body64(kLauncherBgMaxBytes, 'x');
  body64.replace(0, kPNG.size(), kPNG);
  struct Case {
    const char* what;
    int status;
    std::string contentType;
    std::string body;
    std::string ext;    // on success
    std::string error;  // "" → success
  } cases[] = {
      {"declared jpeg", 200, "image/jpeg", "\xFF\xD8\xFF rest", ".jpg", ""},
      {"declared with parameters", 200, " Image/WebP ; q=1", "anything", ".webp", ""},
      {"avif by header only", 200, "image/avif", "....ftypavif", ".avif", ""},
      {"octet-stream carrying a PNG", 200, "application/octet-stream", kPNG, ".png", ""},
      {"no type, GIF bytes", 200, "", "GIF89a....", ".gif", ""},
      {"no type, WebP bytes", 200, "", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), ".webp", ""},
      {"html page", 200, "text/html", "<html></html>", "", "当前背景不是图片"},
      {"svg is not accepted", 200, "image/svg+xml", "<svg/>", "", "当前背景不是图片"},
      {"empty body", 200, "image/png", "", "", "背景图片内容为空"},
      {"not found", 404, "text/plain", "nope", "", "下载背景图片失败: 404 Not Found"},
      {"server error", 503, "text/plain", "", "", "下载背景图片失败: 503 Service Unavailable"},
      {"exactly 64 MiB", 200, "", body64, ".png", ""},
      {"one byte more", 200, "", body64 + "x", "", "背景图片过大，无法保存"},
  };
  for (const Case& c : cases) {
    // The fake answers every request from the current case, leaving Content-Type out when the case
    // has none, and records what was sent.
    net::FakeTransport fake([&](const net::HttpRequest&) -> net::HttpResult {
      net::HttpResponse r;
      r.status = c.status;
      if (!c.contentType.empty()) r.headers.emplace_back("Content-Type", c.contentType);
      r.body = c.body;
      return r;
    });
    auto got = downloadLauncherBgImage(fake, "https://img.example/bg");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.what << ": " << got.error().message;
      EXPECT_EQ(got->ext, c.ext) << c.what;
      EXPECT_EQ(got->bytes, c.body) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().message, c.error) << c.what;
    }
    // Every case, failed or not, sends exactly one GET with a thirty-second timeout and the same
    // two headers in this order, so error statuses are not retried.
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].timeout, std::chrono::seconds(30));
    EXPECT_EQ(sent[0].headers,
              (net::Headers{
                  {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"},
                  {"Accept", "image/webp,image/apng,image/*,*/*;q=0.8"}}));
  }
  // A connection failure's message is appended to the download prefix, while a bad-request failure
  // is reported as an invalid address instead.
  net::FakeTransport down([](const net::HttpRequest&) -> net::HttpResult {
    return std::unexpected(net::HttpError{net::HttpFailure::kConnect, "connection refused"});
  });
  EXPECT_EQ(downloadLauncherBgImage(down, "https://img.example/bg").error().message,
            "下载背景图片失败: connection refused");
  net::FakeTransport bad([](const net::HttpRequest&) -> net::HttpResult {
    return std::unexpected(net::HttpError{net::HttpFailure::kBadRequest, "bad url"});
  });
  EXPECT_EQ(downloadLauncherBgImage(bad, "https://img.example/bg").error().message,
            "背景图地址无效");
}

// A loopback image host: /moved → 302 /final.png; /final.png; /page (HTML); /gone (404).
class ImageHost : public ::testing::Test {
 protected:
  // The handlers run on the server thread while the test reads seen, so every push and every read
  // happens under mu.
  void SetUp() override {
    auto image = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      seen.push_back(req.method + " " + req.path + " " + req.get_header_value("User-Agent"));
      res.set_content(kPNG, "image/png");
    };
    svr.Get("/final.png", image);
    svr.Get("/moved", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      seen.push_back(req.method + " " + req.path);
      res.set_redirect("/final.png");
    });
    svr.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html></html>", "text/html");
    });
    svr.Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Binding to any free loopback port avoids clashes between runs. The wait loop keeps the first
    // request from arriving before the server listens.
    port = svr.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { svr.listen_after_bind(); });
    while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    base = "http://127.0.0.1:" + std::to_string(port);
  }
  // stop must come before join, because listen_after_bind only returns once the server is stopped.
  void TearDown() override {
    svr.stop();
    thread.join();
  }
  httplib::Server svr;
  std::thread thread;
  int port = 0;
  std::string base;
  std::mutex mu;
  std::vector<std::string> seen;
};

// The input is trimmed, HEAD is sent first, and after the redirect is followed the final address
// is returned in place of the one given.
TEST_F(ImageHost, ResolvingFollowsRedirectsAndChecksTheImageType) {
  auto transport = net::default_transport();
  auto r = resolveLauncherBgURL(*transport, "  " + base + "/moved  ");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, base + "/final.png");
  {
    std::lock_guard lock(mu);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "HEAD /moved") << "HEAD is asked first";
  }
  // no redirect: HEAD gives the same address, GET confirms it
  seen.clear();
  // Without a redirect, HEAD and then GET both go to the same path, and the HEAD carries the
  // browser-like User-Agent.
  r = resolveLauncherBgURL(*transport, base + "/final.png");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, base + "/final.png");
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].starts_with("HEAD /final.png Mozilla/5.0 (Windows NT 10.0"));
    EXPECT_TRUE(seen[1].starts_with("GET /final.png"));
  }
  // An answer that is not an image and a 404 fail with different messages. An ftp address fails as
  // invalid, the same message validateLauncherBgSource gives.
  EXPECT_EQ(resolveLauncherBgURL(*transport, base + "/page").error().message,
            "背景图地址未指向图片");
  EXPECT_EQ(resolveLauncherBgURL(*transport, base + "/gone").error().message,
            "解析背景图地址失败: 404 Not Found");
  EXPECT_EQ(resolveLauncherBgURL(*transport, "ftp://127.0.0.1/x").error().message,
            "背景图地址无效");

  // downloading through the redirect names the file by the final answer's type
  auto img = downloadLauncherBgImage(*transport, base + "/moved");
  ASSERT_TRUE(img) << img.error().message;
  EXPECT_EQ(img->bytes, kPNG);
  EXPECT_EQ(img->ext, ".png");
}

// Names are a fixed prefix, the local time to the second and the extension. A taken name gets the
// first free numeric suffix, a different extension with the same stamp starts again without one,
// and an existing file is skipped and left unchanged.
TEST_F(TempDir, LauncherTargetsNeverReplaceAFile) {
  using namespace std::chrono;
  fs::create_directories(root / "out");
  // 2026-01-02 03:04:05 local time
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from zero, and tm_isdst of -1 lets mktime decide daylight
  // saving itself.
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  // The extra 250 ms, and the 500 ms added later, stay inside the same second, so every write
  // shares one stamp. Trace: png, then _1, a user file at _2, gif with no suffix, then _3.
  auto now = system_clock::from_time_t(std::mktime(&tm)) + milliseconds(250);
  LauncherImage img{kPNG, ".png"};
  auto first = writeLauncherBg(root / "out", img, now);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, (root / "out" / "启动页背景_20260102_030405.png").string());
  auto second = writeLauncherBg(root / "out", img, now + milliseconds(500));
  EXPECT_EQ(*second, (root / "out" / "启动页背景_20260102_030405_1.png").string());
  spit(root / "out" / "启动页背景_20260102_030405_2.png", "user's own file");
  auto third = writeLauncherBg(root / "out", LauncherImage{"gif", ".gif"}, now);
  EXPECT_EQ(*third, (root / "out" / "启动页背景_20260102_030405.gif").string());
  auto fourth = writeLauncherBg(root / "out", img, now);
  EXPECT_EQ(*fourth, (root / "out" / "启动页背景_20260102_030405_3.png").string());
  EXPECT_EQ(slurp(root / "out" / "启动页背景_20260102_030405_2.png"), "user's own file");
  EXPECT_EQ(slurp(*fourth), kPNG);
  // The write fails with the write prefix followed by the underlying reason, since the output
  // folder does not exist.
  auto r = writeLauncherBg(root / "missing", img, now);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("写入背景图片失败: ")) << r.error().message;
}

// With no stored background, or with a video, loading fails with distinct messages. An image comes
// back with its bytes and the stored extension as found, here .jpeg rather than .jpg.
TEST_F(TempDir, CustomLauncherBackgroundMustBeAnImage) {
  EXPECT_EQ(loadCustomLauncherBg(dir).error().message, "当前没有可保存的背景图片");
  spit(dir / "custom_bg.webm", "video");
  EXPECT_EQ(loadCustomLauncherBg(dir).error().message, "视频背景不支持保存为图片");
  removeBgFiles(dir);
  spit(dir / "custom_bg.jpeg", "jpeg");
  auto img = loadCustomLauncherBg(dir);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->bytes, "jpeg");
  EXPECT_EQ(img->ext, ".jpeg");
}

}  // namespace
}  // namespace quivlet
