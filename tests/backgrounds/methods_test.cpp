// The background methods through the bridge's method table (dialogs with their titles and
// filters, events, JSON shapes) and the "/custom-bg/" route through the real loopback
// server: content types, ranges, conditional answers and refused paths.
#include <httplib.h>

#include "addon/catalogue/catalogue.h"
#include "app/app.h"
#include "app/app_backgrounds.h"
#include "bik_fixture.h"
#include "bridge/server.h"
#include "net/fake_transport.h"
#include "shell/headless/headless_shell.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

using namespace testing_addons;
using namespace testing_bik;
using json = nlohmann::json;

// A shell whose dialogs answer from a script and remember what they were asked.
class ScriptedShell : public shell::HeadlessShell {
 public:
  // One record per dialog request: kind is "file", "files" or "dir", with the title and filters
  // the method passed.
  struct Asked {
    std::string kind, title;
    std::vector<shell::FileFilter> filters;
  };
  // Each override records the request, then returns the scripted answer. An empty answer is how
  // the tests simulate a cancelled dialog.
  Result<std::string> open_file(const std::string& title,
                                const std::vector<shell::FileFilter>& f) override {
    asked.push_back({"file", title, f});
    return file;
  }
  Result<std::vector<std::string>> open_files(const std::string& title,
                                              const std::vector<shell::FileFilter>& f) override {
    asked.push_back({"files", title, f});
    return files;
  }
  Result<std::string> open_directory(const std::string& title) override {
    asked.push_back({"dir", title, {}});
    return dir;
  }
  std::string file, dir;
  std::vector<std::string> files;
  std::vector<Asked> asked;
};

// The app, its add-on manager and the test share one recording opener, so OpenBackupDir calls made
// through the method table can be inspected.
class BackgroundMethods : public GameFolder {
 protected:
  BackgroundMethods() {
    opener = std::make_shared<desktop::RecordingFileManagerOpener>();
    app.fileManager = opener;
    app.addonManager = std::make_unique<addons::Manager>(opener);
    app.setApplication(&shell);
  }
  // The background transport is set through a free function rather than on app, so it is reset
  // here, where a fake installed by one test is dropped.
  ~BackgroundMethods() override { app::setBackgroundTransport(nullptr); }
  // Methods are called by the id derived from their name, with a JSON array of positional
  // arguments.
  Result<json> call(const char* name, json args) { return app.methods.call(bridge::method_id(name), args); }
  // Drains the subscription without waiting, using a 0 ms timeout. It keeps frames whose first
  // line is "event: <name>" and parses the JSON after "data: ". Frames for other events are
  // skipped but still consumed.
  std::vector<json> events(const std::string& name, bridge::EventHub::Subscription& sub) {
    std::vector<json> out;
    while (auto f = sub.next(std::chrono::milliseconds(0))) {
      if (!f->starts_with("event: " + name + "\n")) continue;
      json d = json::parse(f->substr(f->find("data: ") + 6));
      out.push_back(d);
    }
    return out;
  }

  // Declared before app, so the scratch home exists before app is built and is destroyed after it.
  testing_support::ScratchHome home;
  ScriptedShell shell;
  app::App app;
  std::shared_ptr<desktop::RecordingFileManagerOpener> opener;
};

