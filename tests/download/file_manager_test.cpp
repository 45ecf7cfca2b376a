// The folder opener's address rule and its recording stand-in.
#include <gtest/gtest.h>

#include "desktop/file_manager.h"

namespace quivlet {
namespace {

// Slashes are kept. Space, #, % and ? are percent-escaped as %20, %23, %25 and %3F.
TEST(FileUri, EscapesEverythingButPathCharacters) {
  EXPECT_EQ(desktop::file_uri("/home/u/Downloads/Quivlet"), "file:///home/u/Downloads/Quivlet");
  EXPECT_EQ(desktop::file_uri("/tmp/a b/#1%?"), "file:///tmp/a%20b/%231%25%3F");
  // Non-ASCII characters are escaped byte by byte in their UTF-8 form.
  EXPECT_EQ(desktop::file_uri("/下载"), "file:///%E4%B8%8B%E8%BD%BD");
}

TEST(RecordingOpener, RecordsAndFailsOnDemand) {
  desktop::RecordingFileManagerOpener opener;
  EXPECT_TRUE(opener.showFolder("/d"));
  opener.failWith("xdg-open missing");
  auto r = opener.showItem("/d/a.zip");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "xdg-open missing");
  // Failed calls are recorded too: the folder call plus the failed item call make two.
  ASSERT_EQ(opener.calls().size(), 2u);
  EXPECT_EQ(opener.calls()[1].kind, "item");
  EXPECT_EQ(opener.calls()[1].path, "/d/a.zip");
}

}  // namespace
}  // namespace quivlet
