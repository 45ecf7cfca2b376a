// Game font substitution on fake game folders and a fake Steam configuration: the hook's
// configuration text, the launch-option edits restored byte for byte, both mechanisms
// installed twice and removed twice, every refusal leaving the files as they were, and the
// written fontconfig file checked with fontconfig's own fc-match.
#include "gamefiles/fonts/font_mod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gamefiles/fonts/process.h"
#include "steam/launch_options.h"
#include "fonts/sfnt_builder.h"
#include "steam/steam_tree.h"
#include "util/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;
using testing_support::writeText;

// The result is a localconfig.vdf text for app 550. It has a LaunchOptions line only when options
// are non-empty. The exact tabs matter because uninstall tests compare the file byte for byte.
std::string localConfig(const std::string& options) {
  std::string entry = options.empty() ? "" : "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"" + options + "\"\n";
  return "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n"
         "\t\t\t\t\"apps\"\n\t\t\t\t{\n\t\t\t\t\t\"550\"\n\t\t\t\t\t{\n" +
         entry + "\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

// A minimal PE header: "MZ", e_lfanew, "PE\0\0", machine and characteristics.
std::string peFile(uint16_t machine, uint16_t characteristics, size_t padding) {
  // e_lfanew at 0x3C points at the "PE\0\0" signature at 0x80. The 2-byte machine field follows at
  // 0x84, and the characteristics sit 22 bytes past the signature. Padding changes the file size
  // for the size comparisons below.
  std::string b(0x80 + 24, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  uint32_t off = 0x80;
  std::memcpy(&b[0x3C], &off, 4);
  std::memcpy(&b[0x80], "PE\0\0", 4);
  std::memcpy(&b[0x84], &machine, 2);
  std::memcpy(&b[0x80 + 22], &characteristics, 2);
  return b + std::string(padding, 'x');
}

// A file that is absent reads as "<missing>", so comparisons report its absence instead of
// stopping the test.
std::string slurp(const fs::path& p) { return util::read_file(p).value_or("<missing>"); }

// The file starts with a UTF-8 byte order mark and fixed comment lines, which every case shares.
TEST(FontModText, ConfigurationFileIsByteExact) {
  const std::string head =
      "\xEF\xBB\xBF# FontMod 配置文件 —— 由 Tovanel Quivlet 「游戏字体替换」工具生成\n"
      "# 各项含义见 FontMod 的说明文档（README）中的配置一节\n# UTF-8 编码\n\n";
  // A config is {DLL name, mappings, style, merge flag}. A style given as {18, 700, 5, true}
  // renders size, weight, italic, quality, in that order. An empty style leaves only the anchor
  // line, and every mapping merges *default_style.
  struct Case {
    fonts::FontModConfig cfg;
    std::string body;
  } cases[] = {
      {{"version.dll", {}, {}, false}, "style: &default_style\n\nfonts:\ndebug: false\n"},
      {{"version.dll", {{"Tahoma", "Noto Sans"}, {"Verdana", "思源 黑体"}}, {}, false},
       "style: &default_style\n\nfonts:\n  Tahoma:\n    replace: Noto Sans\n    <<: *default_style\n"
       "  Verdana:\n    replace: 思源 黑体\n    <<: *default_style\ndebug: false\n"},
      {{"version.dll", {{"A", "B"}}, {18, 700, 5, true}, false},
       "style: &default_style\n  size: 18\n  weight: 700\n  italic: true\n  quality: 5\n\nfonts:\n"
       "  A:\n    replace: B\n    <<: *default_style\ndebug: false\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(fonts::renderFontModYAML(c.cfg), head + c.body);
}

// The assignment goes before everything else. %command% is added when it is missing, and existing
// assignments such as MANGOHUD=1 stay after ours. Adding an assignment that is already there
// changes nothing.
TEST(FontModText, LaunchAssignmentsComeAndGoByteExact) {
  const std::string a = "FONTCONFIG_FILE=/home/u/.quivlet/fontmod/fonts.conf";
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", a + " %command%"},
      {"-novid -console", a + " %command% -novid -console"},
      {"%command% -novid", a + " %command% -novid"},
      {"MANGOHUD=1 %command% -console", a + " MANGOHUD=1 %command% -console"},
      {a + " %command%", a + " %command%"},  // already there: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fonts::withLaunchAssignment(c.before, a), c.after) << c.before;
    std::string back = fonts::withoutLaunchAssignment(c.after, a);
    // The round trip is checked only where the original held %command% or was empty, since in the
    // other cases adding the assignment also added %command%. When the original was already the
    // assignment, removal leaves "".
    if (c.before.find("%command%") != std::string::npos || c.before.empty())
      EXPECT_EQ(back, c.before == a + " %command%" ? "" : c.before) << c.before;
  }
  EXPECT_EQ(fonts::launchOptionValue("/home/u/fonts.conf"), "/home/u/fonts.conf");
  // A plain path is used as is. A path with a space, $ or " is double-quoted, with $ and "
  // backslash-escaped.
  EXPECT_EQ(fonts::launchOptionValue("/home/my user/$x\"y"), "\"/home/my user/\\$x\\\"y\"");
  // The override uses the lowercased name without ".dll" and asks for native then builtin.
  EXPECT_EQ(fonts::wineOverrideAssignment("D3D9.DLL"), "WINEDLLOVERRIDES=\"d3d9=n,b\"");
}

TEST(FontModText, FontconfigWeights) {
  // OpenType weights map onto fontconfig's scale. Weights of 100 or less give 0, 400 gives 80, 450
  // gives 90, 700 gives 200, 900 gives 210, and 2000 gives 215.
  std::pair<int, int> cases[] = {{50, 0}, {100, 0}, {400, 80}, {450, 90}, {700, 200}, {900, 210}, {2000, 215}};
  for (auto [ot, fc] : cases) EXPECT_EQ(fonts::fontconfigWeight(ot), fc) << ot;
}

// Only machine 0x014C (i386) with the DLL flag that 0x2102 sets and 0x0102 lacks is accepted. A
// file too short for a header is refused, and the error names the file.
TEST(FontModText, Win32DllCheck) {
  ScratchHome home;
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      {peFile(0x014C, 0x2102, 100), true},
      {peFile(0x8664, 0x2022, 100), false},  // 64-bit
      {peFile(0x014C, 0x0102, 100), false},  // a program, not a DLL
      {"MZ", false},
      {"not a dll at all, just some text that is long enough to have a header......", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    fs::path f = home.root() / ("f" + std::to_string(i) + ".dll");
    writeText(f, cases[i].bytes);
    auto r = fonts::checkWin32Dll(f);
    EXPECT_EQ(r.has_value(), cases[i].ok) << i;
    if (!r) {
      EXPECT_EQ(r.error().message, "所选文件不是 32 位 Windows DLL: " + f.string());
    }
  }
}

class FontModInstall : public ::testing::Test {
 protected:
  // steamRunning and backupStamp read the fixture's fields, so a test can flip Steam's state or
  // choose the backup suffix between calls. The launch options start as "-novid".
  FontModInstall() {
    game = home.root() / "Steam/steamapps/common/Left 4 Dead 2";
    fs::create_directories(game);
    writeText(game / "left4dead2.exe", "");
    writeText(game / "hl2.sh", "#!/bin/sh\n");
    env.hookDll = home.root() / ".quivlet/fontmod/FontMod.dll";
    env.fontconfigFile = home.root() / ".quivlet/fontmod/fonts.conf";
    env.stateFile = home.root() / ".quivlet/fontmod/launch-options.json";
    env.localConfig = home.root() / "Steam/userdata/1/config/localconfig.vdf";
    env.steamRunning = [this] { return steamRuns; };
    env.backupStamp = [this] { return stamp; };
    writeText(env.localConfig, localConfig("-novid"));
  }
  // exe() points at the Windows executable and native() at the shell script. Status reports them
  // as "proton" and "native".
  std::string exe() const { return (game / "left4dead2.exe").string(); }
  std::string native() const { return (game / "hl2.sh").string(); }
  // The stored hook is a valid 32-bit DLL of fixed size. A proxy of another size in the game
  // folder counts as foreign.
  void giveHook() { writeText(env.hookDll, peFile(0x014C, 0x2102, 4000)); }

  ScratchHome home;
  fs::path game;
  fonts::FontModEnv env;
  bool steamRuns = false;
  std::string stamp = "20261214_101500";
  fonts::FontModConfig cfg{"version.dll", {{"Tahoma", "DejaVu Sans"}}, {}, false};
};

TEST_F(FontModInstall, RefusalsTouchNothing) {
  const std::string vdf = slurp(env.localConfig);
  giveHook();
  struct Case {
    std::string exe;
    fonts::FontModConfig cfg;
    std::string message;
  } cases[] = {
      {"", cfg, "未配置游戏路径"},
      {(home.root() / "gone/left4dead2.exe").string(), cfg,
       "游戏目录不存在: " + (home.root() / "gone").string()},
      {exe(), {"", cfg.Mappings, {}, false}, "未选择注入 DLL 名"},
      {exe(), {"kernel32.dll", cfg.Mappings, {}, false}, "不支持的注入名: kernel32.dll"},
      {exe(), {"version.dll", {}, {}, false}, "未配置任何字体替换规则"},
      {native(), {"", {}, {}, false}, "未配置任何字体替换规则"},
      {exe(), {"version.dll", {{"Tahoma", "  "}}, {}, true}, "启用字体合并但未选择目标字体"},
  };
  // On the native path an empty DLL name is not what fails; it is the missing mappings. Every
  // refusal must leave the game folder, the fontconfig file and localconfig.vdf as they were.
  for (const Case& c : cases) {
    auto r = fonts::installFontMod(c.exe, c.cfg, env);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
  steamRuns = true;
  // A running Steam refuses both mechanisms, because localconfig.vdf would be rewritten.
  EXPECT_EQ(fonts::installFontMod(exe(), cfg, env).error().message, steam::kSteamRunning);
  EXPECT_EQ(fonts::installFontMod(native(), cfg, env).error().message, steam::kSteamRunning);
  steamRuns = false;
  fs::remove(env.hookDll);
  EXPECT_EQ(fonts::installFontMod(exe(), cfg, env).error().message, fonts::kNoHookDll);

  EXPECT_FALSE(fs::exists(game / "version.dll"));
  EXPECT_FALSE(fs::exists(game / "FontMod.yaml"));
  EXPECT_FALSE(fs::exists(env.fontconfigFile));
  EXPECT_EQ(slurp(env.localConfig), vdf);
}

TEST_F(FontModInstall, ProtonInstallTwiceUninstallTwice) {
  const std::string vdf = slurp(env.localConfig);
  giveHook();
  const std::string hook = slurp(env.hookDll);

  // The proxy is copied with mode 0644 under the name given. The override lowercases it, and the
  // "-novid" option the user already had is kept after %command%.
  auto first = fonts::installFontMod(exe(), {"D3D9.DLL", cfg.Mappings, {}, false}, env);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, "已安装 FontMod 到 " + game.string() + "（注入 D3D9.DLL）");
  EXPECT_EQ(slurp(game / "D3D9.DLL"), hook);
  EXPECT_EQ(fs::status(game / "D3D9.DLL").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(*steam::readLaunchOptionsFrom(env.localConfig), "WINEDLLOVERRIDES=\"d3d9=n,b\" %command% -novid");
  const std::string firstYaml = slurp(game / "FontMod.yaml");

  auto st = fonts::fontModStatus(exe(), env);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->Installed);
  // The proxy is found as "d3d9.dll" although it was written as "D3D9.DLL", because letter case is
  // ignored when looking for it.
  EXPECT_EQ(st->DllName, "d3d9.dll");  // found ignoring letter case, the way Wine finds it
  EXPECT_TRUE(st->HasYaml);
  EXPECT_EQ(st->Kind, "proton");
  EXPECT_EQ(st->Mechanism, "fontmod");
  EXPECT_TRUE(st->LaunchOptions);

  // Second install, a second later, with another mapping: the first file becomes a backup.
  stamp = "20261214_101501";
  ASSERT_TRUE(fonts::installFontMod(exe(), {"d3d9.dll", {{"Verdana", "DejaVu Serif"}}, {}, false}, env));
  EXPECT_EQ(slurp(game / "FontMod.yaml.backup.20261214_101501"), firstYaml);
  EXPECT_NE(slurp(game / "FontMod.yaml"), firstYaml);
  // Reinstalling under another letter case replaces the old proxy instead of leaving two copies.
  // The launch options are not doubled.
  EXPECT_TRUE(fs::exists(game / "d3d9.dll"));  // the same proxy in the new letter case, once
  EXPECT_FALSE(fs::exists(game / "D3D9.DLL"));
  EXPECT_EQ(*steam::readLaunchOptionsFrom(env.localConfig), "WINEDLLOVERRIDES=\"d3d9=n,b\" %command% -novid");

  // A foreign proxy DLL of another size is never overwritten.
  writeText(game / "version.dll", "someone else's");
  // version.dll differs in size from the hook (14 bytes), so it is treated as someone else's. The
  // install is refused, and the message gives the size.
  auto clash = fonts::installFontMod(exe(), cfg, env);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().message,
            "目标目录已存在 version.dll（14 字节），疑似非 FontMod 产物，为避免覆盖请改用其他注入名");

  // Uninstall removes the proxy and the YAML and restores localconfig.vdf byte for byte. It keeps
  // backups and the foreign DLL. A second run finds nothing and errors without touching the
  // config.
  ASSERT_TRUE(fonts::uninstallFontMod(exe(), env));
  EXPECT_FALSE(fs::exists(game / "d3d9.dll"));
  EXPECT_EQ(slurp(game / "version.dll"), "someone else's");  // not ours: kept
  EXPECT_FALSE(fs::exists(game / "FontMod.yaml"));
  EXPECT_TRUE(fs::exists(game / "FontMod.yaml.backup.20261214_101501"));
  EXPECT_EQ(slurp(env.localConfig), vdf);
  auto again = fonts::uninstallFontMod(exe(), env);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "未发现 FontMod 相关文件（可能本工具未在此安装）");
  EXPECT_EQ(slurp(env.localConfig), vdf);
}

TEST_F(FontModInstall, UninstallKeepsLaunchOptionsTheUserChangedSince) {
  giveHook();
  ASSERT_TRUE(fonts::installFontMod(exe(), cfg, env));
  auto cur = steam::readLaunchOptionsFrom(env.localConfig);
  // The user adds "-high" after the install. Uninstall must take out only our assignment and keep
  // the rest.
  ASSERT_TRUE(steam::writeLaunchOptionsTo(env.localConfig, *cur + " -high"));
  steamRuns = true;
  EXPECT_EQ(fonts::uninstallFontMod(exe(), env).error().message, steam::kSteamRunning);
  EXPECT_TRUE(fs::exists(game / "version.dll"));  // nothing removed while Steam runs
  steamRuns = false;
  ASSERT_TRUE(fonts::uninstallFontMod(exe(), env));
  EXPECT_EQ(*steam::readLaunchOptionsFrom(env.localConfig), "%command% -novid -high");
}

bool haveFcMatch() { return fs::exists("/usr/bin/fc-match"); }

// Runs fc-match against the written file alone and returns the first family. A failed run returns
// its message in angle brackets, so comparisons show it instead of crashing.
std::string fcMatch(const fs::path& conf, const std::string& pattern) {
  fonts::ProcessRequest req;
  req.argv = {"/usr/bin/fc-match", "-f", "%{family[0]}", pattern};
  req.extraEnv = {"FONTCONFIG_FILE=" + conf.string()};
  auto r = fonts::runProcess(req);
  return r ? r->out : "<" + r.error().message + ">";
}

TEST_F(FontModInstall, NativeInstallSteersFontconfig) {
  if (!haveFcMatch()) GTEST_SKIP() << "fc-match is not installed";
  const std::string vdf = slurp(env.localConfig);
  // The style's weight of 700 corresponds to fontconfig's 200, which the weight check below relies
  // on.
  fonts::FontModConfig native_cfg{"", {{"Verdana", "DejaVu Serif"}, {"Tahoma", "DejaVu Sans Mono"}}, {0, 700, 0, false}, false};
  // Installing twice must give the same message and a single FONTCONFIG_FILE assignment.
  for (int round = 0; round < 2; ++round) {
    auto r = fonts::installFontMod(native(), native_cfg, env);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "已安装字体替换配置到 " + env.fontconfigFile.string() + "（启动项 FONTCONFIG_FILE 生效）");
  }
  EXPECT_EQ(*steam::readLaunchOptionsFrom(env.localConfig),
            "FONTCONFIG_FILE=" + env.fontconfigFile.string() + " %command% -novid");
  EXPECT_EQ(fcMatch(env.fontconfigFile, "Verdana"), "DejaVu Serif");
  EXPECT_EQ(fcMatch(env.fontconfigFile, "Bitstream Vera Sans"), "DejaVu Sans Mono");
  EXPECT_EQ(fcMatch(env.fontconfigFile, "WenQuanYi Zen Hei"), "DejaVu Serif");
  // The override is checked by comparing Verdana at weight 80 with DejaVu Serif at 200, which is
  // the style's 700 converted.
  EXPECT_EQ(fcMatch(env.fontconfigFile, "Verdana:weight=80"),
            fcMatch(env.fontconfigFile, "DejaVu Serif:weight=200"));  // the weight override
  EXPECT_NE(fcMatch(env.fontconfigFile, "Courier"), "DejaVu Serif");    // others untouched

  auto st = fonts::fontModStatus(native(), env);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Kind, "native");
  EXPECT_EQ(st->Mechanism, "fontconfig");
  EXPECT_TRUE(st->LaunchOptions);

  // Size and quality have no native equivalent. The install still succeeds but adds a note saying
  // they don't apply.
  native_cfg.Style = {16, 0, 3, false};
  auto noted = fonts::installFontMod(native(), native_cfg, env);
  ASSERT_TRUE(noted);
  EXPECT_NE(noted->find("字号与渲染质量设置不适用于原生版游戏"), std::string::npos);

  // Native uninstall deletes the fontconfig file and returns localconfig.vdf to its original
  // bytes.
  ASSERT_TRUE(fonts::uninstallFontMod(native(), env));
  EXPECT_FALSE(fs::exists(env.fontconfigFile));
  EXPECT_EQ(slurp(env.localConfig), vdf);
  EXPECT_EQ(fonts::uninstallFontMod(native(), env).error().message,
            "未发现 FontMod 相关文件（可能本工具未在此安装）");
}

