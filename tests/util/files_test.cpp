#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "util/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

using testing_support::ScratchHome;

TEST(WriteFileAtomic, ReplacesWholeFileWithMode0644AndLeavesNoTemporary) {
  ScratchHome home;
  fs::path p = home.root() / "a/b/history.json";
  ASSERT_TRUE(write_file_atomic(p, "first"));
  ASSERT_TRUE(write_file_atomic(p, std::string("se\0cond", 7)));
  EXPECT_EQ(*read_file(p), std::string("se\0cond", 7));
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  struct stat st{};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(p.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(WriteFileAtomic, FailureKeepsTheOldContent) {
  ScratchHome home;
  fs::path p = home.root() / "keep.txt";
  ASSERT_TRUE(write_file_atomic(p, "old"));
  // The temporary name is taken by a folder: the write must fail and keep "old".
  fs::create_directories(p.string() + ".tmp");
  auto r = write_file_atomic(p, "new");
  EXPECT_FALSE(r);
  EXPECT_EQ(*read_file(p), "old");
  // A parent that is a file cannot hold anything.
  auto r2 = write_file_atomic(p / "child", "x");
  EXPECT_FALSE(r2);
  EXPECT_FALSE(read_file(home.root() / "missing"));
  auto folder = read_file(home.root());  // a folder is not an empty file
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, home.root().string() + ": Is a directory");
}

}  // namespace
}  // namespace quivlet
