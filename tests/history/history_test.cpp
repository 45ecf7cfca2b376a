/*
 * Tests the address history store in a directory under the system temp folder, named after the
 * process id and wiped before and after each test. The store is opened on history.json inside a
 * subfolder that does not exist at first, with a clock returning now_, so a test moves time by
 * assigning now_ before Add. Reopening checks what was persisted, and file() checks the exact text
 * written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "history/store.h"
#include "util/files.h"

namespace quivlet::history {
namespace {

namespace fs = std::filesystem;

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quivlet-history-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    path_ = dir_ / ".quivlet" / "history.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::unique_ptr<Store> open() {
    // The lambda reads now_ through this at each call, not once at open.
    return NewStore(path_, [this] { return now_; });
  }
  std::string file() { return util::read_file(path_).value_or("<missing>"); }

  fs::path dir_, path_;
  int64_t now_ = 1000;
};

// Re-adding an address replaces its entry with the new time, and addresses differing only in case
// are kept apart. Entries of the same second come out last-added first.
TEST_F(History, AddMovesToFrontAndKeepsOneEntryPerAddress) {
  auto s = open();
  EXPECT_TRUE(s->List().empty());
  s->Add("1.2.3.4:27015");
  now_ = 1001;
  s->Add("5.6.7.8");
  s->Add("5.6.7.8:27015");  // same second, different text: both kept
  s->Add("A.example:27015");
  s->Add("a.example:27015");
  now_ = 1005;
  s->Add("1.2.3.4:27015");
  auto list = s->List();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (Entry{"1.2.3.4:27015", 1005}));
  EXPECT_EQ(list[1].Address, "a.example:27015");
  EXPECT_EQ(list[4].Address, "5.6.7.8");

  auto reopened = open();
  EXPECT_EQ(reopened->List(), list);
  // The file is a JSON array indented by two spaces, address before timestamp, with no trailing
  // newline.
  EXPECT_TRUE(file().starts_with(
      "[\n  {\n    \"address\": \"1.2.3.4:27015\",\n    \"timestamp\": 1005\n  },"));
  EXPECT_FALSE(file().ends_with("\n"));
}

TEST_F(History, ListSortsByTimeNewestFirst) {
  fs::create_directories(path_.parent_path());
  std::ofstream(path_) << R"([{"address":"old","timestamp":5},{"address":"new","timestamp":9},
                              {"address":"mid","timestamp":7}])";
  auto list = open()->List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Address, "new");
  EXPECT_EQ(list[1].Address, "mid");
  EXPECT_EQ(list[2].Address, "old");
}

TEST_F(History, RemoveAndClear) {
  auto s = open();
  s->Add("a");
  s->Add("b");
  s->Remove("a");
  s->Remove("not there");
  ASSERT_EQ(s->List().size(), 1u);
  s->Remove("b");
  // Removing the last entry writes an empty array while Clear writes null; both read back as an
  // empty list, and the store still accepts Add afterwards.
  EXPECT_EQ(file(), "[]");
  s->Add("c");
  s->Clear();
  EXPECT_EQ(file(), "null");
  EXPECT_TRUE(s->List().empty());
  EXPECT_TRUE(open()->List().empty());
  s->Add("d");
  EXPECT_EQ(open()->List().size(), 1u);
}

// Text that is not a JSON array gives an empty list; inside an array, non-objects and entries
// without a numeric timestamp are dropped one by one.
TEST_F(History, DamagedFilesAreIgnored) {
  fs::create_directories(path_.parent_path());
  struct Case {
    const char* text;
    size_t kept;
  } cases[] = {
      {"", 0},
      {"{", 0},
      {"{\"address\":\"x\"}", 0},
      {"null", 0},
      {R"([{"address":"ok","timestamp":1}, 5, {"address":"bad","timestamp":"x"}, {"address":"ok2"}])",
       2},
  };
  for (const auto& c : cases) {
    std::ofstream(path_, std::ios::trunc) << c.text;
    EXPECT_EQ(open()->List().size(), c.kept) << c.text;
  }
  // a folder where the file should be: writes fail, memory stays authoritative
  fs::remove(path_);
  // A directory at the file's path makes every write fail, but Add still updates the in-memory
  // list.
  fs::create_directories(path_);
  auto s = open();
  s->Add("x");
  EXPECT_EQ(s->List().size(), 1u);
}

}  // namespace
}  // namespace quivlet::history
