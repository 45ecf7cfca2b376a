// The font methods through the method table, in a scratch home: the installed font list,
// the font picker, and installing a font into the scratch home's font folder with
// fontconfig's own tools checking the result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/app_fonts.h"
#include "desktop/file_manager.h"
#include "util/files.h"
#include "fonts/scripted_shell.h"
#include "fonts/sfnt_builder.h"
#include "gamefiles/fonts/process.h"
#include "steam/launcher.h"
#include "steam/steam_tree.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::ScratchHome;
using testing_support::simpleFont;
using testing_support::writeText;

class FontMethods : public ::testing::Test {
 protected:
  // The scripted shell answers every dialog with shell.answer and records its title and filters.
  FontMethods() { app.setApplication(&shell); }
  // Methods are looked up by the id derived from their name; args default to an empty JSON array.
  Result<json> call(const char* method, json args = json::array()) {
    return app.methods.call(bridge::method_id(method), args);
  }
  ScratchHome home;
  testing_support::ScriptedShell shell;
  app::App app;
};

TEST_F(FontMethods, ListAndSelect) {
  writeText(home.root() / ".fonts/Mine.ttf", simpleFont("Quivlet Test Sans", "测试黑体"));
  auto list = call("ListInstalledFonts");
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_TRUE(list->is_array());
  bool found = false;
  for (const json& f : *list) {
    if (f["name"] == "Quivlet Test Sans") {
      found = true;
      // The localized field carries the font's second family name.
      EXPECT_EQ(f["localized"], "测试黑体");
    }
  }
  EXPECT_TRUE(found);

  shell.answer = "/picked/Font.otf";
  auto picked = call("SelectFontFile");
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, "/picked/Font.otf");
  EXPECT_EQ(shell.title, "选择字体文件");
  ASSERT_EQ(shell.filters.size(), 1u);
  EXPECT_EQ(shell.filters[0].name, "字体文件");
  EXPECT_EQ(shell.filters[0].patterns, "*.ttf;*.ttc;*.otf");
  // An empty answer, as from a dismissed dialog, returns an empty string rather than an error.
  shell.answer = "";
  EXPECT_EQ(*call("SelectFontFile"), "");
}

TEST_F(FontMethods, InstallErrorsWriteNothing) {
  writeText(home.root() / "junk.ttf", "GIF89a not a font");
  struct Case {
    std::string path;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"", "未选择字体文件"},
      {(home.root() / "absent.ttf").string(), "字体文件不存在: "},
      {home.root().string(), "字体文件不存在: "},
      {(home.root() / "junk.ttf").string(), "不是可识别的字体文件: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = call("InstallFontFile", json::array({c.path}));
    ASSERT_FALSE(r);
    // rfind with position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(r.error().message.rfind(c.prefix, 0), 0u) << r.error().message;
  }
  // No failure creates the user font folder.
  EXPECT_FALSE(fs::exists(home.root() / ".local/share/fonts"));
}

// Installs a real font under a new name into the scratch home and asks fontconfig for it.
TEST_F(FontMethods, InstallCopiesIntoUserFontsAndRefreshesFontconfig) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!fs::exists(dejavu) || steam::findInPath("fc-list", std::getenv("PATH")).empty()) GTEST_SKIP() << "needs fonts-dejavu-core and fontconfig";
  // fontconfig limited to the scratch home: its font folder and its cache folder.
  writeText(home.root() / "fonts.conf",
            "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir prefix=\"xdg\">fonts</dir>\n"
            "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n</fontconfig>\n");
  // Setting the variable in this process makes fontconfig and the fc-cache and fc-list children
  // that inherit the environment read the scratch config.
  setenv("FONTCONFIG_FILE", (home.root() / "fonts.conf").c_str(), 1);
  // The destructor removes the variable on every way out, including a failed ASSERT.
  struct Unset {
    ~Unset() { unsetenv("FONTCONFIG_FILE"); }
  } unset;
  fs::path src = home.root() / "downloads/MyMono.ttf";
  fs::create_directories(src.parent_path());
  // The copy has a new file name but keeps its DejaVu Sans Mono family, which the fc-list query
  // relies on.
  fs::copy_file(dejavu, src);
  auto r = call("InstallFontFile", json::array({src.string()}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "已安装字体 MyMono，刷新字体列表后可在下拉框选择");
  fs::path installed = home.root() / ".local/share/fonts/MyMono.ttf";
  ASSERT_TRUE(fs::exists(installed));
  EXPECT_EQ(fs::file_size(installed), fs::file_size(dejavu));
  // rw-r--r--: owner read and write, group and others read.
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // fc-cache wrote its cache into the scratch home, and fontconfig lists the copy.
  EXPECT_TRUE(fs::exists(home.root() / ".cache/fontconfig"));
  fonts::ProcessRequest list;
  // The format prints one matching file path per line.
  list.argv = {"fc-list", "--format=%{file}\n", ":family=DejaVu Sans Mono"};
  auto out = fonts::runProcess(list);
  ASSERT_TRUE(out);
  EXPECT_NE(out->out.find(installed.string()), std::string::npos) << out->out;
  // Installing the same file again from its place is accepted and changes nothing.
  auto again = call("InstallFontFile", json::array({installed.string()}));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(fs::file_size(installed), fs::file_size(dejavu));
}

