// The add-on methods through the bridge's method table: argument decoding, JSON results
// (null for empty lists), error texts and the "addon:load-progress" events.
#include "addon/catalogue/catalogue.h"
#include "app/app.h"
#include "fixture.h"
#include "shell/headless/headless_shell.h"

namespace quivlet {
namespace {

using namespace testing_addons;
using json = nlohmann::json;

// The opener records calls instead of acting, so the test can count how many open requests reached
// it.
class AddonMethods : public GameFolder {
 protected:
  AddonMethods() {
    opener = std::make_shared<desktop::RecordingFileManagerOpener>();
    app.addonManager = std::make_unique<addons::Manager>(opener);
    app.setApplication(&shell);
  }
  // Methods are called by the numeric id that the bridge derives from the method name, just as the
  // interface calls them.
  Result<json> call(const char* name, json args) { return app.methods.call(bridge::method_id(name), args); }

  shell::HeadlessShell shell;
  app::App app;
  std::shared_ptr<desktop::RecordingFileManagerOpener> opener;
};

// Entries are listed from addonlist.txt even when no package file exists; b.vpk gets an empty
// title. One progress frame is sent per entry, with total 2.
TEST_F(AddonMethods, ListingEmitsOneProgressEventPerPackage) {
  spit(addons / "a.vpk", makeVPK({{"addoninfo.txt", "addontitle \"A\""}}));
  writeList("\"AddonList\"\n{\n\t\"a.vpk\"\t\t\"1\"\n\t\"b.vpk\"\t\t\"0\"\n}\n");
  auto sub = app.events.subscribe();
  auto r = call("GetAddonListWithProgress", json::array({gamePath}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, json::parse(R"([{"name":"a.vpk","title":"A","image":"","enabled":true},
                                {"name":"b.vpk","title":"","image":"","enabled":false}])"));
  std::multiset<std::string> frames;
  while (auto f = sub->next(std::chrono::milliseconds(0))) frames.insert(*f);
  EXPECT_EQ(frames.size(), 2u);
  std::multiset<int> currents;
  for (const std::string& f : frames) {
    ASSERT_TRUE(f.starts_with("event: addon:load-progress\ndata: ")) << f;
    json d = json::parse(f.substr(f.find("data: ") + 6));
    EXPECT_EQ(d["total"], 2);
    currents.insert(d["current"].get<int>());
  }
  EXPECT_EQ(currents, (std::multiset<int>{1, 2}));

  // the plain listing sends nothing
  ASSERT_TRUE(call("GetAddonList", json::array({gamePath})));
  // The plain listing sends no progress events. An empty list comes back as JSON null, and an
  // empty game path is refused with a message.
  EXPECT_FALSE(sub->next(std::chrono::milliseconds(0)));
  writeList("\"AddonList\"\n{\n}\n");
  EXPECT_EQ(*call("GetAddonList", json::array({gamePath})), json(nullptr));
  EXPECT_EQ(call("GetAddonList", json::array({""})).error().message,
            "游戏路径未设置，请先在启动页→菜单→本地路径中配置");
}

TEST_F(AddonMethods, SaveDeleteOpenConflictsInstallAndFingerprints) {
  writeList("\"AddonList\"\n{\n}\n");
  ASSERT_TRUE(call(
      "SaveAddonList",
      json::array(
          {gamePath,
           json::parse(R"([{"name":"x.vpk","enabled":true},{"name":"y.vpk","enabled":false}])")})));
  // The saved file ends at the closing brace, with no newline after it.
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"x.vpk\"\t\t\"1\"\n\t\"y.vpk\"\t\t\"0\"\n}");
  ASSERT_TRUE(call("RemoveAddonListEntries", json::array({gamePath, {"X.VPK"}})));
  EXPECT_EQ(slurp(list), "\"AddonList\"\n{\n\t\"y.vpk\"\t\t\"0\"\n}");

  // An empty name list gives null. Names with no conflicts give an empty object.
  EXPECT_EQ(*call("GetAddonConflicts", json::array({gamePath, json::array()})), json(nullptr));
  EXPECT_EQ(*call("GetAddonConflicts", json::array({gamePath, {"y.vpk"}})), json::object());
  spit(addons / "y.vpk", "x");
  // A name reaching outside the add-on folder deletes nothing and gives null; the list file is
  // checked on the line after the next call.
  EXPECT_EQ(*call("DeleteAddonFiles", json::array({gamePath, {"../addonlist.txt"}})),
            json(nullptr));
  EXPECT_EQ(*call("DeleteAddonFilesAndImages", json::array({gamePath, {"y.vpk"}})),
            json({"y.vpk"}));
  EXPECT_TRUE(fs::exists(list));

  ASSERT_TRUE(call("OpenAddonFolder", json::array({gamePath})));
  // y.vpk was deleted above, so opening it fails before the opener is reached. That keeps the
  // opener's count at the one folder call.
  EXPECT_EQ(call("OpenAddonFile", json::array({gamePath, "y.vpk"})).error().message,
            "模组文件不存在: " + (addons / "y.vpk").string());
  EXPECT_EQ(opener->calls().size(), 1u);

  spit(root / "dl" / "w.vpk", "abc");
  EXPECT_EQ(*call("InstallFileToAddons",
                  json::array({(root / "dl" / "w.vpk").string(), gamePath, nullptr})),
            "w.vpk");
  EXPECT_EQ(call("InstallZipToAddons", json::array({"", gamePath})).error().message,
            "安装包路径为空");
  // The hash is lowercase hex, and the size is the three bytes of the file installed just above.
  EXPECT_EQ(
      *call("HashFile", json::array({(addons / "w.vpk").string()})),
      json::parse(
          R"({"hash":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad","size":3})"));
  // The digest sent is uppercase yet still matches, together with the size, mapping the local file
  // name to the item id. A null list gives an empty object.
  EXPECT_EQ(
      *call(
          "MatchWorkshopInstalls",
          json::array(
              {gamePath,
               json::parse(
                   R"([{"item_id":"77","content_hash":"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD","size_bytes":3}])")})),
      json::parse(R"({"w.vpk":"77"})"));
  EXPECT_EQ(*call("MatchWorkshopInstalls", json::array({gamePath, nullptr})), json::object());
}

}  // namespace
}  // namespace quivlet
