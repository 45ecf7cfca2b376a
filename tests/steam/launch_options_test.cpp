// Editing the game's launch options in localconfig.vdf: the value is replaced or inserted
// byte-exactly, the backup and temporary files, and every refusal leaving the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "steam/launch_options.h"
#include "steam/steam_tree.h"
#include "util/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;
using testing_support::writeText;

// A localconfig.vdf as Steam writes it; `game` is the body of the "550" block.
std::string localConfig(const std::string& game, const std::string& eol = "\n") {
  // The 440 block holds another LaunchOptions value that must stay untouched. PersonaName carries
  // escaped quotes, so finding values by scanning for quote characters alone would misread the
  // file.
  std::string t =
      "\"UserLocalConfigStore\"\n{\n\t\"friends\"\n\t{\n\t\t\"PersonaName\"\t\t\"a \\\"quoted\\\" name\"\n\t}\n"
      "\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n"
      "\t\t\t\t\t\"440\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-novid\"\n\t\t\t\t\t}\n"
      "\t\t\t\t\t\"550\"\n\t\t\t\t\t{\n" + game + "\t\t\t\t\t}\n"
      "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
  // For any other line ending, each LF is replaced, so CRLF files are built from the same text.
  if (eol == "\n") return t;
  std::string out;
  for (char c : t) {
    if (c == '\n') out += eol;
    else out.push_back(c);
  }
  return out;
}

// Used as the 550 block's body when no LaunchOptions key exists yet, so writing must insert rather
// than replace.
const std::string kLastPlayed = "\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n";

class LaunchOptionsFile : public ::testing::Test {
 protected:
  fs::path file() const { return home_.root() / "userdata/123/config/localconfig.vdf"; }
  // The backup and temporary files sit beside the config, named by appending .ovnq.bak and
  // .ovnq.tmp.
  fs::path bak() const { return file().string() + ".ovnq.bak"; }
  fs::path tmp() const { return file().string() + ".ovnq.tmp"; }
  // An unreadable file yields a marker string, so a comparison fails visibly instead of matching
  // an empty expectation.
  std::string contents(const fs::path& p) const { return util::read_file(p).value_or("<unreadable>"); }
  ScratchHome home_;
};

// The new value is escaped as it is stored: a quote becomes \", a backslash \\, a tab \t and a
// newline \n. Reading undoes this, so the round trip gives the options back unchanged. For
// example, "\n is literal" with a real backslash is stored with a doubled backslash.
TEST_F(LaunchOptionsFile, ReplacesOnlyTheValueBytes) {
  const std::string before = localConfig(kLastPlayed + "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-console\"\n");
  struct Case {
    std::string options;
    std::string stored;  // bytes between the quotes afterwards
  } cases[] = {
      {"-novid -w 1920", "-novid -w 1920"},
      {"+map \"c1m1_hotel\"", "+map \\\"c1m1_hotel\\\""},
      {"C:\\cfg\\x", "C:\\\\cfg\\\\x"},
      {"tab\there\nnewline", "tab\\there\\nnewline"},
      {"\\n is literal", "\\\\n is literal"},
      {"", ""},
      {"中文 参数", "中文 参数"},
  };
  // Only the bytes of -console may change, so the file afterwards must equal prefix + escaped
  // value + suffix.
  const size_t valueAt = before.find("-console");
  const std::string prefix = before.substr(0, valueAt);
  const std::string suffix = before.substr(valueAt + std::string("-console").size());
  for (const Case& c : cases) {
    writeText(file(), before);
    ASSERT_TRUE(steam::writeLaunchOptionsTo(file(), c.options)) << c.options;
    // Byte-exact everywhere outside the value.
    EXPECT_EQ(contents(file()), prefix + c.stored + suffix) << c.options;
    // The backup holds the file as it was before this write, and the temporary file no longer
    // exists once the write succeeds.
    EXPECT_EQ(contents(bak()), before);
    EXPECT_FALSE(fs::exists(tmp()));
    auto back = steam::readLaunchOptionsFrom(file());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.options);
  }
}

