// Applying and removing character names on a fake game folder whose pak01_dir.vpk (written
// by our own VPK writer) holds the localisation and subtitle sources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "addon/vpk/vpk.h"
#include "charnames/names_fixture.h"
#include "desktop/file_manager.h"
#include "gamefiles/captions/captions.h"
#include "gamefiles/names/names.h"
#include "gamefiles/names/subtitles.h"

namespace quivlet {
namespace {

using namespace namestest;
namespace fs = std::filesystem;

// A fresh folder has no package and HUD replacement on by default. Values come from the game
// language's files, or from a default name when no file has one: index 1 is Zoey, and no source
// file here has a Zoey token.
TEST(GameNames, StateWithoutPackage) {
  FakeGame g("schinese");
  auto st = names::getGameNameState(g.gamePath);
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(st->Language, "schinese");
  EXPECT_FALSE(st->Installed);
  EXPECT_TRUE(st->ReplaceHUD);
  EXPECT_FALSE(st->ReplaceSubtitles);
  // TokenFiles names the closecaption files the package would carry, game language first and
  // English second.
  EXPECT_EQ(st->TokenFiles,
            (std::vector<std::string>{"closecaption_schinese.txt", "closecaption_english.txt"}));
  EXPECT_TRUE(st->SubtitleFiles.empty());
  ASSERT_EQ(st->Items.size(), 16u);
  EXPECT_EQ(st->Items[0].Value, "比尔");
  EXPECT_EQ(st->Items[8].Value, "猎人");
  EXPECT_EQ(st->Items[1].Value, "Zoey");
  // The JSON form uses camelCase keys such as items, group and replaceHud.
  nlohmann::json j = *st;
  EXPECT_EQ(j["items"][0]["group"], "survivor");
  EXPECT_TRUE(j.contains("replaceHud"));
}

// Every refused or no-op apply must leave the folder byte for byte as it was. In the first case "
// 比尔 " trims to the current name and the empty Zoey request is ignored, so nothing changes and the
// call succeeds with a no-change message instead of an error.
TEST(GameNames, RefusalsWriteNothing) {
  FakeGame g("schinese");
  auto before = g.snapshot();
  struct Case {
    std::vector<names::GameNameEdit> edits;
    bool hud, subs;
    std::string result;  // message or error
    bool ok;
  } cases[] = {
      {{{"bill", " 比尔 "}, {"zoey", ""}}, true, true, "名称没有变化，未生成 addon", true},
      {{{"bill", "X"}}, false, false, "击杀提示和字幕至少需要启用一项", false},
      {{{"bill", std::string(33, 'a')}}, true, true, "Bill：名称过长（最多 32 个字符）", false},
      {{{"bill", "a\\b"}}, true, true, "Bill：名称不能包含引号、反斜杠、大括号或换行", false},
  };
  // The case's result text is compared with the success value or with the error message, depending
  // on ok.
  for (const auto& c : cases) {
    auto r = names::applyGameNames(g.gamePath, c.edits, c.hud, c.subs);
    ASSERT_EQ(r.has_value(), c.ok) << c.result;
    EXPECT_EQ(c.ok ? *r : r.error().message, c.result);
    EXPECT_EQ(g.snapshot(), before) << c.result;
  }
  // A path whose folder does not exist is refused with the invalid-path prefix followed by
  // details.
  auto missing =
      names::applyGameNames((g.root / "nope" / "left4dead2.exe").string(), {{"bill", "X"}}, true, true);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("游戏路径无效: "));
}

TEST(GameNames, ApplyTwiceThenRemoveRestoresTheFolderExactly) {
  FakeGame g("schinese");
  auto before = g.snapshot();
  // Nick's empty value is ignored, so two names count as applied. The Chinese hunter name is 猎人,
  // so "Hunter" is a real change even though it equals the English name.
  auto r = names::applyGameNames(g.gamePath, {{"bill", "威廉"}, {"hunter", "Hunter"}, {"nick", ""}}, true,
                          true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r,
            "已应用 2 个角色名称（语言：简体中文）；击杀提示已替换；字幕已替换，重启游戏后生效");

  // The package: add-on info, state, both token files.
  std::string pkg = g.package().string();
  auto state = vpk::readOneVPKFile(pkg, names::kNameStateFile);
  ASSERT_TRUE(state);
  // The state file holds one tab-separated, CRLF-terminated line per requested name.
  EXPECT_NE(state->find("\t\"bill\"\t\t\"威廉\"\r\n"), std::string::npos);
  EXPECT_NE(state->find("\t\"hunter\"\t\t\"Hunter\"\r\n"), std::string::npos);
  auto zh = names::parseResTokens(*vpk::readOneVPKFile(pkg, "resource/closecaption_schinese.txt"));
  EXPECT_EQ(zh.at("L4D360UI_NamVet"), "威廉");
  EXPECT_EQ(zh.at("L4D360UI_Loading_As_Bill"), "正在以威廉身份载入");
  EXPECT_EQ(zh.at("L4D_KILLED_HUNTER"), "击杀了Hunter");
  auto en = names::parseResTokens(*vpk::readOneVPKFile(pkg, "resource/closecaption_english.txt"));
  // The English loading text contains "BILL" in upper case. It has no exact-case "Bill", so every
  // case-insensitive match is replaced.
  EXPECT_EQ(en.at("L4D360UI_Loading_As_Bill"), "Loading as 威廉");  // other letter case
  EXPECT_FALSE(en.contains("L4D_class_hunter_name"));               // unchanged in English
  EXPECT_TRUE(vpk::readOneVPKFile(pkg, "addoninfo.txt"));
  EXPECT_NE(slurp(g.content / "addonlist.txt").find(names::kNamePackageName), std::string::npos);

  // Loose compiled subtitles, with markers because the game had none.
  fs::path zhDat = g.content / "resource/subtitles_schinese.dat";
  // The colour markup stays, and both the survivor name and the hunter name inside the line are
  // replaced.
  EXPECT_EQ(caption(zhDat, "npc.Bill01"), "<clr:1,2,3>威廉：跟上！Hunter在附近");
  // English subtitles replace "Bill" but keep lower-case "hunter", because the new hunter name
  // equals the English one and so adds no English replacement.
  EXPECT_EQ(caption(g.content / "resource/subtitles_english.dat", "npc.Bill01"),
            "威廉: Keep up! A hunter nearby");  // the new name is the English one
  // Whole-word matching keeps "Billy" intact.
  EXPECT_EQ(caption(g.content / "resource/subtitles_english.dat", "npc.Billy"), "Billy");
  // The created-suffix marker records that no .dat existed before, so removal deletes the file
  // instead of restoring a backup.
  EXPECT_TRUE(fs::exists(zhDat.string() + names::kSubtitleCreatedSuffix));

  auto st = names::getGameNameState(g.gamePath);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->Installed);
  EXPECT_TRUE(st->ReplaceSubtitles);
  EXPECT_EQ(st->Items[0].Value, "威廉");
  EXPECT_EQ(st->Items[8].Value, "Hunter");
  EXPECT_EQ(st->SubtitleFiles,
            (std::vector<std::string>{"subtitles_schinese.dat", "subtitles_english.dat"}));

