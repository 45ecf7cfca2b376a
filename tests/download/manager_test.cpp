// The download manager against a loopback file server that misbehaves on demand.
#include <signal.h>
#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "download/file_server.h"
#include "download/helpers.h"
#include "download/manager.h"
#include "net/canary.h"
#include "net/http.h"

namespace quivlet::download::testing {
namespace {

// Misbehaving GETs break off after kCut bytes of the kSize body, so a resumed request asks for
// "bytes=100000-".
constexpr size_t kSize = 300000;
constexpr int64_t kCut = 100000;

// Managers made in a test body are destroyed before these fixture members, so the server is still
// listening while each manager shuts down.
class Downloads : public ::testing::Test {
 protected:
  std::unique_ptr<Manager> make(std::chrono::milliseconds retry = std::chrono::milliseconds(30)) {
    return std::make_unique<Manager>(dir.options(retry));
  }
  // Parses the task list the manager keeps in its data folder, as a JSON array of task records.
  nlohmann::json taskFile() { return nlohmann::json::parse(slurp(dir.data / "download-tasks.json")); }

  Scratch dir;
  FileServer server;
  const std::string body = randomBytes(kSize);
};

TEST_F(Downloads, CompletesWithTheServersNameAndReferer) {
  // The disposition has only the filename* form, so the saved name must come from its
  // percent-decoded UTF-8 value and not from the URL path.
  server.put("/f/1", {.body = body, .disposition = "attachment; filename*=UTF-8''%E5%9C%B0%E5%9B%BE.zip"});
  auto m = make();
  // AddTask returns before any request: the first task gets ID "1" and a placeholder name until
  // the server's name is known.
  Task added = m->AddTask(server.url("/f/1"), "");
  EXPECT_EQ(added.ID, "1");
  EXPECT_EQ(added.Filename, "加载中");
  EXPECT_EQ(added.Status, "pending");
  Task t = waitStatus(*m, "1", "complete");
  ASSERT_EQ(t.Status, "complete") << t.Error;
  EXPECT_EQ(t.Filename, "地图.zip");
  EXPECT_EQ(t.DestPath, (dir.save / "地图.zip").string());
  EXPECT_EQ(slurp(t.DestPath), body);
  EXPECT_FALSE(fs::exists(t.DestPath + ".tmp"));
  EXPECT_EQ(t.TotalSize, int64_t(kSize));
  EXPECT_EQ(t.DownloadedSize, int64_t(kSize));
  EXPECT_EQ(t.Progress, 100);
  EXPECT_EQ(t.Speed, "");
  EXPECT_GT(t.CompletedAt, 0);
  for (const auto& r : server.requests()) EXPECT_EQ(r.referer, "https://service.test/") << r.method;
  // One HEAD and one GET in all: the metadata request is not repeated before the body.
  EXPECT_EQ(server.count("HEAD", "/f/1"), 1u);
  EXPECT_EQ(server.count("GET", "/f/1"), 1u);
  // The file is written right after the state changes.
  ASSERT_TRUE(eventually([&] { return taskFile()[0]["status"] == "complete"; }));
  auto file = taskFile();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["status"], "complete");
  EXPECT_EQ(file[0]["dest_path"], t.DestPath);
  // A task with no error stores no error key at all.
  EXPECT_FALSE(file[0].contains("error"));
}

TEST_F(Downloads, NamesWithoutDispositionOrWithPathsStayInTheSaveFolder) {
  // With no disposition and no given name, the first task keeps the placeholder as its file name.
  server.put("/f/plain", {.body = "abc"});
  auto m = make();
  auto a = m->AddTask(server.url("/f/plain"), "");
  // A given name with "../" parts is cut to its last element, so nothing is written outside the
  // save folder.
  auto b = m->AddTask(server.url("/f/plain"), "../../outside/evil.zip");
  EXPECT_EQ(b.Filename, "evil.zip");
  Task ta = waitStatus(*m, a.ID, "complete"), tb = waitStatus(*m, b.ID, "complete");
  EXPECT_EQ(ta.DestPath, (dir.save / "加载中").string());
  EXPECT_EQ(tb.DestPath, (dir.save / "evil.zip").string());
  EXPECT_EQ(slurp(dir.save / "加载中"), "abc");
  EXPECT_FALSE(fs::exists(dir.root / "outside"));
}

// The first GET breaks off at kCut; what the server does next decides how the retry goes.
TEST_F(Downloads, RetriesAfterABrokenBody) {
  // Each case pairs a server behaviour with the Range header the second GET must carry; it is
  // empty when the server gave no sign that ranges work, as with no Accept-Ranges or a refused
  // HEAD.
  struct Case {
    const char* name;
    ServedFile file;
    const char* retryRange;  // Range header of the second GET
  };
  const Case cases[] = {
      {"resumes", {.drops = 1}, "bytes=100000-"},
      {"ignores the range", {.honourRanges = false, .drops = 1}, "bytes=100000-"},
      {"no ranges", {.acceptRanges = false, .drops = 1}, ""},
      {"HEAD refused", {.headStatus = 405, .drops = 1}, ""},
      {"stalls", {.stallAfter = kCut, .stalls = 1}, "bytes=100000-"},
  };
  int n = 0;
  // Each case is copied so body and dropAfter can be filled in per run without touching the table.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch folder per case keeps each x.bin away from the other cases' files.
    Scratch local;
    c.file.body = body;
    // Drop cases break at kCut; the stall case already sets stallAfter in the table and relies on
    // the lowered 700 ms stall timeout to notice the silence.
    if (c.file.drops) c.file.dropAfter = kCut;
    std::string path = "/f/case" + std::to_string(++n);
    server.put(path, c.file);
    // A 400 ms retry interval leaves time to see the first retry state before the second GET is
    // sent.
    Options o = local.options(std::chrono::milliseconds(400));
    o.stallTimeout = std::chrono::milliseconds(700);
    Manager m(o);
    auto added = m.AddTask(server.url(path), "x.bin");
    Task waiting = waitTask(m, added.ID, [](const Task& t) { return t.Speed == "重试 1/19"; });
    EXPECT_EQ(waiting.Status, "running");
    // While it waits to retry, the task already counts all 100000 bytes received before the break.
    EXPECT_EQ(waiting.DownloadedSize, kCut);
    Task t = waitStatus(m, added.ID, "complete");
    ASSERT_EQ(t.Status, "complete") << t.Error;
    EXPECT_EQ(slurp(t.DestPath), body);
    std::vector<std::string> ranges;
    for (const auto& r : server.requests())
      if (r.method == "GET" && r.path == path) ranges.push_back(r.range);
    // Exactly two GETs: the broken one and the retry that finishes, even in the case where the
    // server answers the range with 200 and the whole body.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], c.retryRange);
  }
}

