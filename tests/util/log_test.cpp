// The logger's lines as they reach standard error: batched lines read exactly like lines
// written one by one, in the order added.
#include "util/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quivlet {
namespace {

// Runs `f` with standard error going to a file; answers what was written.
template <typename F>
std::string captured_stderr(F f) {
  char path[] = "/tmp/quivlet_log_test_XXXXXX";
  int fd = mkstemp(path);
  std::fflush(stderr);
  int saved = dup(2);
  dup2(fd, 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(LogBatch, LinesReadAsSingleLinesInOrderAndOnlyAfterFlush) {
  std::string text = captured_stderr([&] {
    util::log_line("[A2S] first");
    off_t written = lseek(2, 0, SEEK_END);
    util::LogBatch batch;
    batch.add("[A2S] ✓ one | 名字");
    batch.addf("[A2S]   ↳ {} | 玩家: {} 人", "two", 8);
    batch.add("ends with its own line break\n");
    EXPECT_EQ(lseek(2, 0, SEEK_END), written);  // nothing leaves before the flush
    EXPECT_FALSE(batch.empty());
    batch.flush();
    EXPECT_TRUE(batch.empty());
    batch.add("[A2S] written when the batch ends");
  });
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 5u) << text;
  const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  const char* bodies[] = {"[A2S] first", "[A2S] ✓ one | 名字", "[A2S]   ↳ two | 玩家: 8 人",
                          "ends with its own line break", "[A2S] written when the batch ends"};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[i], m, stamp));
    EXPECT_EQ(lines[i].substr(m.length()), bodies[i]);
  }
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace quivlet