  // A second apply starts from the game's sources, not from the first result.
  auto again = names::applyGameNames(g.gamePath, {{"bill", "Will"}}, false, true);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(caption(zhDat, "npc.Bill01"), "<clr:1,2,3>Will：跟上！猎人在附近");

  // Removal deletes the package and its addonlist entry and restores the subtitles. The snapshot,
  // minus the addons directory, must match the original exactly.
  auto removed = names::removeGameNames(g.gamePath);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(*removed, "已移除角色名称 addon，字幕已恢复，重启游戏后恢复默认名称");
  auto after = g.snapshot();
  after.erase("game/left4dead2/addons");  // the add-ons folder the apply created stays
  EXPECT_EQ(after, before);
  // A second removal still succeeds, but reports that no package was found.
  auto twice = names::removeGameNames(g.gamePath);
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, "未发现由本工具生成的角色名称 addon（字幕已恢复）");
}

// A loose English .dat that already exists is moved to a .bak before being overwritten. Applying
// the game's own name again counts as all defaults, which removes the package and puts the backup
// back in place.
TEST(GameNames, ExistingLooseSubtitlesAreBackedUpAndPutBack) {
  FakeGame g("english");
  spit(g.content / "resource/subtitles_english.dat", "a mod's compiled captions");
  auto before = g.snapshot();
  auto r = names::applyGameNames(g.gamePath, {{"bill", "Will"}}, true, true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "已应用 1 个角色名称（语言：English）；击杀提示已替换；字幕已替换，重启游戏后生效");
  EXPECT_EQ(slurp(g.content / "resource/subtitles_english.dat.ovnq-character-names.bak"),
            "a mod's compiled captions");
  EXPECT_FALSE(vpk::readOneVPKFile(g.package().string(), "resource/closecaption_english.txt.x"));
  // Renaming back to the game's names removes everything again.
  auto back = names::applyGameNames(g.gamePath, {{"bill", "Bill"}}, true, true);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, "当前名称均为默认值，已移除改名 addon，字幕已恢复");
  auto after = g.snapshot();
  after.erase("game/left4dead2/addons");
  EXPECT_EQ(after, before);
}

// No Korean sources exist. With HUD off and subtitles on, only the English subtitles compile, and
// the missing Korean source is appended to the success message as a note.
TEST(GameNames, MissingSourcesBecomeNotesOrErrors) {
  FakeGame g("koreana");
  auto r = names::applyGameNames(g.gamePath, {{"bill", "Will"}}, false, true);
  ASSERT_TRUE(r) << r.error().message;  // English subtitles still compile
  EXPECT_EQ(*r,
            "已应用 1 "
            "个角色名称（语言：한국어）；击杀提示未替换；字幕已替换，重启游戏后生效（缺少字幕源("
            "koreana)）");
  auto st = names::getGameNameState(g.gamePath);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->SubtitleFiles, std::vector<std::string>{"subtitles_english.dat"});
  // HUD replacement was off, so the package lists no token files.
  EXPECT_EQ(st->TokenFiles, std::vector<std::string>{});  // interface names were off
  ASSERT_TRUE(names::removeGameNames(g.gamePath));

  // With pak01_dir.vpk deleted there is no subtitle source in either language, and HUD replacement
  // is off. The apply has nothing to produce and fails, listing both missing sources.
  FakeGame ru("russian");
  fs::remove(ru.content / "pak01_dir.vpk");
  auto none = names::applyGameNames(ru.gamePath, {{"bill", "Will"}}, false, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "字幕未生成，且已关闭击杀提示替换：缺少字幕源(russian)；缺少字幕源(english)");
}

// A missing addons folder is refused with its full path. Once it exists, exactly that path is
// handed to the opener.
TEST(GameNames, OpenAddonsFolder) {
  FakeGame g("english");
  desktop::RecordingFileManagerOpener opener;
  auto missing = names::openGameAddonsDir(g.gamePath, opener);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "addons 目录不存在: " + (g.content / "addons").string());
  fs::create_directories(g.content / "addons");
  ASSERT_TRUE(names::openGameAddonsDir(g.gamePath, opener));
  ASSERT_EQ(opener.calls().size(), 1u);
  EXPECT_EQ(opener.calls()[0].path, (g.content / "addons").string());
}

}  // namespace
}  // namespace quivlet