// The resume must go through the redirect: the last request seen is the target's GET with
// bytes=100000-.
TEST_F(Downloads, RedirectedDownloadResumesThroughTheRedirect) {
  server.put("/f/target", {.body = body, .dropAfter = kCut, .drops = 1});
  server.put("/r/x", {.redirectTo = "/f/target"});
  auto m = make();
  auto id = m->AddTask(server.url("/r/x"), "r.bin").ID;
  Task t = waitStatus(*m, id, "complete");
  ASSERT_EQ(t.Status, "complete") << t.Error;
  EXPECT_EQ(slurp(t.DestPath), body);
  EXPECT_EQ(server.requests().back().range, "bytes=100000-");
}

TEST_F(Downloads, FailuresThatAreNotRetried) {
  // With rangeShift 5 the retry gets a 206 starting at 100005 instead of 100000, ending at kSize -
  // 1 = 299999, and the task fails after exactly 2 GETs.
  server.put("/f/shift", {.body = body, .rangeShift = 5, .dropAfter = kCut, .drops = 1});
  server.put("/f/404", {.body = body, .status = 404});
  server.put("/f/500", {.body = body, .status = 500});
  // The URL points at a server that no longer exists, so the task's connection is expected to fail
  // without any response.
  FileServer* gone = new FileServer;
  std::string refused = gone->url("/f/x");
  delete gone;
  // gets is the number of GETs the server must have seen; the refused case has no path because the
  // server never hears it.
  struct Case { std::string url, path, message; size_t gets; };
  const Case cases[] = {
      {server.url("/f/shift"), "/f/shift",
       "续传响应区间不匹配: 请求起点 100000，Content-Range \"bytes 100005-299999/300000\"", 2},
      {server.url("/f/404"), "/f/404", "连接错误: HTTP 404", 1},
      {server.url("/f/500"), "/f/500", "连接错误: HTTP 500", 1},
      {refused, "", "连接错误: ", 0},
  };
  auto m = make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto id = m->AddTask(c.url, "f.bin").ID;
    Task t = waitStatus(*m, id, "failed");
    ASSERT_EQ(t.Status, "failed");
    EXPECT_TRUE(t.Error.starts_with(c.message)) << t.Error;
    EXPECT_GT(t.CompletedAt, 0);
    if (!c.path.empty()) {
      EXPECT_EQ(server.count("GET", c.path), c.gets);
    }
    // A failed task leaves no file at its final path.
    EXPECT_FALSE(fs::exists(t.DestPath));
  }
}