// Single-path dialogs answer "" when cancelled, while the multi-file dialogs answer JSON null.
TEST_F(BackgroundMethods, DialogsAskWithTheirTitlesAndFilters) {
  struct Case {
    const char* method;
    const char* kind;
    const char* title;
    std::vector<std::pair<std::string, std::string>> filters;
    json answer;
    json cancelled;
  } cases[] = {
      {"SelectModFile", "file", "选择模组文件", {{"VPK 模组文件", "*.vpk"}}, "/p/a.vpk", ""},
      {"SelectModFiles",
       "files",
       "选择模组文件",
       {{"VPK 模组文件", "*.vpk"}},
       json::array({"/p/a.vpk", "/p/b.vpk"}),
       nullptr},
      {"SelectBikFiles",
       "files",
       "选择 BIK 背景文件",
       {{"BIK 视频文件", "*.bik"}},
       json::array({"/p/a.bik", "/p/b.bik"}),
       nullptr},
      {"SelectBackupDir",
       "dir",
       "选择备份保存目录（不建议选游戏目录，修复完整性时可能被删除）",
       {},
       "/p/backup",
       ""},
  };
  for (const Case& c : cases) {
    shell.asked.clear();
    shell.file = "/p/a.vpk";
    // The mod dialogs get .vpk paths and the BIK dialog gets .bik paths, so each answer matches
    // its case.
    shell.files = {c.kind == std::string("files") && c.title == std::string("选择模组文件")
                       ? "/p/a.vpk"
                       : "/p/a.bik",
                   c.title == std::string("选择模组文件") ? "/p/b.vpk" : "/p/b.bik"};
    shell.dir = "/p/backup";
    auto r = call(c.method, json::array());
    ASSERT_TRUE(r) << c.method << ": " << r.error().message;
    EXPECT_EQ(*r, c.answer) << c.method;
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0].kind, c.kind) << c.method;
    EXPECT_EQ(shell.asked[0].title, c.title) << c.method;
    ASSERT_EQ(shell.asked[0].filters.size(), c.filters.size()) << c.method;
    for (size_t i = 0; i < c.filters.size(); ++i) {
      EXPECT_EQ(shell.asked[0].filters[i].name, c.filters[i].first);
      EXPECT_EQ(shell.asked[0].filters[i].patterns, c.filters[i].second);
    }
    shell.file.clear();
    shell.files.clear();
    shell.dir.clear();
    // With all scripted answers cleared, every method takes its cancelled path.
    EXPECT_EQ(*call(c.method, json::array()), c.cancelled) << c.method << " cancelled";
  }
}

// Both listed packages exist, so detection sends two progress events with total 2, although only
// a.vpk has a video.
TEST_F(BackgroundMethods, DetectionAndBackupSendTheirProgressEvents) {
  spit(addons / "a.vpk", makeVPK({{"media/background01.bik", bikBytes()}}));
  spit(addons / "b.vpk", makeVPK({{"x.txt", "x"}}));
  writeList("\"AddonList\"\n{\n\t\"b.vpk\"\t\t\"1\"\n\t\"a.vpk\"\t\t\"1\"\n}\n");
  auto sub = app.events.subscribe();
  auto r = call("DetectBikAddons", json::array({gamePath}));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0]["name"], "a.vpk");
  EXPECT_EQ((*r)[0]["biks"], json::array({"media/background01.bik"}));
  auto detect = events("bgmod:detect-progress", *sub);
  ASSERT_EQ(detect.size(), 2u);
  for (const json& d : detect) EXPECT_EQ(d["total"], 2);

  writeList("\"AddonList\"\n{\n\t\"b.vpk\"\t\t\"1\"\n}\n");
  // When no package carries a .bik, the method returns JSON null rather than an empty array.
  EXPECT_EQ(*call("DetectBikAddons", json::array({gamePath})), json(nullptr));
  EXPECT_EQ(call("DetectBikAddons", json::array({""})).error().message, "游戏路径未设置");

  auto parsed = call("ParseBikFiles", json::array({(addons / "a.vpk").string()}));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, json::parse(R"([{"name":"media/background01.bik"}])"));

  fs::path media = game / "left4dead2" / "media";
  // The arguments are the package, the target folder and an array of {source, target} objects.
  ASSERT_TRUE(
      call("ExtractBikFiles", json::array({(addons / "a.vpk").string(), media.string(),
                                           json::array({{{"source", "media/background01.bik"},
                                                         {"target", "background02.bik"}}})})));
  EXPECT_EQ(slurp(media / "background02.bik"), bikBytes());
  ASSERT_TRUE(call(
      "CopyBikFiles",
      json::array({media.string(), json::array({{{"source", (media / "background02.bik").string()},
                                                 {"target", "background03.bik"}}})})));
  EXPECT_EQ(slurp(media / "background03.bik"), bikBytes());

  fs::path backup = root / "backup";
  // A fresh subscription, so only frames sent after this point are read.
  sub = app.events.subscribe();
  ASSERT_TRUE(
      call("BackupBikFiles",
           json::array({media.string(),
                        json::array({"background02.bik", "missing.bik", "background03.bik"}),
                        backup.string()})));
  // missing.bik is skipped, which leaves two events with total 2.
  auto progress = events("backup:progress", *sub);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0], (json{{"current", 1}, {"total", 2}, {"name", "background02.bik"}}));
  EXPECT_EQ(progress[1], (json{{"current", 2}, {"total", 2}, {"name", "background03.bik"}}));

  // The opener is the one the fixture gave the app, so the call is visible here.
  ASSERT_TRUE(call("OpenBackupDir", json::array({backup.string()})));
  ASSERT_EQ(opener->calls().size(), 1u);
  EXPECT_EQ(opener->calls()[0].path, backup.string());
  EXPECT_EQ(call("OpenBackupDir", json::array({(root / "nope").string()})).error().message,
            "备份目录不存在: " + (root / "nope").string());
}

