// autoexec.cfg: reading, saving, and a backup of every earlier version.
#include "gamefiles/cfg/cfgfile.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using testing_support::slurp;
using testing_support::spit;

std::vector<std::string> backupsIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("autoexec.cfg.backup."))
      out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class CfgFile : public ::testing::Test {
 protected:
  CfgFile() {
    char tmpl[] = "/tmp/quivlet-cfg-XXXXXX";
    root = mkdtemp(tmpl);
    content = root / "game" / "left4dead2";
    fs::create_directories(content);
    cfg = content / "cfg";
  }
  ~CfgFile() override { fs::remove_all(root); }
  fs::path root, content, cfg;
};

TEST_F(CfgFile, ReadingGivesBytesUnchangedOrEmpty) {
  EXPECT_EQ(*cfgfile::ReadLocalCfg(""), "");
  EXPECT_EQ(*cfgfile::ReadLocalCfg(content.string()), "") << "absent file";
  std::string gbk = "bind \"F1\" \"say \xc4\xe3\xba\xc3\"\r\n";  // not UTF-8: left as is
  spit(cfg / "autoexec.cfg", gbk);
  EXPECT_EQ(*cfgfile::ReadLocalCfg(content.string()), gbk);
  fs::remove(cfg / "autoexec.cfg");
  fs::create_directories(cfg / "autoexec.cfg");  // a folder in its place is an error
  EXPECT_FALSE(cfgfile::ReadLocalCfg(content.string()));
}

TEST_F(CfgFile, EverySaveOverNonEmptyContentKeepsThePreviousVersion) {
  auto t0 = system_clock::time_point(seconds(1765700000)) + nanoseconds(5);
  // first save: no cfg folder yet, no backup
  auto r = cfgfile::SaveCfgFile("one\n", content.string(), t0);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "保存成功");
  EXPECT_EQ(slurp(cfg / "autoexec.cfg"), "one\n");
  EXPECT_TRUE(backupsIn(cfg).empty());
  struct stat st {};
  ASSERT_EQ(::stat((cfg / "autoexec.cfg").c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0644u & ~[] {
        mode_t m = umask(0);
        umask(m);
        return m;
      }());

  // two saves at the same instant still keep both earlier versions
  EXPECT_EQ(*cfgfile::SaveCfgFile("two\n", content.string(), t0 + seconds(1)),
            "保存成功，已同步备份原文件为 autoexec.cfg.backup");
  EXPECT_EQ(*cfgfile::SaveCfgFile("three\n", content.string(), t0 + seconds(1)),
            "保存成功，已同步备份原文件为 autoexec.cfg.backup");
  EXPECT_EQ(*cfgfile::SaveCfgFile("four\n", content.string(), t0 + seconds(2)),
            "保存成功，已同步备份原文件为 autoexec.cfg.backup");
  EXPECT_EQ(slurp(cfg / "autoexec.cfg"), "four\n");
  auto backups = backupsIn(cfg);
  ASSERT_EQ(backups, (std::vector<std::string>{"autoexec.cfg.backup.1765700001000000005",
                                               "autoexec.cfg.backup.1765700001000000006",
                                               "autoexec.cfg.backup.1765700002000000005"}));
  EXPECT_EQ(slurp(cfg / backups[0]), "one\n");
  EXPECT_EQ(slurp(cfg / backups[1]), "two\n");
  EXPECT_EQ(slurp(cfg / backups[2]), "three\n");

  // an empty file is replaced without a backup; the real clock gives distinct names
  spit(cfg / "autoexec.cfg", "");
  EXPECT_EQ(*cfgfile::SaveCfgFile("five\n", content.string()), "保存成功");
  EXPECT_EQ(backupsIn(cfg).size(), 3u);
  ASSERT_TRUE(cfgfile::SaveCfgFile("six\n", content.string()));
  ASSERT_TRUE(cfgfile::SaveCfgFile("seven\n", content.string()));
  EXPECT_EQ(backupsIn(cfg).size(), 5u);
  EXPECT_FALSE(fs::exists(cfg / "autoexec.cfg.tmp"));
}

TEST_F(CfgFile, FailuresChangeNothing) {
  EXPECT_EQ(cfgfile::SaveCfgFile("x", "").error().message, "未配置游戏路径，无法保存");

  spit(root / "plain", "a file where a folder should be");
  auto r = cfgfile::SaveCfgFile("x", (root / "plain").string());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("创建 cfg 目录失败: ")) << r.error().message;

  // A content folder whose path leaves room for autoexec.cfg but not for a backup name
  // (paths are limited to 4095 bytes): the backup fails, so the file must stay as it was.
  fs::path deep = root;
  while (deep.string().size() < 4000) deep /= std::string(200, 'd');
  deep /= std::string(4060 - deep.string().size() - 1, 'e');
  ASSERT_EQ(deep.string().size(), 4060u);
  ASSERT_TRUE(cfgfile::SaveCfgFile("precious\n", deep.string())) << "no backup needed yet";
  auto r2 = cfgfile::SaveCfgFile("new\n", deep.string());
  ASSERT_FALSE(r2);
  EXPECT_TRUE(r2.error().message.starts_with("备份原文件失败: ")) << r2.error().message;
  EXPECT_EQ(slurp(deep / "cfg" / "autoexec.cfg"), "precious\n") << "no backup, no overwrite";
}

}  // namespace
}  // namespace quivlet
