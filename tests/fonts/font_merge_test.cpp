// Merged game fonts: names and hashes, choosing a face, the manifest and its clean-up, the
// merge tool's failures (scripted tools), and real merges of Debian's fonts checked with
// ots-sanitize and fontTools.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fonts/sfnt_builder.h"
#include "gamefiles/fonts/font_merge.h"
#include "gamefiles/fonts/process.h"
#include "steam/steam_tree.h"
#include "util/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::ScratchHome;
using testing_support::simpleFont;
using testing_support::writeText;

// Both hashes are pinned as 16 hex digits because every merged family and file name ends with one.
// A changed hash renames all merged fonts.
TEST(FontMergeNames, HashAndFamilyName) {
  EXPECT_EQ(fonts::simpleHashString(""), "14650fb0739d0383");
  EXPECT_EQ(fonts::simpleHashString("a"), "44bd8ad473cd9906");
  struct Case {
    std::string target, merged;
  };
  // The name is the prefix, then the trimmed target with unsafe characters turned to "_", then "_"
  // and a hash of the untrimmed text. A target that already starts with the prefix is not prefixed
  // again, but it still gets a hash.
  const std::vector<Case> cases = {
      {"Microsoft YaHei", "TQVL_Merged_Microsoft YaHei_a14cd414e5cabbc7"},
      {"A:B", "TQVL_Merged_A_B_8fed60f06f3309da"},  // unsafe characters become "_"
      {"TQVL_Merged_DejaVu Sans_1234", "TQVL_Merged_DejaVu Sans_1234_5764d8eeaa74a7c1"},  // no second prefix
      {"  Spaced  ", "TQVL_Merged_Spaced_d11f65e81a137dd3"},  // trimmed base, hash of the text as passed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fonts::fontMergeFamilyName(c.target), c.merged) << c.target;
  }
  // The output is always <game>/fonts/<family>.ttf.
  EXPECT_EQ(fonts::fontMergeOutputPath("/g", "TQVL_Merged_A_B_8fed60f06f3309da"),
            fs::path("/g/fonts/TQVL_Merged_A_B_8fed60f06f3309da.ttf"));
}

// betterFontFace(a, b) is true when a should win. Static beats variable, then a regular-looking
// subfamily beats others, then a weight nearer 400 wins with 0 counted as farthest, then the
// smaller path wins. "Book" at 700 beats "Bold" at 400 because the subfamily is decided before the
// weight.
TEST(FontMergeLocate, BetterFaceRules) {
  using C = fonts::fontFaceCandidate;
  struct Case {
    const char* what;
    C a, b;
    bool aBetter;
  };
  const std::vector<Case> cases = {
      {"static beats variable", {"z", 0, "Bold", 900, false}, {"a", 0, "Regular", 400, true}, true},
      {"regular beats bold", {"z", 0, "Book", 700, false}, {"a", 0, "Bold", 400, false}, true},
      {"empty subfamily is regular", {"z", 0, " ", 400, false}, {"a", 0, "Italic", 400, false}, true},
      {"weight nearer 400", {"z", 0, "Regular", 500, false}, {"a", 0, "Regular", 200, false}, true},
      {"unknown weight is far", {"z", 0, "Regular", 700, false}, {"a", 0, "Regular", 0, false}, true},
      {"path decides last", {"a", 0, "Regular", 400, false}, {"b", 0, "normal", 400, false}, true},
      {"equal is not better", {"a", 0, "Regular", 400, false}, {"a", 0, "Regular", 400, false}, false},
  };
  // Identical candidates give false, so the order is strict and a tie never counts as better.
  for (const Case& c : cases) EXPECT_EQ(fonts::betterFontFace(c.a, c.b), c.aBetter) << c.what;
}