TEST_F(Downloads, RedirectsToOtherProtocolsAreNeverFollowed) {
  // A download server that points at gopher:// or dict:// on a local port would have the
  // program send that port bytes of its choosing (with HEAD and with GET): the canary there
  // must hear nothing, and the download fails.
  ::quivlet::testing::Canary canary;
  std::string at = "127.0.0.1:" + std::to_string(canary.port());
  const std::string targets[] = {"gopher://" + at + "/_SET%20key%20pwned", "dict://" + at + "/info",
                                 "ftp://" + at + "/f.bin", "file:///etc/hostname"};
  auto m = make();
  for (size_t i = 0; i < std::size(targets); ++i) {
    SCOPED_TRACE(targets[i]);
    std::string path = "/r/" + std::to_string(i);
    server.put(path, {.redirectTo = targets[i]});
    auto id = m->AddTask(server.url(path), "r.bin").ID;
    Task t = waitStatus(*m, id, "failed");
    ASSERT_EQ(t.Status, "failed");
    EXPECT_FALSE(fs::exists(t.DestPath));
  }
  // Gives any stray connection time to reach the canary before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(canary.connections(), 0);
  EXPECT_EQ(canary.bytes(), 0);
}

TEST_F(Downloads, GivesUpAfterNineteenRetries) {
  // With 1000 drops every GET breaks after 1000 bytes, and the 1 ms retry interval keeps the 19
  // waits short.
  server.put("/f/bad", {.body = body, .dropAfter = 1000, .drops = 1000});
  auto m = make(std::chrono::milliseconds(1));
  auto id = m->AddTask(server.url("/f/bad"), "bad.bin").ID;
  Task t = waitStatus(*m, id, "failed", std::chrono::seconds(60));
  ASSERT_EQ(t.Status, "failed");
  EXPECT_TRUE(t.Error.starts_with("已重试 19 次仍失败: 读取失败: ")) << t.Error;
  // One first attempt plus 19 retries gives 20 GETs.
  EXPECT_EQ(server.count("GET", "/f/bad"), 20u);
  EXPECT_EQ(t.DownloadedSize, 20000);  // every attempt added its 1000 bytes; kept for the next start
  // The .tmp file beside the destination holds exactly the counted bytes.
  EXPECT_EQ(fs::file_size(t.DestPath + ".tmp"), 20000u);
}

