// Pure rules of the download manager: names, headers, sizes, the task record.
#include <gtest/gtest.h>

#include "util/text.h"
#include "download/names.h"
#include "download/task.h"

namespace quivlet::download {
namespace {

TEST(FormatBytes, UnitsAndRounding) {
  struct Case { int64_t n; const char* want; };
  // 1048575 gives "1024.0 KB" because 1048575 / 1024 rounds up to 1024.0 without moving to MB;
  // INT64_MAX is just under 8 × 2^60 and rounds to "8.0 EB".
  for (const Case& c : {Case{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
                        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {int64_t(1) << 30, "1.0 GB"},
                        {int64_t(1) << 40, "1.0 TB"}, {INT64_MAX, "8.0 EB"}})
    EXPECT_EQ(formatBytes(c.n), c.want) << c.n;
}

TEST(ContentDisposition, FileNameForms) {
  struct Case { const char* header; std::optional<std::string> want; };
  const Case cases[] = {
      {"attachment; filename=map.zip", "map.zip"},
      {"attachment; filename=\"my map.zip\"", "my map.zip"},
      {"ATTACHMENT; FILENAME=\"a.zip\";", "a.zip"},                    // case, trailing ';'
      {"inline; filename=\"a\\\"b.zip\"", "a\"b.zip"},                 // escaped quote
      {"attachment; filename=\"C:\\dir\\a.zip\"", "C:\\dir\\a.zip"},   // unescaped path kept
      {"attachment; filename*=UTF-8''%E5%9C%B0%E5%9B%BE.zip", "地图.zip"},
      {"attachment; filename=\"fallback.zip\"; filename*=utf-8''%E2%82%AC.zip", "€.zip"},
      {"attachment; filename*=iso-8859-1''%E9.zip; filename=plain.zip", "plain.zip"},
      {"attachment; filename*0=\"part\"; filename*1=\"s.zip\"", "parts.zip"},
      {"attachment; filename*0*=UTF-8''%E5%9C%B0; filename*1*=%E5%9B%BE.zip", "地图.zip"},
      {"attachment; filename*=UTF-8''%ZZ.zip", std::nullopt},          // bad escape: dropped
      {"attachment", std::nullopt},
      {"attachment; filename=\"\"", std::nullopt},
      {"attachment; filename=a.zip; filename=b.zip", std::nullopt},   // conflicting duplicates
      {"attachment; filename=\"unterminated.zip", std::nullopt},
      {"attachment; filename=a b.zip", std::nullopt},                 // junk after the token
      {"; filename=a.zip", std::nullopt},                             // no disposition type
      {"", std::nullopt},
  };
  // Any malformed part makes the whole result nullopt rather than a partial name.
  for (const Case& c : cases) EXPECT_EQ(contentDispositionFilename(c.header), c.want) << c.header;
}

TEST(FileNames, LastElementAndUsable) {
  struct Case { const char* in; const char* last; bool usable; };
  const Case cases[] = {
      {"a.zip", "a.zip", true},         {"dir/sub/a.zip", "a.zip", true},
      {"..\\..\\evil.zip", "evil.zip", true}, {"/etc/passwd", "passwd", true},
      {"dir/", "dir", true},            {"", ".", false},
      {"..", "..", false},              {"a/..", "..", false},
      {"///", "/", false},              {"\\", "/", false},
      {"地图 v2.vpk", "地图 v2.vpk", true}, {"line\nbreak", "line\nbreak", false},
      {"bad\xff.zip", "bad\xff.zip", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lastPathElement(c.in), c.last) << c.in;
    EXPECT_EQ(usableFileName(lastPathElement(c.in)), c.usable) << c.in;
  }
  EXPECT_TRUE(usableFileName(std::string(251, 'a')));
  // 251 characters plus ".tmp" make 255, the longest name allowed; 252 would make 256.
  EXPECT_FALSE(usableFileName(std::string(252, 'a')));  // no room for ".tmp"
}

TEST(ContentRange, Parse) {
  auto r = parseContentRange("bytes 100-199/1000");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 100);
  EXPECT_EQ(r->last, 199);
  // total stays text so an unknown "*" length can be kept.
  EXPECT_EQ(r->total, "1000");
  r = parseContentRange("bytes 0-9/*");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->total, "*");
  // A start past the int64 range, as in the last case, is rejected rather than wrapped.
  for (const char* bad : {"bytes 1-2", "bytes */1000", "items 1-2/3", "bytes 1-/3", "", "bytes a-b/c",
                          "bytes 99999999999999999999-1/2"})
    EXPECT_FALSE(parseContentRange(bad)) << bad;
}

TEST(QuoteText, Escapes) {
  EXPECT_EQ(util::quote_text("bytes 5-9/10"), "\"bytes 5-9/10\"");
  EXPECT_EQ(util::quote_text("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  // Control bytes and bytes that are not valid UTF-8 become \xNN, while valid UTF-8 such as 地
  // passes through.
  EXPECT_EQ(util::quote_text(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
  EXPECT_EQ(util::quote_text("地\xff"), "\"地\\xff\"");
}

TEST(NumberedPath, Candidates) {
  EXPECT_EQ(numberedPath("/d/a.zip", 0), "/d/a.zip");
  EXPECT_EQ(numberedPath("/d/a.zip", 1), "/d/a(1).zip");
  // The number goes before the last extension only, and a dot in a folder name does not count as
  // one.
  EXPECT_EQ(numberedPath("/d/a.tar.gz", 2), "/d/a.tar(2).gz");
  EXPECT_EQ(numberedPath("/d/readme", 1), "/d/readme(1)");
  EXPECT_EQ(numberedPath("/d.x/readme", 1), "/d.x/readme(1)");
  EXPECT_EQ(cleanPath("/d//x/./a.zip"), "/d/x/a.zip");
  EXPECT_EQ(cleanPath("/d/x/../a.zip/"), "/d/a.zip");
  EXPECT_TRUE(equalFold("/D/A.ZIP", "/d/a.zip"));
}

TEST(TaskJson, KeysAndOmissions) {
  Task t{.ID = "3", .URL = "http://h/a", .Filename = "a.zip", .Status = "running", .Progress = 12.5,
         .TotalSize = 100, .DownloadedSize = 12, .CreatedAt = 1700000000};
  // ordered_json keeps key order; an empty error, a zero completed_at and an empty dest_path are
  // left out.
  nlohmann::ordered_json j = t;
  EXPECT_EQ(j.dump(),
            R"({"id":"3","url":"http://h/a","filename":"a.zip","status":"running","progress":12.5,)"
            R"("total_size":100,"downloaded_size":12,"speed":"","created_at":1700000000})");
  t.Error = "boom";
  t.CompletedAt = 1700000005;
  t.DestPath = "/d/a.zip";
  nlohmann::json full = t;
  EXPECT_EQ(full["error"], "boom");
  EXPECT_EQ(full["completed_at"], 1700000005);
  EXPECT_EQ(full["dest_path"], "/d/a.zip");
  EXPECT_EQ(full.get<Task>(), t);
  EXPECT_EQ(nlohmann::json::parse(R"({"id":"9"})").get<Task>(), Task{.ID = "9"});
  // A numeric id is not accepted as a string and throws.
  EXPECT_THROW(nlohmann::json::parse(R"({"id":9})").get<Task>(), nlohmann::json::exception);
}

TEST(TaskOrder, RankThenTimeThenId) {
  std::vector<Task> tasks = {
      {.ID = "10", .Status = "pending", .CreatedAt = 5}, {.ID = "2", .Status = "failed", .CreatedAt = 1},
      {.ID = "9", .Status = "pending", .CreatedAt = 5},  {.ID = "4", .Status = "running", .CreatedAt = 9},
      {.ID = "5", .Status = "paused", .CreatedAt = 1},   {.ID = "1", .Status = "complete", .CreatedAt = 1},
      {.ID = "3", .Status = "canceled", .CreatedAt = 0},
  };
  sortTasks(tasks);
  std::vector<std::string> ids;
  for (const auto& t : tasks) ids.push_back(t.ID);
  // Running before paused before pending; the two pending tasks share a time and fall back to ID
  // compared by value, so "9" comes before "10".
  EXPECT_EQ(ids, (std::vector<std::string>{"4", "5", "9", "10", "3", "1", "2"}));
}

}  // namespace
}  // namespace quivlet::download