// With merging on, every mapping points at the merged family, for both mechanisms. A
// scripted tool stands in for the merge: it copies a prepared font named like the merged
// family to the requested output.
TEST_F(FontModInstall, MergedFamilyReplacesEveryTarget) {
  // The merge's progress callback records each stage, so the run through the tool and the later
  // reuse of its file can both be checked.
  giveHook();
  fs::path fonts = home.root() / "sysfonts";
  writeText(fonts / "Target.ttf", testing_support::simpleFont("Quivlet Target"));
  writeText(fonts / "Wqy.ttf", testing_support::simpleFont("WenQuanYi Micro Hei"));
  const std::string merged = fonts::fontMergeFamilyName("Quivlet Target");
  fs::path prepared = home.root() / "prepared.ttf";
  writeText(prepared, testing_support::simpleFont(merged));
  fs::path tool = home.root() / "merge.sh";
  // The script reads "output" from the request file ($2) with python3 and copies the prepared font
  // there. It then reports the merged family as its result.
  writeText(tool, "#!/bin/sh\nout=$(python3 -c 'import json,sys;print(json.load(open(sys.argv[1]))[\"output\"])' \"$2\")\n"
                  "cp '" + prepared.string() + "' \"$out\"\necho '{\"success\": true, \"familyName\": \"" + merged + "\"}'\n");
  env.merge.toolCommand = {"/bin/sh", tool.string()};
  env.merge.folders = {fonts};
  env.merge.askFontconfig = false;
  std::vector<std::string> stages;
  env.merge.progress = [&](const std::string& stage, const std::string&) { stages.push_back(stage); };

  // The blank replacement is skipped when choosing the merge target, and the trimmed "Quivlet
  // Target" becomes the target. Both mappings end up pointing at the merged family.
  fonts::FontModConfig c{"version.dll", {{"Tahoma", " "}, {"Verdana", " Quivlet Target "}}, {}, true};
  auto r = fonts::installFontMod(exe(), c, env);
  ASSERT_TRUE(r) << r.error().message;
  std::string yaml = slurp(game / "FontMod.yaml");
  EXPECT_NE(yaml.find("  Tahoma:\n    replace: " + merged + "\n"), std::string::npos);
  EXPECT_NE(yaml.find("  Verdana:\n    replace: " + merged + "\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(fonts::fontMergeOutputPath(game, merged)));
  EXPECT_EQ(stages, (std::vector<std::string>{"locate", "locate", "merge", "validate", "done"}));

  // The native mechanism reuses the merged file and lists its folder for fontconfig.
  stages.clear();
  // The native install finds the merged file already present ("cache"). The fontconfig file lists
  // <game>/fonts as a font folder and names the merged family.
  ASSERT_TRUE(fonts::installFontMod(native(), c, env));
  EXPECT_EQ(stages, (std::vector<std::string>{"locate", "locate", "cache"}));
  std::string conf = slurp(env.fontconfigFile);
  EXPECT_NE(conf.find("<dir>" + (game / "fonts").string() + "</dir>"), std::string::npos);
  EXPECT_NE(conf.find("<string>" + merged + "</string>"), std::string::npos);

  // Without merging, the merged fonts are cleaned away.
  c.MergeFont = false;
  c.Mappings = {{"Verdana", "DejaVu Sans"}};
  ASSERT_TRUE(fonts::installFontMod(exe(), c, env));
  EXPECT_FALSE(fs::exists(fonts::fontMergeOutputPath(game, merged)));
}

TEST_F(FontModInstall, FamilyNamesAreEscapedInTheFontconfigFile) {
  // &, <, >, " and ' in family names are written as XML entities, so no raw "<Evil>" reaches the
  // file.
  std::string conf = fonts::renderFontconfigFile({{"A&B", "<Evil>\"'"}}, {}, "/g/fonts");
  EXPECT_NE(conf.find("<string>A&amp;B</string>"), std::string::npos);
  EXPECT_NE(conf.find("<string>&lt;Evil&gt;&quot;&apos;</string>"), std::string::npos);
  EXPECT_EQ(conf.find("<Evil>"), std::string::npos);
}

TEST_F(FontModInstall, StoringTheHookDll) {
  fs::path picked = home.root() / "Downloads/version.dll";
  writeText(picked, peFile(0x014C, 0x2102, 500));
  // The chosen DLL is copied to env.hookDll, and its size is returned. A later pick that fails the
  // DLL check is refused and leaves the stored copy unchanged.
  auto size = fonts::storeFontModDll(picked, env);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, static_cast<int64_t>(fs::file_size(picked)));
  EXPECT_EQ(slurp(env.hookDll), slurp(picked));
  writeText(picked, "text");
  EXPECT_FALSE(fonts::storeFontModDll(picked, env));
  EXPECT_EQ(fs::file_size(env.hookDll), static_cast<uintmax_t>(*size));  // the stored one stays
}

}  // namespace
}  // namespace quivlet
