// The package browser's bound methods as the interface calls them through the table.
#include <gtest/gtest.h>

#include "addon/vpk/vpk.h"
#include "app/app.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

using namespace vpktest;

// The bound methods as the interface calls them: JSON keys, null for empty lists, errors.
TEST(VPKBridge, MethodsThroughTheTable) {
  TempDir tmp;
  app::App app;
  auto call = [&](const char* name, nlohmann::json args) {
    return app.methods.call(bridge::method_id(name), args);
  };
  auto bytes = vpk::BuildVPK({{"scripts/a.txt", "text \xff bytes"}, {"b.png", "png"}});
  std::string pkg = tmp.write("p.vpk", *bytes);

  auto list = call("ListVPKFiles", {pkg});
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(*list, nlohmann::json::parse(
                       R"([{"path":"b.png","size":3},{"path":"scripts/a.txt","size":12}])"));
  std::string empty = tmp.write("empty.vpk", rawPackage(1, std::string(1, '\0'), ""));
  EXPECT_TRUE(call("ListVPKFiles", {empty}).value().is_null());

  EXPECT_EQ(call("ReadVPKTextFile", {pkg, "scripts/a.txt"}).value(), "text \xff bytes");
  EXPECT_EQ(call("ReadVPKImageBase64", {pkg, "b.png"}).value(), "data:image/png;base64,cG5n");
  EXPECT_EQ(call("ExtractVPKFile", {pkg, "b.png"}).value(), (tmp.path() / "b.png").string());
  EXPECT_EQ(call("ExtractVPKToDir", {pkg}).value(), (tmp.path() / "p").string());
  auto missing = call("ReadVPKTextFile", {pkg, "nope"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "文件未找到: nope");

  auto dirList = call("ListDirFiles", {(tmp.path() / "p").string()});
  ASSERT_TRUE(dirList) << dirList.error().message;
  EXPECT_EQ(*dirList, nlohmann::json::parse(
                          R"([{"path":"b.png","size":3},{"path":"scripts/a.txt","size":12}])"));
  auto packed = call("PackDirToVPK", {(tmp.path() / "p").string()});
  ASSERT_TRUE(packed) << packed.error().message;
  EXPECT_EQ(*packed, (tmp.path() / "p.vpk").string());
  EXPECT_EQ(call("ReadVPKTextFile", {pkg, "scripts/a.txt"}).value(), "text \xff bytes");

  EXPECT_FALSE(call("SelectPackDir", nlohmann::json::array()));  // no window: an error, not a hang
}

// The listing is written straight into the answer: the same bytes as the tree of records
// dumped, for names with escapes, other scripts and bytes that are not UTF-8.
TEST(VPKBridge, ListingAnswersTheBytesOfTheRecordTree) {
  TempDir tmp;
  app::App app;
  auto bytes = vpk::BuildVPK({{"scripts/a\"q\\.txt", "1"},
                         {"sound/\x01tab\there.wav", "22"},
                         {"materials/中文/ü😀.vmt", "333"},
                         {"models/bad\xff\xfe\xe4\xb8name.mdl", "4444"}});
  ASSERT_TRUE(bytes) << bytes.error().message;
  std::string pkg = tmp.write("names.vpk", *bytes);
  auto listed = vpk::listVPKFilesWithSize(pkg);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), 4u);
  std::vector<vpk::VPKFileEntry> entries;
  for (const vpk::VPKFileInfo& f : *listed) entries.push_back({f.Path, f.Size});
  std::string tree = nlohmann::json{{"result", vpk::vpkFileEntriesJSON(entries)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string body = nlohmann::json{{"id", bridge::method_id("ListVPKFiles")}, {"args", {pkg}}}.dump();
  EXPECT_EQ(app.methods.call_wire(body), tree);
  EXPECT_NE(tree.find("\xEF\xBF\xBD"), std::string::npos);  // the bad name was replaced

  std::string missing = nlohmann::json{{"id", bridge::method_id("ListVPKFiles")},
                                       {"args", {(tmp.path() / "none.vpk").string()}}}.dump();
  nlohmann::json answer = nlohmann::json::parse(app.methods.call_wire(missing));
  EXPECT_TRUE(answer.contains("error")) << answer.dump();
}

}  // namespace
}  // namespace quivlet