TEST(FontMergeLocate, FindsTheBestFace) {
  ScratchHome home;
  fs::path dir = home.root() / "fonts";
  testing_support::SfntSpec var, jp, sc;
  var.names = {{3, 1, 0x409, 1, "Family"}, {3, 1, 0x409, 2, "Regular"}};
  var.variable = true;
  var.weight = 400;
  // FamilyVF.ttf loses on being variable, and Family-Bold.ttf loses on its subfamily. That leaves
  // b/Family-Static.ttf, at index 0.
  writeText(dir / "a/FamilyVF.ttf", testing_support::sfnt(var));
  writeText(dir / "b/Family-Static.ttf", simpleFont("Family", "", 400));
  writeText(dir / "a/Family-Bold.ttf", simpleFont("Family", "", 700, "Bold"));
  // Twin1 and Twin0 differ only in path, so the path rule picks Twin0.
  writeText(dir / "c/Twin1.ttf", simpleFont("Twin", "", 400));
  writeText(dir / "c/Twin0.ttf", simpleFont("Twin", "", 400));
  jp.names = {{3, 1, 0x409, 1, "Hei JP"}};
  sc.names = {{3, 1, 0x409, 1, "Hei SC"}};
  // The collection's faces get indexes 0 and 1. The "HEI SC" case therefore expects index 1 and
  // also shows that case is ignored.
  writeText(dir / "Hei.ttc", testing_support::collection({jp, sc}));

  struct Case {
    std::string name;
    fonts::FontFaceSource want;
  };
  // "  family " finds "Family", so lookup trims the name and ignores letter case before comparing.
  const std::vector<Case> cases = {
      {"Family", {(dir / "b/Family-Static.ttf").string(), 0}},
      {"  family ", {(dir / "b/Family-Static.ttf").string(), 0}},
      {"Twin", {(dir / "c/Twin0.ttf").string(), 0}},
      {"HEI SC", {(dir / "Hei.ttc").string(), 1}},
  };
  for (const Case& c : cases) {
    auto r = fonts::locateFontFaceSource(c.name, {dir});
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(*r, c.want) << c.name;
  }
  auto missing = fonts::locateFontFaceSource("No Such Font", {dir});
  ASSERT_FALSE(missing);
  // An installed font that is not found and a name of only whitespace produce different messages.
  // The blank name is never searched.
  EXPECT_EQ(missing.error().message, "未在系统中找到字体 \"No Such Font\"");
  EXPECT_EQ(fonts::locateFontFaceSource(" \t", {dir}).error().message, "未指定字体名");

  // The Chinese face: the known families in order of preference.
  writeText(dir / "zh/noto.ttc", testing_support::collection({jp, [] {
                                                                testing_support::SfntSpec s;
                                                                s.names = {{3, 1, 0x409, 1, "Noto Sans CJK SC"}};
                                                                return s;
                                                              }()}));
  // Only the Noto Sans CJK SC face in noto.ttc is among the known families, so its index 1 comes
  // back. "Hei JP" at index 0 is not chosen.
  auto zh = fonts::locateChineseFallback({dir}, false);
  ASSERT_TRUE(zh) << zh.error().message;
  EXPECT_EQ(*zh, (fonts::FontFaceSource{(dir / "zh/noto.ttc").string(), 1}));
  // Once wqy.ttf is present it wins over the Noto collection, so WenQuanYi Micro Hei ranks earlier
  // in the preference list.
  writeText(dir / "zh/wqy.ttf", simpleFont("WenQuanYi Micro Hei"));
  EXPECT_EQ(fonts::locateChineseFallback({dir}, false)->Path, (dir / "zh/wqy.ttf").string());
  // A folder with no known Chinese family, here one that doesn't exist, yields an error rather
  // than an empty source.
  EXPECT_FALSE(fonts::locateChineseFallback({home.root() / "none"}, false));
}

