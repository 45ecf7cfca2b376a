// The command line and --help. The environment list in --help comes from the settings
// table; the scan below makes a variable read anywhere in src/ without an entry there fail.
#include "app/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "util/settings.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;

// Collects each variable name passed as a string literal to getenv, g_getenv, env or env_or in the
// .cpp and .h files anywhere under src. A name built at run time or passed through a variable is
// not matched, so the scan can miss reads but not invent them.
std::set<std::string> variables_read_in_sources() {
  // getenv("X"), g_getenv("X"), and the settings' own helpers env("X") / env_or("X", …).
  static const std::regex kRead(R"(\b(?:g_)?(?:getenv|env|env_or)\s*\(\s*"([A-Za-z_][A-Za-z0-9_]*)\")");
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(QUIVLET_SOURCE_DIR) / "src")) {
    auto ext = e.path().extension();
    // Directories, other file kinds and every other extension are skipped, so generated or data
    // files cannot add names.
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // Group 1 of the pattern is the quoted name alone, so only the identifier goes into the set,
    // and repeated reads across files collapse to one entry.
    for (std::sregex_iterator it(s.begin(), s.end(), kRead), end; it != end; ++it)
      names.insert((*it)[1].str());
  }
  return names;
}

// Checks one table three ways. It must have no duplicate entry or empty meaning, every variable
// the scan finds must be listed in it, and each listed name and meaning must appear in --help and
// in the manual page.
TEST(Help, ListsEveryEnvironmentVariableTheProgramReads) {
  std::set<std::string> listed;
  for (const util::EnvironmentSetting& s : util::environment_settings()) {
    EXPECT_TRUE(listed.insert(std::string(s.name)).second) << "listed twice: " << s.name;
    EXPECT_FALSE(s.meaning.empty()) << s.name;
  }
  std::set<std::string> read = variables_read_in_sources();
  // A floor of ten keeps a wrong source path from making the scan find nothing, which would let
  // the subset check below pass with nothing in it.
  ASSERT_GE(read.size(), 10u) << "the scan of src/ found too little; is QUIVLET_SOURCE_DIR right?";
  for (const std::string& name : read)
    EXPECT_TRUE(listed.contains(name)) << name << " is read in src/ but missing from environment_settings()";

  std::string help = app::help_text();
  for (const util::EnvironmentSetting& s : util::environment_settings()) {
    // The name is framed by two leading spaces and one trailing space. A variable whose name is a
    // prefix or suffix of another listed name therefore does not count as found by accident.
    std::string line = "  " + std::string(s.name) + " ";
    EXPECT_NE(help.find(line), std::string::npos) << s.name;
    EXPECT_NE(help.find(s.meaning), std::string::npos) << s.name;
  }
  for (const char* option : {"--headless", "--port N", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;

  // The manual page names every variable too (its own wording, in roff).
  std::ifstream man(fs::path(QUIVLET_SOURCE_DIR) / "packaging/linux/tovanel-quivlet.1");
  std::stringstream page;
  page << man.rdbuf();
  ASSERT_FALSE(page.str().empty());
  for (const util::EnvironmentSetting& s : util::environment_settings())
    EXPECT_NE(page.str().find(s.name), std::string::npos) << s.name << " is missing from tovanel-quivlet.1";
}

TEST(Help, FoldersFollowTheEnvironment) {
  // HOME is saved first and restored right after help_text, or unset if it was absent, so later
  // tests see the original environment. XDG_CONFIG_HOME is simply unset afterwards.
  const char* saved = std::getenv("HOME");
  std::string home_before = saved ? saved : "";
  ::setenv("HOME", "/scratch/home-of-test", 1);
  ::setenv("XDG_CONFIG_HOME", "/scratch/cfg", 1);
  // help_text reads the environment at the moment it is called, so it is called while the scratch
  // values are set and the variables are restored before any assertion can end the test.
  std::string help = app::help_text();
  if (saved) ::setenv("HOME", home_before.c_str(), 1); else ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // The config folder is built from XDG_CONFIG_HOME, while .quivlet and the group_servers.json
  // inside it are built from HOME.
  for (const char* where : {"/scratch/cfg/tovanel-quivlet", "/scratch/home-of-test/.quivlet",
                            "/scratch/home-of-test/.quivlet/group_servers.json"})
    EXPECT_NE(help.find(where), std::string::npos) << where << "\n" << help;
}

// A URL counts as a placeholder only when its host ends in the label invalid. Case, a trailing
// dot, a user part and a port are ignored. A host that merely starts with invalid, or a path
// ending in .invalid, does not count.
TEST(Help, SaysWhenTheServiceIsAPlaceholder) {
  struct Case {
    const char* url;
    bool placeholder;
  } cases[] = {
      {"https://service.tovanel.invalid", true},
      {"https://SERVICE.TOVANEL.INVALID./wp-json", true},
      {"http://user@x.invalid:8080/", true},
      {"https://invalid", true},
      {"http://127.0.0.1:8088", false},
      {"https://invalid.example.org", false},
      {"https://example.org/x.invalid", false},
  };
  for (const Case& c : cases) EXPECT_EQ(util::is_placeholder_url(c.url), c.placeholder) << c.url;

  ::setenv("QUIVLET_SERVICE_URL", "http://127.0.0.1:8088/", 1);
  // help_text is called once for each setting of QUIVLET_SERVICE_URL, so the two results differ
  // only in the service line.
  std::string configured = app::help_text();
  ::setenv("QUIVLET_SERVICE_URL", "https://service.tovanel.invalid", 1);
  std::string placeholder = app::help_text();
  ::unsetenv("QUIVLET_SERVICE_URL");
  // The configured URL is shown with its trailing slash removed, padded to the same column as the
  // other folder lines. The placeholder URL is shown as given, with a parenthesised note after it.
  EXPECT_NE(configured.find("  service              http://127.0.0.1:8088\n"), std::string::npos) << configured;
  EXPECT_NE(placeholder.find("  service              https://service.tovanel.invalid (a placeholder"),
            std::string::npos)
      << placeholder;
}

// --help and -h win over --version whichever comes first, and a bare positional argument still
// gives Run. A missing --port value, a value outside 1 to 65535, or one with trailing characters
// all fail with the same message.
TEST(CommandLine, Table) {
  using A = app::CommandLine::Action;
  struct Case {
    std::vector<std::string_view> args;
    A action;
    bool headless;
    int port;
    const char* error;
  } cases[] = {
      {{}, A::Run, false, 0, ""},
      {{"--headless", "--port", "8123"}, A::Run, true, 8123, ""},
      {{"--help"}, A::Help, false, 0, ""},
      {{"-h", "--version"}, A::Help, false, 0, ""},
      {{"--version"}, A::Version, false, 0, ""},
      {{"--version", "--help"}, A::Help, false, 0, ""},
      {{"some-file.vpk"}, A::Run, false, 0, ""},
      {{"--port"}, A::Fail, false, 0, "--port wants a number from 1 to 65535"},
      {{"--port", "0"}, A::Fail, false, 0, "--port wants a number from 1 to 65535"},
      {{"--port", "65536"}, A::Fail, false, 0, "--port wants a number from 1 to 65535"},
      {{"--port", "80x"}, A::Fail, false, 0, "--port wants a number from 1 to 65535"},
      {{"--bogus"}, A::Fail, false, 0, "unknown option --bogus (see tovanel-quivlet --help)"},
  };
  for (const Case& c : cases) {
    app::CommandLine r = app::parse_command_line(c.args);
    // The first argument labels a failing case in the output, and "(none)" stands for the empty
    // argument list.
    std::string label = c.args.empty() ? "(none)" : std::string(c.args.front());
    EXPECT_EQ(r.action, c.action) << label;
    EXPECT_EQ(r.error, c.error) << label;
    // headless and port are compared only in Run cases. For Help, Version and Fail the table holds
    // defaults that the test does not hold the parser to.
    if (c.action == A::Run) {
      EXPECT_EQ(r.headless, c.headless) << label;
      EXPECT_EQ(r.port, c.port) << label;
    }
  }
  EXPECT_EQ(app::version_text(), "Tovanel Quivlet 2.0.3\n");
}

}  // namespace
}  // namespace quivlet