// A picked file is copied into the store as custom_bg plus its extension in lower case, so
// "Photo.JPG" becomes custom_bg.jpg. An unsupported pick fails and leaves the current background
// in place.
TEST_F(BackgroundMethods, PickingGettingClearingAndSavingBackgrounds) {
  fs::path store = home.root() / ".quivlet";
  spit(root / "Photo.JPG", "jpeg bytes");
  spit(root / "clip.mkv", "mkv");
  spit(root / "clip.mp4", "mp4 bytes");
  EXPECT_EQ(*call("GetBgImage", json::array()), json(nullptr));

  shell.file = (root / "Photo.JPG").string();
  auto r = call("PickBgImage", json::array());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, (json{{"type", "image"}, {"filename", "custom_bg.jpg"}}));
  ASSERT_EQ(shell.asked.back().title, "选择背景");
  ASSERT_EQ(shell.asked.back().filters.size(), 3u);
  EXPECT_EQ(shell.asked.back().filters[0].name, "所有支持的文件");
  EXPECT_EQ(shell.asked.back().filters[0].patterns,
            "*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.gif;*.mp4;*.webm");
  EXPECT_EQ(shell.asked.back().filters[1].patterns, "*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.gif");
  EXPECT_EQ(shell.asked.back().filters[2].patterns, "*.mp4;*.webm");
  EXPECT_EQ(slurp(store / "custom_bg.jpg"), "jpeg bytes");

  shell.file = (root / "clip.mkv").string();
  EXPECT_EQ(call("PickBgImage", json::array()).error().message, "unsupported file type: .mkv");
  EXPECT_EQ(*call("GetBgImage", json::array()),
            (json{{"type", "image"}, {"filename", "custom_bg.jpg"}}));
  shell.file.clear();
  EXPECT_EQ(*call("PickBgImage", json::array()), json(nullptr)) << "cancelled";

  // saving the custom image into a picked folder, twice
  fs::path out = root / "saved";
  fs::create_directories(out);
  shell.dir = out.string();
  // "custom" saves the stored image into a folder picked by dialog, under a name with a fixed
  // prefix and the image's extension, and returns the full path.
  auto saved = call("SaveLauncherBackground", json::array({"custom", "custom_bg.jpg"}));
  ASSERT_TRUE(saved) << saved.error().message;
  std::string name = fs::path(saved->get<std::string>()).filename().string();
  EXPECT_TRUE(name.starts_with("启动页背景_") && name.ends_with(".jpg")) << name;
  EXPECT_EQ(slurp(saved->get<std::string>()), "jpeg bytes");
  shell.dir.clear();
  EXPECT_EQ(*call("SaveLauncherBackground", json::array({"custom", "custom_bg.jpg"})), "")
      << "cancelled";
  shell.dir = out.string();

  // a remote image through the transport seam
  auto fake = std::make_shared<net::FakeTransport>([](const net::HttpRequest&) -> net::HttpResult {
    net::HttpResponse r;
    r.status = 200;
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.body = std::string("\x89PNG\r\n\x1A\n", 8) + "png";
    return r;
  });
  app::setBackgroundTransport(fake);
  saved = call("SaveLauncherBackground", json::array({"remote", "https://img.example/x"}));
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_TRUE(saved->get<std::string>().ends_with(".png"));
  // A non-http URL and an unknown source kind are refused before anything is fetched or saved.
  EXPECT_EQ(call("SaveLauncherBackground", json::array({"remote", "ftp://img.example/x"}))
                .error()
                .message,
            "背景图地址无效");
  EXPECT_EQ(call("SaveLauncherBackground", json::array({"disk", "x"})).error().message,
            "不支持的背景来源");

  // Picking a video replaces the image. Saving then refuses because it is a video, and after
  // ClearBgImage it refuses because there is no background at all.
  shell.file = (root / "clip.mp4").string();
  EXPECT_EQ(*call("PickBgImage", json::array()),
            (json{{"type", "video"}, {"filename", "custom_bg.mp4"}}));
  EXPECT_EQ(
      call("SaveLauncherBackground", json::array({"custom", "custom_bg.mp4"})).error().message,
      "视频背景不支持保存为图片");
  ASSERT_TRUE(call("ClearBgImage", json::array()));
  EXPECT_EQ(*call("GetBgImage", json::array()), json(nullptr));
  EXPECT_EQ(
      call("SaveLauncherBackground", json::array({"custom", "custom_bg.mp4"})).error().message,
      "当前没有可保存的背景图片");
}