TEST(FontMergeManifest, CleanupAndRemoval) {
  ScratchHome home;
  fs::path game = home.root() / "game", fonts = game / "fonts";
  for (const char* f : {"TQVL_Merged_A_1.ttf", "TQVL_Merged_B_2.ttf", "UserFont.ttf", "Unlisted.ttf"})
    writeText(fonts / f, "x");
  fonts::fontMergeManifest m;
  // The entries cover a kept merge file, a stale one, one already gone from disk, and a file
  // without the merge prefix. Unlisted.ttf is on disk but not in the manifest.
  m.files = {{"TQVL_Merged_A_1.ttf", "aa", "TQVL_Merged_A_1", 1},
             {"TQVL_Merged_B_2.ttf", "bb", "TQVL_Merged_B_2", 1},
             {"TQVL_Merged_Gone_3.ttf", "cc", "TQVL_Merged_Gone_3", 1},
             {"UserFont.ttf", "dd", "User", 1}};
  ASSERT_TRUE(fonts::writeFontMergeManifest(fonts, m));
  auto text = util::read_file(fonts / ".tovanel-fonts.json");
  ASSERT_TRUE(text);
  // The layout is pinned byte for byte: two-space indentation, "version" before "files", and a
  // trailing newline.
  EXPECT_EQ(text->substr(0, 34), "{\n  \"version\": 1,\n  \"files\": [\n   ");
  EXPECT_EQ(text->back(), '\n');
  EXPECT_NE(text->find("\"path\": \"TQVL_Merged_A_1.ttf\",\n      \"sha256\": \"aa\",\n      \"family\""),
            std::string::npos);

  // Only TQVL_Merged_A_1.ttf is still wanted. B_2 is deleted and dropped from the manifest, Gone_3
  // is dropped because its file is already gone, and UserFont.ttf stays in both places because it
  // lacks the merge prefix.
  fonts::cleanupStaleFontMergeFiles(fonts, {"TQVL_Merged_A_1.ttf"});
  auto after = fonts::readFontMergeManifest(fonts);
  ASSERT_TRUE(after);
  std::vector<std::string> names;
  for (auto& f : after->files) names.push_back(f.path);
  EXPECT_EQ(names, (std::vector<std::string>{"TQVL_Merged_A_1.ttf", "UserFont.ttf"}));
  EXPECT_TRUE(fs::exists(fonts / "TQVL_Merged_A_1.ttf"));
  EXPECT_FALSE(fs::exists(fonts / "TQVL_Merged_B_2.ttf"));
  EXPECT_TRUE(fs::exists(fonts / "UserFont.ttf"));

  // Removal deletes the listed merge files and the manifest. It keeps other files, and the fonts
  // folder stays while anything is left in it.
  fonts::removeFontMergeArtifacts(game);
  EXPECT_FALSE(fs::exists(fonts / "TQVL_Merged_A_1.ttf"));
  EXPECT_FALSE(fs::exists(fonts / ".tovanel-fonts.json"));
  EXPECT_TRUE(fs::exists(fonts / "UserFont.ttf"));  // not ours: kept, so the folder stays
  EXPECT_TRUE(fs::exists(fonts / "Unlisted.ttf"));
  fs::remove(fonts / "UserFont.ttf");
  fs::remove(fonts / "Unlisted.ttf");
  writeText(fonts / "TQVL_Merged_C_9.ttf", "x");
  // Braces give the manifest as {version, files}. Once the only file is removed, the folder is
  // empty and disappears too.
  ASSERT_TRUE(fonts::writeFontMergeManifest(fonts, {1, {{"TQVL_Merged_C_9.ttf", "", "", 1}}}));
  fonts::removeFontMergeArtifacts(game);
  EXPECT_FALSE(fs::exists(fonts));  // empty: removed
  // A damaged manifest: reads as an error, and the clean-up leaves everything alone.
  writeText(fonts / ".tovanel-fonts.json", "{not json");
  // A manifest that does not parse reads as an error. Clean-up and removal then delete nothing,
  // not even a file carrying the merge prefix.
  writeText(fonts / "TQVL_Merged_D.ttf", "x");
  EXPECT_FALSE(fonts::readFontMergeManifest(fonts));
  fonts::cleanupStaleFontMergeFiles(fonts, {});
  fonts::removeFontMergeArtifacts(game);
  EXPECT_TRUE(fs::exists(fonts / "TQVL_Merged_D.ttf"));
}