// The substitution methods through the method table: the JSON records as the interface
// sends them, the stored DLL picked through the dialog, and the game folder opened.
TEST_F(FontMethods, FontModThroughTheMethodTable) {
  auto names = call("GetFontModDLLNames");
  ASSERT_TRUE(names);
  // Nine names, from version.dll first to d3d8.dll last.
  EXPECT_EQ(names->size(), 9u);
  EXPECT_EQ((*names)[0], "version.dll");
  EXPECT_EQ((*names)[8], "d3d8.dll");

  fs::path game = home.root() / "Game";
  writeText(game / "left4dead2.exe", "");
  fs::path cfg = home.root() / "localconfig.vdf";
  // A minimal localconfig with an empty block for app 550.
  writeText(cfg, "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n"
                 "\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n\t\t\t\t\t\"550\"\n\t\t\t\t\t{\n\t\t\t\t\t}\n"
                 "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
  auto saved = app::fontModEnvFor;
  // Wraps the real environment builder, pointing it at the scratch localconfig and reporting Steam
  // as not running.
  app::fontModEnvFor = [&](app::App& a) {
    fonts::FontModEnv env = saved(a);
    env.localConfig = cfg;
    env.steamRunning = [] { return false; };
    return env;
  };
  // Restore puts the original builder back when the test ends, even after a failed assertion.
  struct Restore {
    std::function<fonts::FontModEnv(app::App&)>& f;
    std::function<fonts::FontModEnv(app::App&)> old;
    ~Restore() { f = old; }
  } restore{app::fontModEnvFor, saved};

  const std::string exe = (game / "left4dead2.exe").string();
  json config = {{"dllName", "winmm.dll"},
                 {"mappings", {{{"from", "Tahoma"}, {"to", "DejaVu Sans"}}}},
                 {"style", {{"size", 0}, {"weight", 600}, {"quality", 0}, {"italic", false}}},
                 {"mergeFont", false}};
  auto missing = call("InstallFontMod", json::array({exe, config}));
  ASSERT_FALSE(missing);
  // Before any hook DLL is stored, install fails with kNoHookDll.
  EXPECT_EQ(missing.error().message, fonts::kNoHookDll);

  // 32-bit DLL header: MZ, e_lfanew 0x40, PE, i386, DLL.
  std::string dll(0x40 + 24, '\0');
  dll[0] = 'M', dll[1] = 'Z', dll[0x3C] = 0x40;
  dll.replace(0x40, 4, std::string("PE\0\0", 4));
  dll[0x44] = 0x4C, dll[0x45] = 0x01, dll[0x40 + 23] = 0x20;
  writeText(home.root() / "FontMod.dll", dll);
  shell.answer = (home.root() / "FontMod.dll").string();
  // The method returns the stored DLL's size, 0x40 + 24 = 88 bytes; an empty answer gives 0.
  EXPECT_EQ(*call("SelectFontModDLL"), static_cast<int64_t>(dll.size()));
  EXPECT_EQ(shell.title, "选择 FontMod DLL（32 位）");
  shell.answer = "";
  EXPECT_EQ(*call("SelectFontModDLL"), 0);

  auto done = call("InstallFontMod", json::array({exe, config}));
  ASSERT_TRUE(done) << done.error().message;
  // The YAML written beside the game carries the chosen weight.
  EXPECT_NE(util::read_file(game / "FontMod.yaml")->find("  weight: 600\n"), std::string::npos);
  auto st = call("GetFontModStatus", json::array({exe}));
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["installed"], true);
  EXPECT_EQ((*st)["dllName"], "winmm.dll");
  EXPECT_EQ((*st)["hasYaml"], true);
  EXPECT_EQ((*st)["mechanism"], "fontmod");
  EXPECT_EQ((*st)["hookDllSize"], dll.size());

  // The recording opener captures each path instead of opening a window.
  auto opener = std::make_shared<desktop::RecordingFileManagerOpener>();
  app.fileManager = opener;
  ASSERT_TRUE(call("OpenGameExeDir", json::array({exe})));
  ASSERT_EQ(opener->calls().size(), 1u);
  // The folder opened is the one that contains the game executable.
  EXPECT_EQ(opener->calls()[0].path, game.string());
  EXPECT_EQ(call("OpenGameExeDir", json::array({(home.root() / "nope/left4dead2.exe").string()})).error().message,
            "游戏目录不存在: " + (home.root() / "nope").string());
  ASSERT_TRUE(call("UninstallFontMod", json::array({exe})));
  // Uninstalling removes the DLL under the name given in the config.
  EXPECT_FALSE(fs::exists(game / "winmm.dll"));
}

}  // namespace
}  // namespace quivlet