// The config methods pass their results through, including the exact success texts of a first save
// and a save that makes a backup.
TEST_F(BackgroundMethods, ConfigFileMethods) {
  fs::path content = game / "left4dead2";
  EXPECT_EQ(*call("ReadLocalCfg", json::array({content.string()})), "");
  EXPECT_EQ(*call("SaveCfgFile", json::array({"bind x y\n", content.string()})), "保存成功");
  EXPECT_EQ(*call("SaveCfgFile", json::array({"bind x z\n", content.string()})),
            "保存成功，已同步备份原文件为 autoexec.cfg.backup");
  EXPECT_EQ(*call("ReadLocalCfg", json::array({content.string()})), "bind x z\n");
  EXPECT_EQ(call("SaveCfgFile", json::array({"x", ""})).error().message,
            "未配置游戏路径，无法保存");
}

// Without setApplication no dialog can be shown, so the method fails before asking for a folder.
TEST(BackgroundMethodsNoWindow, SavingNeedsARunningApplication) {
  testing_support::ScratchHome home;
  app::App app;
  auto r = app.methods.call(bridge::method_id("SaveLauncherBackground"), json::array({"custom", "x"}));
  EXPECT_EQ(r.error().message, "dialogs are unavailable without a running application");
}

// ---- the /custom-bg/ route through the loopback server ----

class CustomBgRoute : public ::testing::Test {
 protected:
  // The video has a non-repeating byte pattern over 100000 bytes, so a wrong range offset shows up
  // in the body. history.json in the store and outside.webm beside it exist only to be refused.
  // Port 0 lets the server take a free port, which port() reports.
  void SetUp() override {
    store = home.root() / ".quivlet";
    video.resize(100000);
    for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i * 7 % 251);
    spit(store / "custom_bg.webm", video);
    spit(store / "history.json", "{\"private\":true}");
    spit(home.root() / "outside.webm", "outside");
    bridge::ServerHooks hooks;
    hooks.custom_background = app::serveCustomBackground;
    server = std::make_unique<bridge::LoopbackServer>(table, events, "tok", hooks);
    ASSERT_TRUE(server->start(0));
  }
  void TearDown() override { server->stop(); }
  // A new client per request with a 10-second read timeout, so one slow answer cannot hang the
  // suite.
  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
    return c.Get(path, headers);
  }

  testing_support::ScratchHome home;
  fs::path store;
  std::string video;
  bridge::MethodTable table;
  bridge::EventHub events;
  std::unique_ptr<bridge::LoopbackServer> server;
};