// holdAt 50000 keeps each GET open, so a task stays running while the next task picks its name.
TEST_F(Downloads, NameCollisionsWithFilesAndRunningTasks) {
  spit(dir.save / "a.zip", "old");
  spit(dir.save / "readme", "old");
  server.put("/f/held", {.body = body, .holdAt = 50000});
  auto m = make();
  auto first = m->AddTask(server.url("/f/held"), "a.zip").ID;
  ASSERT_TRUE(eventually([&] { return server.held() == 1; }));
  // a.zip exists on disk, so the first task takes a(1).zip.
  EXPECT_EQ(findTask(*m, first).DestPath, (dir.save / "a(1).zip").string());
  auto second = m->AddTask(server.url("/f/held"), "a.zip").ID;
  ASSERT_TRUE(eventually([&] { return server.held() == 2; }));
  // a(1).zip is not on disk yet, only claimed by the running first task, yet the second task still
  // skips it and takes a(2).zip.
  EXPECT_EQ(findTask(*m, second).DestPath, (dir.save / "a(2).zip").string());
  // readme has no extension, so its number goes at the end of the name.
  auto third = m->AddTask(server.url("/f/held"), "readme").ID;
  server.release();
  for (const auto& id : {first, second, third}) ASSERT_EQ(waitStatus(*m, id, "complete").Status, "complete");
  EXPECT_EQ(findTask(*m, first).Filename, "a(1).zip");
  EXPECT_EQ(findTask(*m, third).DestPath, (dir.save / "readme(1)").string());
  EXPECT_EQ(slurp(dir.save / "a.zip"), "old");
  EXPECT_EQ(slurp(dir.save / "readme"), "old");
  EXPECT_EQ(slurp(dir.save / "a(2).zip"), body);
}

// A file that appears at the destination while the body is held must push the task to b(1).zip,
// with Filename updated to match.
TEST_F(Downloads, AFileThatAppearsDuringTheTransferIsNeverReplaced) {
  server.put("/f/held", {.body = body, .holdAt = 50000});
  auto m = make();
  auto id = m->AddTask(server.url("/f/held"), "b.zip").ID;
  ASSERT_TRUE(eventually([&] { return server.held() == 1; }));
  spit(dir.save / "b.zip", "mine");
  server.release();
  Task t = waitStatus(*m, id, "complete");
  EXPECT_EQ(t.DestPath, (dir.save / "b(1).zip").string());
  EXPECT_EQ(t.Filename, "b(1).zip");
  EXPECT_EQ(slurp(dir.save / "b.zip"), "mine");
  EXPECT_EQ(slurp(t.DestPath), body);
}

// Five held GETs fill the slots, as the sixth task staying pending shows.
TEST_F(Downloads, CancelWhileAllSlotsAreBusy) {
  server.put("/f/held", {.body = body, .holdAt = kCut});
  auto m = make();
  std::vector<std::string> busy;
  for (int i = 0; i < 5; ++i) busy.push_back(m->AddTask(server.url("/f/held"), "h.bin").ID);
  ASSERT_TRUE(eventually([&] { return server.held() == 5; }));
  auto waiting = m->AddTask(server.url("/f/held"), "w.bin").ID;
  auto dropped = m->AddTask(server.url("/f/held"), "d.bin").ID;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(findTask(*m, waiting).Status, "pending");

  // A pending task that is cancelled becomes canceled with a completion time.
  m->CancelTask(waiting);
  Task t = waitStatus(*m, waiting, "canceled", std::chrono::seconds(2));
  EXPECT_EQ(t.Status, "canceled");
  EXPECT_GT(t.CompletedAt, 0);

  // CancelPending removes pending tasks entirely, from the list and from the task file, unlike
  // CancelTask.
  m->CancelPending();
  EXPECT_EQ(findTask(*m, dropped).ID, "");
  for (const auto& e : taskFile()) EXPECT_NE(e["id"], dropped);

  // A running task keeps its partial file and the bytes counted when cancelled.
  waitTask(*m, busy[0], [](const Task& t) { return t.DownloadedSize == 3 * 32768; });
  // Waiting for 3 × 32768 = 98304 counted bytes ensures the writer has reached the hold at 100000;
  // cancelling then writes and counts the remaining 1696 buffered bytes.
  m->CancelTask(busy[0]);
  Task c = waitStatus(*m, busy[0], "canceled");
  EXPECT_EQ(c.DownloadedSize, kCut);
  EXPECT_EQ(fs::file_size(c.DestPath + ".tmp"), uint64_t(kCut));

  server.release();
  std::vector<std::string> files;
  for (size_t i = 1; i < busy.size(); ++i) {
    Task done = waitStatus(*m, busy[i], "complete");
    EXPECT_EQ(done.Status, "complete");
    files.push_back(done.DestPath);
  }
  // Five GETs come only from the busy tasks; the two tasks cancelled while pending never sent one.
  EXPECT_EQ(server.count("GET", "/f/held"), 5u);  // the cancelled ones never started

  // ClearCompleted removes canceled tasks as well as complete ones here, leaving an empty list and
  // file.
  m->ClearCompleted();
  EXPECT_TRUE(m->GetTasks().empty());
  EXPECT_TRUE(taskFile().empty());
  for (const auto& f : files) EXPECT_EQ(slurp(f), body);  // files on disk stay
}