// Scripted merge tools: each is a shell script standing in for the Python tool.
class MergeToolFailures : public ::testing::Test {
 protected:
  // Each call writes a new numbered script and makes it executable. It returns an argv that runs
  // the script through /bin/sh. The merge call adds its own arguments after this, and the scripts
  // below read the request file as $2.
  std::vector<std::string> tool(const std::string& body) {
    fs::path p = home.root() / ("tool" + std::to_string(++n) + ".sh");
    writeText(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
    return {"/bin/sh", p.string()};
  }
  ScratchHome home;
  // n numbers the scripts so that a test can create several without overwriting one.
  int n = 0;
};

TEST_F(MergeToolFailures, ResultsAndErrors) {
  // Request files are created under TMPDIR, so pointing it at the scratch home lets the end of the
  // test check that none remain.
  setenv("TMPDIR", home.root().c_str(), 1);
  struct Case {
    std::string script;
    std::string message;  // exact, or a prefix when it ends with "…"
  };
  // No stdout reports stderr, and stdout that is not JSON is echoed. A failed result with "error"
  // passes that text through verbatim, and without it a generic message is used. A nonzero exit
  // reports the status and stderr.
  const std::vector<Case> cases = {
      {"echo 'fontTools missing' >&2", "字体合并组件未返回结果；stderr: fontTools missing"},
      {"echo 'not json'", "解析字体合并结果失败: 不是 JSON 对象；stdout: not json"},
      {"echo '{\"success\": false, \"error\": \"无法打开主字体\"}'", "无法打开主字体"},
      {"echo '{\"success\": false}'", "字体合并失败"},
      {"echo oops >&2; exit 3", "字体合并组件执行失败: exit status 3; oops"},
  };
  for (const Case& c : cases) {
    fonts::FontMergeOptions opt;
    opt.toolCommand = tool(c.script);
    auto r = fonts::runFontMerge({{"familyName", "X"}}, opt);
    ASSERT_FALSE(r) << c.script;
    EXPECT_EQ(r.error().message, c.message);
  }
  // The request reaches the tool as a file, which is gone afterwards.
  fonts::FontMergeOptions opt;
  // The script copies the request it was handed to seen.json and then reports success. This proves
  // that the "output" field reached the tool.
  opt.toolCommand = tool("cat \"$2\" > \"" + (home.root() / "seen.json").string() +
                         "\"; echo '{\"success\": true, \"familyName\": \"X\"}'");
  auto ok = fonts::runFontMerge({{"familyName", "X"}, {"output", "/o.ttf"}}, opt);
  ASSERT_TRUE(ok) << ok.error().message;
  auto seen = util::read_file(home.root() / "seen.json");
  ASSERT_TRUE(seen);
  EXPECT_EQ(json::parse(*seen)["output"], "/o.ttf");
  // No file with the request prefix may be left in TMPDIR after a successful run.
  for (auto& e : fs::directory_iterator(home.root()))
    EXPECT_EQ(e.path().filename().string().rfind("tovanel-fontmerge-req-", 0), std::string::npos);
}

TEST_F(MergeToolFailures, CancelAndTimeoutKillTheTool) {
  setenv("TMPDIR", home.root().c_str(), 1);
  // The flag is set from another thread 300 ms in. runFontMerge must kill the 30 s sleep and
  // return well within 10 s, with a "cancelled" reason.
  std::atomic<bool> cancel{false};
  fonts::FontMergeOptions opt;
  opt.toolCommand = tool("sleep 30");
  opt.cancel = &cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  auto t0 = std::chrono::steady_clock::now();
  auto r = fonts::runFontMerge({}, opt);
  stopper.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "字体合并组件执行失败: killed: cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  fonts::FontMergeOptions slow;
  slow.toolCommand = tool("sleep 30");
  // The 1000 ms timeout is reported in whole seconds as "1 s".
  slow.timeout = std::chrono::milliseconds(1000);
  auto late = fonts::runFontMerge({}, slow);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "字体合并组件执行失败: killed: timed out after 1 s");
}

// Real merges on the fonts of Debian's packages, through the shipped tool.
class RealMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three real merge tests are skipped unless the shipped tool, python3 and the DejaVu base
    // font are present.
    if (fonts::fontMergeToolPath().empty() || !fs::exists("/usr/bin/python3") || !fs::exists(kBase))
      GTEST_SKIP() << "needs the merge tool, python3-fonttools and fonts-dejavu-core";
    setenv("TMPDIR", home.root().c_str(), 1);
  }
  // Runs ots-sanitize and the fontTools check on a merged font.
  void checkOutput(const fs::path& out, const std::string& fallback, int index, const std::string& family) {
    // ots-sanitize must accept the merged font and write a sanitized copy. The Python check then
    // gets the base, the output, the fallback path, its face index and the expected family.
    fonts::ProcessRequest ots;
    ots.argv = {"ots-sanitize", out.string(), (home.root() / "sanitized.ttf").string()};
    auto o = fonts::runProcess(ots);
    ASSERT_TRUE(o) << "ots-sanitize (opentype-sanitizer) is needed: " << o.error().message;
    EXPECT_EQ(o->exitCode, 0) << o->out << o->err;
    fonts::ProcessRequest check;
    check.argv = {"/usr/bin/python3", std::string(QUIVLET_SOURCE_DIR) + "/tests/fonts/check_merge.py",
                  kBase, out.string(), fallback, std::to_string(index), family};
    auto c = fonts::runProcess(check);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->exitCode, 0) << c->out << c->err;
  }
  // A folder holding only the base and the given fallback (links to the system's files).
  fs::path folderWith(const std::string& fallback) {
    // The symlinks go into a fixed folder name. create_symlink throws if a link already exists, so
    // each test calls this once.
    fs::path dir = home.root() / "sysfonts";
    fs::create_directories(dir);
    fs::create_symlink(kBase, dir / "DejaVuSans.ttf");
    fs::create_symlink(fallback, dir / fs::path(fallback).filename());
    return dir;
  }
  static constexpr const char* kBase = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ScratchHome home;
};

