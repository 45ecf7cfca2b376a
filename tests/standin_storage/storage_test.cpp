// The program's update and translation code against the stand-in's object storage and
// chat-completions endpoint, all on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "standin.h"
#include "translate/stream.h"
#include "translate/translate.h"
#include "updater/updater.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class StandinStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    standin_ = std::make_unique<standin::Standin>(standin::defaultDataDir());
    base_ = standin_->start();
    ASSERT_FALSE(base_.empty());
  }
  httplib::Client client() {
    // Builds a fresh client per call from the port after the last colon of base_.
    auto port = std::stoi(base_.substr(base_.rfind(':') + 1));
    return httplib::Client("127.0.0.1", port);
  }
  std::unique_ptr<standin::Standin> standin_;
  std::string base_;
};

TEST_F(StandinStorage, RecordsNameThisServer) {
  auto c = client();
  // Every record must be served with status 200, with no "{{" template marker left in the body, a
  // wildcard CORS header, and a body that parses as JSON.
  for (const char* name : {"version", "ai-config", "announcement", "bg-image"}) {
    auto r = c.Get((std::string("/storage/Tovanel_Quivlet/") + name + ".json").c_str());
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 200) << name;
    EXPECT_EQ(r->body.find("{{"), std::string::npos) << name;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_NO_THROW(json::parse(r->body)) << name;
  }
  json ai = json::parse(c.Get("/storage/Tovanel_Quivlet/ai-config.json")->body);
  EXPECT_EQ(ai["api_base_url"], base_ + "/v1");
  json bg = json::parse(c.Get("/storage/Tovanel_Quivlet/bg-image.json")->body);
  for (const json& u : bg["url"]) {
    // Image URLs are absolute and begin with base_. Dropping base_.size() characters leaves the
    // path to request.
    auto img = c.Get(u.get<std::string>().substr(base_.size()).c_str());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->status, 200);
    EXPECT_EQ(img->get_header_value("Content-Type"), "image/svg+xml");
  }
  EXPECT_EQ(c.Get("/storage/Tovanel_Quivlet/missing.json")->status, 404);
  // An encoded "../" does not reach a record outside the releases folder.
  EXPECT_EQ(c.Get("/storage/releases/..%2Fversion.json")->status, 404);
  // The write endpoint refuses a body that is not JSON with 400 and leaves the record as it was.
  EXPECT_EQ(
      c.Put("/__standin/storage/Tovanel_Quivlet/version.json", "{no", "application/json")->status,
      400);
}

TEST_F(StandinStorage, UpdateFromTheStandin) {
  updater::UpdateEnv env = updater::systemEnv();
  env.recordURL = base_ + "/storage/Tovanel_Quivlet/version.json";
  // Against the record as first served, CheckUpdate finds no newer version.
  auto same = updater::CheckUpdate(env);
  ASSERT_TRUE(same.has_value()) << same.error().message;
  EXPECT_FALSE(same->HasUpdate);

  json record = {{"version", "v2.1.0"},
                 {"url", "{{self}}/storage/releases/tovanel-quivlet-demo"},
                 {"sha256", "{{sha256:releases/tovanel-quivlet-demo}}"},
                 {"notes", "演示更新"}};
  // Replaces the served record. A 204 reply means it was stored.
  auto put = client().Put("/__standin/storage/Tovanel_Quivlet/version.json", record.dump(),
                          "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 204);
  auto newer = updater::CheckUpdate(env);
  ASSERT_TRUE(newer.has_value());
  EXPECT_TRUE(newer->HasUpdate);
  EXPECT_EQ(newer->Notes, "演示更新");

  fs::path dir =
      fs::temp_directory_path() / ("quivlet-standin-update-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path exe = dir / "tovanel-quivlet";
  std::ofstream(exe) << "old";
  // The updater replaces this fake executable, which holds "old", instead of the test binary. The
  // relaunch and exit hooks are stubbed so the test process keeps running.
  env.executablePath = [exe]() -> Result<std::string> { return exe.string(); };
  std::string started;
  env.replaceProcess = [&](const std::string& p) -> Result<void> {
    started = p;
    return {};
  };
  env.exitProcess = [] {};
  auto done = updater::DoUpdate(env);
  ASSERT_TRUE(done.has_value()) << done.error().message;
  // DoUpdate relaunches the canonical path of the file it replaced.
  EXPECT_EQ(started, fs::canonical(exe).string());
  std::ifstream in(exe);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(content.find("stand-in release"), std::string::npos);
  fs::remove_all(dir);
}

TEST_F(StandinStorage, TranslationAndItsMisbehaviours) {
  translate::AIConfigCache cache;
  std::vector<json> events;
  std::mutex mu;
  translate::TranslateEnv env;
  env.transport = net::default_transport();
  env.configURL = base_ + "/storage/Tovanel_Quivlet/ai-config.json";
  env.cache = &cache;
  // Each emitted event is stored as an {event, payload} object, with the append done under mu.
  env.emit = [&](const std::string& name, const json& payload) {
    std::lock_guard lock(mu);
    events.push_back({{"event", name}, {"payload", payload}});
  };
  struct Case {
    std::string text;
    std::string result;
    bool error;
  } cases[] = {
      {"Survive the night", "【译】Survive the night", false},
      {"end early [standin:no-done]", "【译】end early [standin:no-done]", false},
      {"x [standin:meta]", "x [standin:meta]", false},
      {"x [standin:error]", "翻译服务报错: rate limit reached", true},
      {"x [standin:plain-error]", "翻译服务报错: model is not available", true},
      {"x [standin:http-500]", "翻译服务返回 HTTP 500: ", true},
  };
  for (const Case& c : cases) {
    auto r = translate::WorkshopTranslate(env, {{"k", c.text}});
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_TRUE(r.error().message.starts_with(c.result)) << r.error().message;
    } else {
      // The streamed message after "<<" is only evaluated when the assertion fails, so error() is
      // never read on success.
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message;
      EXPECT_EQ(r->at("k"), c.result);
    }
  }
  auto three = translate::WorkshopTranslate(
      env, {{"title", "Dead Center"}, {"description", "bad [standin:error]"}, {"author", "Valve"}});
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(*three, (translate::TranslateResult{{"title", "【译】Dead Center"},
                                                {"author", "【译】Valve"}}));

  // A wrong key is refused by the stand-in as a real service would.
  translate::aiConfig wrong{true, base_ + "/v1", "not-the-key", "m", ""};
  // A direct single-text stream call with no callback gets the service's 401, reported with the
  // HTTP status prefix.
  auto refused = translate::translateStreamSingle(*env.transport, wrong, "p", "hello", nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("翻译服务返回 HTTP 401: "))
      << refused.error().message;
}

}  // namespace
}  // namespace quivlet