TEST_F(Downloads, PauseAndResume) {
  server.put("/f/held", {.body = body, .holdAt = kCut});
  auto m = make();
  auto running = m->AddTask(server.url("/f/held"), "p.bin").ID;
  ASSERT_TRUE(eventually([&] { return server.held() == 1; }));
  // Whole buffers are counted as they are written; the rest is written when pausing.
  waitTask(*m, running, [](const Task& t) { return t.DownloadedSize == 3 * 32768; });
  m->PauseTask(running);
  Task p = waitStatus(*m, running, "paused");
  ASSERT_EQ(p.Status, "paused");
  // As with cancel, 98304 counted bytes plus the 1696 still buffered give kCut.
  EXPECT_EQ(p.DownloadedSize, kCut);
  EXPECT_EQ(fs::file_size(p.DestPath + ".tmp"), uint64_t(kCut));
  EXPECT_TRUE(eventually([&] { return taskFile()[0]["status"] == "paused"; }));
  // An unknown ID is ignored: after release the paused task stays paused and sends no second GET.
  m->ResumeTask("no such id");
  server.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(findTask(*m, running).Status, "paused");
  EXPECT_EQ(server.count("GET", "/f/held"), 1u);

  m->ResumeTask(running);
  Task done = waitStatus(*m, running, "complete");
  ASSERT_EQ(done.Status, "complete") << done.Error;
  EXPECT_EQ(slurp(done.DestPath), body);
  // The resume asks for a range that starts at the bytes already on disk.
  EXPECT_EQ(server.requests().back().range, "bytes=100000-");

  // A pause during the retry wait keeps the retry count; a resume continues it.
  server.put("/f/flaky", {.body = body, .dropAfter = kCut, .drops = 1});
  Scratch other;
  // With a 500 ms retry interval, the 700 ms sleep below outlasts one wait, so a second GET would
  // show the pause had not stopped the retry.
  auto m2 = std::make_unique<Manager>(other.options(std::chrono::milliseconds(500)));
  auto flaky = m2->AddTask(server.url("/f/flaky"), "f.bin").ID;
  waitTask(*m2, flaky, [](const Task& t) { return t.Speed == "重试 1/19"; });
  m2->PauseTask(flaky);
  EXPECT_EQ(waitStatus(*m2, flaky, "paused").Status, "paused");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(server.count("GET", "/f/flaky"), 1u);
  m2->ResumeTask(flaky);
  EXPECT_EQ(waitStatus(*m2, flaky, "complete").Status, "complete");
  EXPECT_EQ(slurp(other.save / "f.bin"), body);
}