// A missing key is inserted right after the block's opening brace, as the file's line ending, then
// the brace line's own indentation plus one tab, then the entry. With the brace line at five tabs,
// the entry starts at six. With no indentation, as on the first line, it starts with one tab and
// no line break follows it.
TEST_F(LaunchOptionsFile, InsertsAsTheFirstEntryWithTheFilesLineEnding) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"LF", localConfig(kLastPlayed),
       localConfig("\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-x \\\"y\\\"\"\n" + kLastPlayed)},
      {"CRLF", localConfig(kLastPlayed, "\r\n"),
       localConfig("\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-x \\\"y\\\"\"\n" + kLastPlayed, "\r\n")},
      {"empty block", localConfig(""), localConfig("\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-x \\\"y\\\"\"\n")},
      // Indentation is copied from the brace's line, spaces and tabs as they are.
      {"mixed indentation, brace on the key's line",
       "\"UserLocalConfigStore\" {\n  \"Software\" { \"Valve\" { \"Steam\" { \"apps\" {\n \t \"550\" {\n"
       " \t   \"LastPlayed\" \"1\"\n }}}}}}\n",
       "\"UserLocalConfigStore\" {\n  \"Software\" { \"Valve\" { \"Steam\" { \"apps\" {\n \t \"550\" {\n"
       " \t \t\"LaunchOptions\"\t\t\"-x \\\"y\\\"\"\n \t   \"LastPlayed\" \"1\"\n }}}}}}\n"},
      // A differently nested store is still found through Valve/Steam/apps.
      {"nested differently",
       "\"UserLocalConfigStore\"\n{\n\t\"Valve\"\n\t{\n\t\t\"Steam\"\n\t\t{\n\t\t\t\"apps\"\n\t\t\t{\n\t\t\t\t\"550\"\n\t\t\t\t{\n"
       "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n",
       "\"UserLocalConfigStore\"\n{\n\t\"Valve\"\n\t{\n\t\t\"Steam\"\n\t\t{\n\t\t\t\"apps\"\n\t\t\t{\n\t\t\t\t\"550\"\n\t\t\t\t{\n"
       "\t\t\t\t\t\"LaunchOptions\"\t\t\"-x \\\"y\\\"\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n"},
      {"brace on the first line", "\"Valve\"{\"Steam\"{\"apps\"{\"550\"{}}}}",
       "\"Valve\"{\"Steam\"{\"apps\"{\"550\"{\n\t\"LaunchOptions\"\t\t\"-x \\\"y\\\"\"}}}}"},
  };
  for (const Case& c : cases) {
    writeText(file(), c.before);
    auto r = steam::writeLaunchOptionsTo(file(), "-x \"y\"");
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(contents(file()), c.after) << c.name;
    EXPECT_EQ(contents(bak()), c.before) << c.name;
    EXPECT_EQ(*steam::readLaunchOptionsFrom(file()), "-x \"y\"") << c.name;
    // Saving again replaces the inserted value instead of inserting a second one.
    ASSERT_TRUE(steam::writeLaunchOptionsTo(file(), "-x \"y\""));
    EXPECT_EQ(contents(file()), c.after) << c.name;
  }
}

// A 550 block under Cloud/Valve/Steam/apps comes first in the file, yet only the one under
// Software/Valve/Steam/apps is read and written.
TEST_F(LaunchOptionsFile, TheExactChainWinsOverAnEarlierDeeperOne) {
  const std::string before =
      "\"UserLocalConfigStore\" { \"Cloud\" { \"Valve\" { \"Steam\" { \"apps\" { \"550\" { \"LaunchOptions\" \"cloud\" } } } } }\n"
      "\"Software\" { \"Valve\" { \"Steam\" { \"apps\" { \"550\" { \"LaunchOptions\" \"mine\" } } } } } }\n";
  writeText(file(), before);
  EXPECT_EQ(*steam::readLaunchOptionsFrom(file()), "mine");
  ASSERT_TRUE(steam::writeLaunchOptionsTo(file(), "new"));
  std::string expected = before;
  // Adding 1 skips the opening quote, and 4 is the length of mine.
  expected.replace(expected.find("\"mine\"") + 1, 4, "new");
  EXPECT_EQ(contents(file()), expected);
}