TEST_F(RealMerge, WenQuanYiMicroHeiThenCache) {
  const std::string wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!fs::exists(wqy)) GTEST_SKIP() << "needs fonts-wqy-microhei";
  fs::path game = home.root() / "game";
  std::vector<std::pair<std::string, std::string>> events;
  fonts::FontMergeOptions opt;
  opt.folders = {folderWith(wqy)};
  // With progress recorded, the stage order can be compared: "locate" is reported twice before
  // "merge", "validate" and "done".
  opt.askFontconfig = false;
  opt.progress = [&](const std::string& s, const std::string& m) { events.push_back({s, m}); };
  auto merged = fonts::mergeGameFonts(game, "DejaVu Sans", opt);
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(*merged, fonts::fontMergeFamilyName("DejaVu Sans"));
  std::vector<std::string> stages;
  for (auto& e : events) stages.push_back(e.first);
  EXPECT_EQ(stages, (std::vector<std::string>{"locate", "locate", "merge", "validate", "done"}));
  EXPECT_EQ(events[0].second, "正在定位所选字体...");
  EXPECT_EQ(events[2].second, "正在合并字体，可能需要数十秒，请勿关闭程序...");
  // The manifest must hold exactly the one output file, with its name, family and byte size. Its
  // sha256 must be 64 hex characters.
  const fs::path out = fonts::fontMergeOutputPath(game, *merged);
  checkOutput(out, wqy, 0, *merged);
  auto m = fonts::readFontMergeManifest(game / "fonts");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->files.size(), 1u);
  EXPECT_EQ(m->files[0].path, out.filename().string());
  EXPECT_EQ(m->files[0].family, *merged);
  EXPECT_EQ(m->files[0].size, static_cast<int64_t>(fs::file_size(out)));
  EXPECT_EQ(m->files[0].sha256.size(), 64u);

  // The second merge of the same target finds the file: no tool run (this one would fail).
  events.clear();
  // The tool is now /bin/false, so any tool run would fail. Success shows the existing file was
  // reused, with two "locate" events followed by "cache".
  opt.toolCommand = {"/bin/false"};
  auto again = fonts::mergeGameFonts(game, "DejaVu Sans", opt);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *merged);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], (std::pair<std::string, std::string>{"cache", "已存在合体字体，跳过合并"}));

  // A target that is not installed fails before anything is written.
  auto none = fonts::mergeGameFonts(home.root() / "game2", "Nope Sans", opt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "定位主字体失败: 未在系统中找到字体 \"Nope Sans\"");
  EXPECT_FALSE(fs::exists(home.root() / "game2"));
}

TEST_F(RealMerge, NotoSansCJKSC) {
  const std::string noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  if (!fs::exists(noto)) GTEST_SKIP() << "needs fonts-noto-cjk";
  fs::path game = home.root() / "game";
  fonts::FontMergeOptions opt;
  opt.folders = {folderWith(noto)};
  opt.askFontconfig = false;
  auto src = fonts::locateChineseFallback(opt.folders, false);
  ASSERT_TRUE(src);
  auto merged = fonts::mergeGameFonts(game, "DejaVu Sans", opt);
  ASSERT_TRUE(merged) << merged.error().message;
  // The check gets the face index that locateChineseFallback picks from the same folder.
  checkOutput(fonts::fontMergeOutputPath(game, *merged), noto, static_cast<int>(src->FaceIndex), *merged);
}

}  // namespace
}  // namespace quivlet