TEST_F(Downloads, PausedTaskCanBeCancelled) {
  server.put("/f/held", {.body = body, .holdAt = kCut});
  auto m = make();
  auto id = m->AddTask(server.url("/f/held"), "c.bin").ID;
  ASSERT_TRUE(eventually([&] { return server.held() == 1; }));
  m->PauseTask(id);
  waitStatus(*m, id, "paused");
  m->CancelTask(id);
  EXPECT_EQ(waitStatus(*m, id, "canceled").Status, "canceled");
}

// Finished tasks 3 and 4, the null entry and the entry with an empty ID do not come back; tasks 5
// to 8 restart whatever their stored status.
TEST_F(Downloads, RestartWithAMixedTaskFile) {
  server.put("/f/a", {.body = body});
  const std::string part = body.substr(0, 1000);
  spit(dir.save / "failed.bin.tmp", part);
  spit(dir.save / "running.bin.tmp", body.substr(0, 1001));  // resumes from its size, whatever was recorded
  spit(dir.save / "long.bin.tmp", body + "tail");  // at least the declared length: starts over
  nlohmann::json file = nlohmann::json::array({
      {{"id", "3"}, {"url", server.url("/f/a")}, {"filename", "done.bin"}, {"status", "complete"}},
      {{"id", "4"}, {"url", server.url("/f/a")}, {"filename", "c.bin"}, {"status", "canceled"}},
      {{"id", "7"}, {"url", server.url("/f/a")}, {"filename", "failed.bin"}, {"status", "failed"},
       {"error", "old"}, {"dest_path", (dir.save / "failed.bin").string()}, {"downloaded_size", 5}},
      {{"id", "5"}, {"url", server.url("/f/a")}, {"filename", "running.bin"}, {"status", "running"},
       {"speed", "1.0 MB/s"}, {"dest_path", (dir.save / "running.bin").string()}},
      {{"id", "6"}, {"url", server.url("/f/a")}, {"filename", "gone.bin"}, {"status", "paused"},
       {"dest_path", (dir.save / "gone.bin").string()}, {"downloaded_size", 77}, {"progress", 5}},
      {{"id", "8"}, {"url", server.url("/f/a")}, {"filename", "long.bin"}, {"status", "running"},
       {"dest_path", (dir.save / "long.bin").string()}},
      nullptr,
      {{"id", ""}, {"status", "running"}},
  });
  spit(dir.data / "download-tasks.json", file.dump());
  auto m = make();
  std::vector<std::string> ids;
  for (const auto& t : m->GetTasks()) ids.push_back(t.ID);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "6", "7", "8"}));
  // A new task's ID is one above the highest loaded ID, 8.
  EXPECT_EQ(m->AddTask(server.url("/f/a"), "new.bin").ID, "9");
  for (const char* id : {"5", "6", "7", "8", "9"}) {
    Task t = waitStatus(*m, id, "complete");
    ASSERT_EQ(t.Status, "complete") << id << " " << t.Error;
    EXPECT_EQ(slurp(t.DestPath), body) << id;
    EXPECT_EQ(t.Error, "") << id;
  }
  std::map<std::string, std::string> firstRange;
  // emplace keeps the first path per Range value; only the presence of the two resume ranges is
  // checked.
  for (const auto& r : server.requests())
    if (r.method == "GET") firstRange.emplace(r.range, r.path);
  // failed.bin resumes from its 1000-byte .tmp, not from the recorded downloaded_size of 5.
  EXPECT_TRUE(firstRange.contains("bytes=1000-"));  // failed.bin
  EXPECT_TRUE(firstRange.contains("bytes=1001-"));  // running.bin
  // One GET for each of tasks 5 to 9, so long.bin's fresh start needed no extra request.
  EXPECT_EQ(server.count("GET", "/f/a"), 5u);
  // gone.bin had no .tmp and restarts from zero at its recorded path.
  EXPECT_EQ(findTask(*m, "6").DestPath, (dir.save / "gone.bin").string());
}

