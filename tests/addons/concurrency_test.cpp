// Edits of one addonlist.txt from many threads at once: installs, moves to the top and a
// whole-list save never lose a line another edit wrote.
#include <thread>

#include "addon/addonlist/addonlist.h"
#include "addon/catalogue/catalogue.h"
#include "addon/install/install.h"
#include "fixture.h"

namespace quivlet {
namespace {

using namespace testing_addons;

class Concurrency : public GameFolder {};

TEST_F(Concurrency, FiftyInstallsAtOnceAreAllRegistered) {
  writeList(
      "\"AddonList\"\r\n{\r\n\t\"mine.vpk\"\t\t\"0\"\r\n\t\"workshop\\1.vpk\"\t\t\"1\"\r\n}\r\n");
  for (int i = 0; i < 50; ++i)
    spit(root / "dl" / ("p" + std::to_string(i) + ".vpk"), std::to_string(i));
  std::vector<std::jthread> threads;
  for (int i = 0; i < 50; ++i)
    threads.emplace_back([&, i] {
      auto r = install::installFileToAddons((root / "dl" / ("p" + std::to_string(i) + ".vpk")).string(),
                                   gamePath, {});
      EXPECT_TRUE(r) << (r ? "" : r.error().message);
    });
  threads.emplace_back([&] {
    for (int k = 0; k < 20; ++k) EXPECT_TRUE(addonlist::ensureAddonListFirst(gamePath, {"top.vpk"}));
  });
  threads.clear();  // joins

  std::string text = slurp(list);
  for (int i = 0; i < 50; ++i) {
    std::string line = "\t\"p" + std::to_string(i) + ".vpk\"\t\t\"1\"\n";
    size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << i;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << i;  // once
  }
  // the user's lines keep their bytes; the moved name is first
  EXPECT_NE(text.find("\t\"mine.vpk\"\t\t\"0\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\t\"workshop\\1.vpk\"\t\t\"1\"\r\n}\r\n"), std::string::npos);
  EXPECT_TRUE(text.starts_with("\"AddonList\"\r\n{\r\n\t\"top.vpk\"\t\t\"1\"\n")) << text;
  EXPECT_EQ(addonlist::addonListOrder(list).size(), 52u);

  // a whole-list save and installs interleave as whole steps: the result is the save
  // followed by any install that came after it, never a mix
  addons::Manager m;
  auto rows = m.GetList(gamePath);
  ASSERT_TRUE(rows);
  std::jthread saver([&] { EXPECT_TRUE(m.SaveList(gamePath, *rows)); });
  std::jthread installer([&] {
    spit(root / "dl" / "late.vpk", "x");
    EXPECT_TRUE(install::installFileToAddons((root / "dl" / "late.vpk").string(), gamePath, {}));
  });
  saver.join();
  installer.join();
  auto after = m.GetList(gamePath);
  ASSERT_TRUE(after);
  EXPECT_GE(after->size(), rows->size());
  EXPECT_LE(after->size(), rows->size() + 1);
}

}  // namespace
}  // namespace quivlet