// Every refusal happens before anything is written: neither the backup nor the temporary file may
// exist, and the file keeps its bytes. An empty file parses to nothing and so reports the node as
// not found, not as malformed.
TEST_F(LaunchOptionsFile, RefusalsLeaveTheFileByteIdentical) {
  const std::string notUnderstood = "Steam 配置文件格式异常，无法完整读取，为避免破坏配置已放弃写入";
  const std::string structure = "Steam 配置里的 appid 550 节点结构异常，已放弃写入";
  const std::string notFound =
      "未在 Steam 配置里找到求生之路 2（appid 550）的节点，为避免破坏配置已放弃写入";
  const std::string full = localConfig(kLastPlayed);
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    std::string readBack;  // what reading still gives
  } cases[] = {
      {"550 is a value", "\"UserLocalConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { \"apps\" { \"550\" \"x\" } } } } }",
       structure, ""},
      {"LaunchOptions is a block", localConfig("\t\t\t\t\t\t\"LaunchOptions\" { \"a\" \"b\" }\n"), structure, ""},
      {"no 550", localConfig("").replace(localConfig("").find("\"550\""), 5, "\"551\""), notFound, ""},
      {"truncated", full.substr(0, full.find("LastPlayed") + 20), notUnderstood, ""},
      {"truncated inside the value",
       localConfig("\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-old\"\n").substr(0, full.find("\"550\"") + 40),
       notUnderstood, ""},
      {"unquoted token", localConfig(kLastPlayed + "\t\t\t\t\t\tLaunchOptions \"-old\"\n"), notUnderstood, ""},
      {"unquoted token after the value",
       localConfig("\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-old\"\n\t\t\t\t\t\tbroken\n"), notUnderstood, "-old"},
      {"not VDF at all", "{\"json\": true}", notUnderstood, ""},
      {"empty file", "", notFound, ""},
  };
  for (const Case& c : cases) {
    writeText(file(), c.text);
    auto r = steam::writeLaunchOptionsTo(file(), "-new");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_EQ(contents(file()), c.text) << c.name;
    EXPECT_FALSE(fs::exists(bak())) << c.name;
    EXPECT_FALSE(fs::exists(tmp())) << c.name;
    // Reading is more lenient than writing: it returns the value found before a parse error, such
    // as -old when the bad token comes after it, and "" when no value was reached.
    EXPECT_EQ(*steam::readLaunchOptionsFrom(file()), c.readBack) << c.name;
  }
  auto missing = steam::writeLaunchOptionsTo(home_.root() / "none.vdf", "-x");
  ASSERT_FALSE(missing);
  // Only the prefix is checked because the system error text follows it.
  EXPECT_TRUE(missing.error().message.starts_with("读取 Steam 配置失败：")) << missing.error().message;
  EXPECT_TRUE(steam::readLaunchOptionsFrom(home_.root() / "none.vdf").error().message.starts_with("读取 Steam 配置失败："));
}

TEST_F(LaunchOptionsFile, FailuresWritingTheBackupOrTemporaryFileKeepTheFile) {
  const std::string before = localConfig(kLastPlayed);
  writeText(file(), before);
  // A folder at the backup path makes the backup fail, and since the temporary file must not exist
  // afterwards, the backup is attempted before it.
  fs::create_directories(bak());  // the backup cannot be written
  auto r = steam::writeLaunchOptionsTo(file(), "-x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("备份 Steam 配置失败，已放弃写入：")) << r.error().message;
  EXPECT_EQ(contents(file()), before);
  EXPECT_FALSE(fs::exists(tmp()));
  fs::remove(bak());

  // Here the backup can be written but the temporary path is blocked; the backup still exists
  // afterwards, which shows it is written first.
  fs::create_directories(tmp());  // the temporary file cannot be written
  r = steam::writeLaunchOptionsTo(file(), "-x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("写入 Steam 配置失败：")) << r.error().message;
  EXPECT_EQ(contents(file()), before);
  EXPECT_EQ(contents(bak()), before);  // the backup comes first
}

TEST_F(LaunchOptionsFile, WrittenFilesAreWorldReadable) {
  writeText(file(), localConfig(kLastPlayed));
  // Setting umask 022 makes the expected 0644 independent of the caller's umask. Both the
  // rewritten file and its backup must end with that mode.
  mode_t old = ::umask(022);
  ASSERT_TRUE(steam::writeLaunchOptionsTo(file(), "-x"));
  ::umask(old);
  for (const fs::path& p : {file(), bak()}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << p;
  }
}

// spliceLaunchOptions works on text alone for any appid: here only the 440 value changes and the
// 550 block is left without options. An appid with no block yields no result.
TEST(LaunchOptionsSplice, IsPureAndKeepsOtherApps) {
  const std::string text = localConfig(kLastPlayed);
  auto out = steam::spliceLaunchOptions(text, "440", "-dx9");
  ASSERT_TRUE(out);
  std::string expected = text;
  expected.replace(expected.find("-novid"), 6, "-dx9");
  EXPECT_EQ(*out, expected);
  EXPECT_FALSE(steam::spliceLaunchOptions(text, "999", "x"));
}

}  // namespace
}  // namespace quivlet