TEST_F(Downloads, SaveFolderSettingAndAVanishedFolder) {
  auto m = make();
  EXPECT_EQ(m->GetSaveDir(), dir.save.string());
  EXPECT_FALSE(fs::exists(dir.save));  // made only when a download needs it

  spit(dir.root / "file", "x");
  auto notDir = m->SetSaveDir((dir.root / "file").string());
  ASSERT_FALSE(notDir);
  EXPECT_EQ(notDir.error().message, "路径不是目录");
  auto missing = m->SetSaveDir((dir.root / "nope").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("目录不存在或无法访问: ")) << missing.error().message;
  // A rejected folder leaves the setting unchanged.
  EXPECT_EQ(m->GetSaveDir(), dir.save.string());

  fs::create_directories(dir.root / "elsewhere");
  ASSERT_TRUE(m->SetSaveDir((dir.root / "elsewhere").string()));
  // The setting is stored as a one-key JSON object and read back by a new manager.
  EXPECT_EQ(slurp(dir.data / "download-dir.json"),
            nlohmann::json({{"SaveDir", (dir.root / "elsewhere").string()}}).dump());
  m.reset();
  m = make();
  EXPECT_EQ(m->GetSaveDir(), (dir.root / "elsewhere").string());

  // The chosen folder is removed before the download, which must create it again.
  fs::remove_all(dir.root / "elsewhere");
  server.put("/f/a", {.body = "abc"});
  auto id = m->AddTask(server.url("/f/a"), "v.txt").ID;
  Task t = waitStatus(*m, id, "complete");
  EXPECT_EQ(t.DestPath, (dir.root / "elsewhere" / "v.txt").string());
  EXPECT_EQ(slurp(t.DestPath), "abc");
}

TEST_F(Downloads, AFullDiskFailsWithoutAFinishedFile) {
  server.put("/f/big", {.body = body});
  auto m = make();
  // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write fail with EFBIG instead of
  // killing the test process; the limit covers the whole process, so it is restored as soon as the
  // task finishes.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;  // writes past this size fail like a full disk (EFBIG)
  setrlimit(RLIMIT_FSIZE, &small);
  auto id = m->AddTask(server.url("/f/big"), "big.bin").ID;
  Task t = waitTask(*m, id, [](const Task& t) { return isFinished(t.Status); });
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(t.Status, "failed");
  EXPECT_TRUE(t.Error.starts_with("写入文件失败: ")) << t.Error;
  EXPECT_FALSE(fs::exists(t.DestPath));
  // All 64 × 1024 = 65536 bytes that fit stay counted and in the .tmp, and a write failure sends
  // no second GET.
  EXPECT_EQ(t.DownloadedSize, 64 * 1024);
  EXPECT_EQ(fs::file_size(t.DestPath + ".tmp"), 64u * 1024);
  EXPECT_EQ(server.count("GET", "/f/big"), 1u);
}

TEST(StallLimit, TransportGivesUpOnSilence) {
  FileServer server;
  server.put("/f/s", {.body = std::string(10000, 'x'), .stallAfter = 100, .stalls = 5});
  // The transport is called directly; the server goes silent after 100 bytes, and the 300 ms stall
  // limit must end the call well under 5 s.
  net::HttpRequest req{.url = server.url("/f/s"), .timeout = std::chrono::milliseconds(0),
                       .stall_timeout = std::chrono::milliseconds(300)};
  auto start = std::chrono::steady_clock::now();
  auto r = net::default_transport()->send(req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, net::HttpFailure::kStalled);
  // Headers had arrived before the silence, so the failure carries status 200.
  EXPECT_EQ(r.error().status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Without the limit a slow but steady body is read to the end.
  server.put("/f/slow", {.body = std::string(20000, 'y'), .bytesPerSecond = 40000});
  auto ok = net::default_transport()->send({.url = server.url("/f/slow"), .stall_timeout = std::chrono::milliseconds(300)});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->body.size(), 20000u);
}

}  // namespace
}  // namespace quivlet::download::testing