// The "?t=" query is ignored when choosing the file.
TEST_F(CustomBgRoute, ServesTheStoredFileWithTypeRangesAndRevalidation) {
  auto r = get("/custom-bg/custom_bg.webm?t=12345");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, video);
  EXPECT_EQ(r->get_header_value("Content-Type"), "video/webm");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
  std::string etag = r->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  {
    httplib::Client c("127.0.0.1", server->port());
    auto head = c.Head("/custom-bg/custom_bg.webm");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "100000");
    EXPECT_TRUE(head->body.empty());
  }

  struct Case {
    const char* range;
    int status;
    size_t from, length;
    const char* contentRange;
  } cases[] = {
      {"bytes=0-99", 206, 0, 100, "bytes 0-99/100000"},
      {"bytes=99990-", 206, 99990, 10, "bytes 99990-99999/100000"},
      {"bytes=-5", 206, 99995, 5, "bytes 99995-99999/100000"},
      {"bytes=50000-50000", 206, 50000, 1, "bytes 50000-50000/100000"},
      {"bytes=99000-200000", 206, 99000, 1000, "bytes 99000-99999/100000"},
      {"bytes=100000-", 416, 0, 0, "bytes */100000"},
      {"bytes=0-1,5-6", 200, 0, 100000, ""},
  };
  for (const Case& c : cases) {
    auto rr = get("/custom-bg/custom_bg.webm", {{"Range", c.range}});
    ASSERT_TRUE(rr) << c.range;
    EXPECT_EQ(rr->status, c.status) << c.range;
    EXPECT_EQ(rr->get_header_value("Content-Range"), c.contentRange) << c.range;
    // A 416 answer's body and type are not checked.
    if (c.status != 416) {
      EXPECT_EQ(rr->body, video.substr(c.from, c.length)) << c.range;
      EXPECT_EQ(rr->get_header_value("Content-Type"), "video/webm") << c.range;
    }
  }
  // If-Range with the current tag honours the range; a stale one gives the whole file
  auto ir = get("/custom-bg/custom_bg.webm", {{"Range", "bytes=10-19"}, {"If-Range", etag}});
  EXPECT_EQ(ir->status, 206);
  EXPECT_EQ(ir->body, video.substr(10, 10));
  ir = get("/custom-bg/custom_bg.webm", {{"Range", "bytes=10-19"}, {"If-Range", "\"stale\""}});
  EXPECT_EQ(ir->status, 200);
  EXPECT_EQ(ir->body.size(), video.size());

  // Both a matching ETag and the Last-Modified value sent back as If-Modified-Since give 304 with
  // no body.
  auto cached = get("/custom-bg/custom_bg.webm", {{"If-None-Match", etag}});
  EXPECT_EQ(cached->status, 304);
  EXPECT_TRUE(cached->body.empty());
  auto since = get("/custom-bg/custom_bg.webm",
                   {{"If-Modified-Since", r->get_header_value("Last-Modified")}});
  EXPECT_EQ(since->status, 304);

  // a new background under another name is served at once; the old name is gone
  fs::remove(store / "custom_bg.webm");
  spit(store / "custom_bg.png", "png!");
  auto png = get("/custom-bg/custom_bg.png?t=2");
  EXPECT_EQ(png->status, 200);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(png->body, "png!");
  EXPECT_EQ(get("/custom-bg/custom_bg.webm")->status, 404);
}

// Each path gets the same 404 body. Encoded dots and slashes, a backslash, a trailing separator, a
// NUL and an empty name are refused. history.json sits in the same store folder yet is also
// refused, so being inside the folder is not enough to be served.
TEST_F(CustomBgRoute, RefusesEverythingButTheBackground) {
  for (const char* path :
       {"/custom-bg/", "/custom-bg/..", "/custom-bg/../outside.webm",
        "/custom-bg/..%2Foutside.webm", "/custom-bg/%2e%2e%2foutside.webm",
        "/custom-bg/%2E%2E/outside.webm", "/custom-bg/x%2F..%2F..%2Foutside.webm",
        "/custom-bg/..%5Coutside.webm", "/custom-bg/custom_bg.webm%2F", "/custom-bg/history.json",
        "/custom-bg/%2Fetc%2Fpasswd", "/custom-bg/custom_bg.webm%00.png",
        "/custom-bg/.quivlet%2Fcustom_bg.webm"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body, "404 page not found") << path;
  }
}

}  // namespace
}  // namespace quivlet
