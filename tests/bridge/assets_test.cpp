// The interface files served from a folder (QUIVLET_FRONTEND_DIR) instead of the embedded copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/assets.h"

namespace fs = std::filesystem;
using quivlet::bridge::EmbeddedAsset;
using quivlet::bridge::find_asset;

namespace {

class FrontendDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing one tree.
    root_ = fs::temp_directory_path() / ("quivlet-assets-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "dist/assets");
    write(root_ / "dist/index.html", "<title>from disk</title>");
    write(root_ / "dist/assets/app.js", "console.log(1)");
    // secret.txt sits beside dist, outside the folder QUIVLET_FRONTEND_DIR names, so every escape
    // attempt in NothingOutsideTheFolder has a real file to reach.
    write(root_ / "secret.txt", "outside");
    ::setenv("QUIVLET_FRONTEND_DIR", (root_ / "dist").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUIVLET_FRONTEND_DIR");
    fs::remove_all(root_);
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string body(const EmbeddedAsset* a) {
    return a ? std::string(reinterpret_cast<const char*>(a->data), a->size) : "<none>";
  }
  fs::path root_;
};

TEST_F(FrontendDir, ServesTheFolderAndReadsChangesAtOnce) {
  EXPECT_EQ(body(find_asset("/")), "<title>from disk</title>");
  const EmbeddedAsset* js = find_asset("/assets/app.js");
  ASSERT_NE(js, nullptr);
  EXPECT_STREQ(js->path, "/assets/app.js");
  EXPECT_EQ(body(js), "console.log(1)");

  // The file is rewritten without any reload step, so the next lookup must read the disk again,
  // while js, fetched before, must still hold the old bytes.
  write(root_ / "dist/index.html", "<title>rebuilt</title>");
  EXPECT_EQ(body(find_asset("/index.html")), "<title>rebuilt</title>");
  EXPECT_EQ(body(js), "console.log(1)") << "an asset handed out earlier stays valid";
}

TEST_F(FrontendDir, NothingOutsideTheFolder) {
  // The cases are parent-directory escapes, a directory, a missing file, a path without a leading
  // slash and a doubled slash.
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/assets", "/missing.js",
                           "relative.txt", "//etc/passwd"})
    EXPECT_EQ(find_asset(path), nullptr) << path;
}

}  // namespace
