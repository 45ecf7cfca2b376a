/*
 * Tests the group-server subscriptions: extracting a group name from a pasted link, normalising a
 * list, and reading and writing the JSON file in each form it accepts. It also tests choosing
 * between the user's copy and the bundled copy, and checking a link against a group list served
 * over loopback HTTP. The file tests share a folder per process, which SetUp wipes and recreates
 * and TearDown deletes. The link check runs a local server whose answer string the test swaps
 * between calls. It then stops the server to get a connection error.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "net/loopback_server.h"
#include "servers/group_subscriptions.h"
#include "util/files.h"

namespace quivlet::servers {
namespace {

namespace fs = std::filesystem;

// Judging by the rows, the segment after groups or servers becomes the name after
// percent-decoding. The marker matches in any case and the scheme is optional. With repeated
// markers the segment after the last one is used, and query and fragment are dropped. A link that
// ends at the marker, lacks a host, has a space in the host or has a bad escape is refused.
TEST(GroupLink, Table) {
  struct Case {
    const char* link;
    const char* name;
    const char* error;
  } cases[] = {
      {"https://site.test/servers/groups/My%20Group/", "My Group", nullptr},
      {"https://site.test/servers/abc", "abc", nullptr},
      {"site.test/groups/Zed", "Zed", nullptr},
      {"//site.test/Groups/%E7%BB%84%E6%9C%8D", "组服", nullptr},
      {"HTTP://site.test/x/groups/%20/groups/real?x=1#f", "real", nullptr},
      {"  https://site.test/servers/groups  ", nullptr, "链接不是组服页面，请粘贴组服分享链接"},
      {"https://site.test/servers/GROUPS/", nullptr, "链接不是组服页面，请粘贴组服分享链接"},
      {"https://site.test/", nullptr, "链接不是组服页面，请粘贴组服分享链接"},
      {"https://site.test/servers/%zz", nullptr, "链接格式不正确"},
      {"   ", nullptr, "请输入组服链接"},
      {"https:///groups/x", nullptr, "链接格式不正确"},
      {"https://bad host/groups/x", nullptr, "链接格式不正确"},
  };
  for (const auto& c : cases) {
    auto r = extractGroupNameFromLink(c.link);
    if (c.name) {
      ASSERT_TRUE(r) << c.link << ": " << r.error().message;
      EXPECT_EQ(*r, c.name) << c.link;
    } else {
      // The streamed *r is evaluated only when the assertion fails, that is, when a name was
      // returned.
      ASSERT_FALSE(r) << c.link << " gave " << *r;
      EXPECT_EQ(r.error().message, c.error) << c.link;
    }
  }
}

// Fields are trimmed and blank names dropped. Names compare without case, so the later "a"
// duplicates "A" and is dropped, keeping the first entry's spelling and fields.
TEST(GroupList, Normalisation) {
  auto out = normalizeGroupSubscriptions(
      {{" A ", " t ", " i ", "", ""}, {"", "x"}, {"a", "dup"}, {"B", ""}, {"  ", "y"}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (GroupSubscription{"A", "t", "i", "", ""}));
  EXPECT_EQ(out[1].GroupName, "B");
}

class GroupFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps separate test processes apart, and the folder is
    // wiped first in case an earlier run left it behind.
    dir_ = fs::temp_directory_path() / ("quivlet-groups-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "group_servers.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next read.
  void put(const std::string& text) { std::ofstream(path_, std::ios::trunc) << text; }
  fs::path dir_, path_;
};

// Accepted forms are groups holding objects or strings, or a bare array of either, and null or
// missing groups count as empty. Mixed entries, non-string names, non-JSON and empty text all give
// the same format error. Strings are trimmed, blanks dropped and duplicates removed without regard
// to case.
TEST_F(GroupFile, AcceptedFormsWhenRead) {
  EXPECT_TRUE(getGroupSubscriptions(path_)->empty());  // missing file
  struct Case {
    const char* text;
    std::vector<std::string> names;
    const char* error;
  } cases[] = {
      {R"({"groups":[{"group_name":"a","page_title":"T","group_intro":"dropped"}]})",
       {"a"},
       nullptr},
      {R"({"groups":["x"," y ","X",""]})", {"x", "y"}, nullptr},
      {R"(["n1","n2"])", {"n1", "n2"}, nullptr},
      {R"([{"group_name":"o1"},{"group_name":"o2","page_title":"t"}])", {"o1", "o2"}, nullptr},
      {R"({"groups":null})", {}, nullptr},
      {R"({"other":1})", {}, nullptr},
      {R"({"groups":[1,2]})", {}, "组服配置格式错误: groups 必须是组名数组或组对象数组"},
      {R"({"groups":["a",{"group_name":"b"}]})",
       {},
       "组服配置格式错误: groups 必须是组名数组或组对象数组"},
      {R"([{"group_name":5}])", {}, "组服配置格式错误: groups 必须是组名数组或组对象数组"},
      {"not json", {}, "组服配置格式错误: groups 必须是组名数组或组对象数组"},
      {"", {}, "组服配置格式错误: groups 必须是组名数组或组对象数组"},
  };
  for (const auto& c : cases) {
    put(c.text);
    auto r = getGroupSubscriptions(path_);
    if (c.error) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(r) << c.text << ": " << r.error().message;
    std::vector<std::string> names;
    for (const auto& s : *r) names.push_back(s.GroupName);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

TEST_F(GroupFile, SaveUpdateAndRewrite) {
  put(R"(["Old <One>"])");
  // The save drops the duplicate that differs only in case, writes JSON with two-space
  // indentation, omits an empty title, and never writes intro or avatar fields.
  auto saved = saveGroupSubscriptions(
      path_, {{"Alpha & Co", "标题", "intro", "av", "cav"}, {"alpha & co", "dup"}, {"Beta", ""}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, path_.string());
  EXPECT_EQ(*util::read_file(path_),
            "{\n  \"groups\": [\n    {\n      \"group_name\": \"Alpha & Co\",\n      "
            "\"page_title\": \"标题\"\n    },\n"
            "    {\n      \"group_name\": \"Beta\"\n    }\n  ]\n}\n");
  auto back = getGroupSubscriptions(path_);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0],
            (GroupSubscription{"Alpha & Co", "标题", "", "", ""}));  // intro and avatars not kept

  // The name is found ignoring case and surrounding space, and the new title is trimmed.
  ASSERT_TRUE(updateGroupSubscriptionTitle(path_, " BETA ", "  New title "));
  EXPECT_EQ((*getGroupSubscriptions(path_))[1].PageTitle, "New title");
  std::string before = *util::read_file(path_);
  // An unknown or blank name still succeeds but leaves the file byte for byte unchanged.
  EXPECT_TRUE(updateGroupSubscriptionTitle(path_, "missing", "x"));
  EXPECT_TRUE(updateGroupSubscriptionTitle(path_, "  ", "x"));
  EXPECT_EQ(*util::read_file(path_), before);

  // An empty list and a list of only blank names both fail without touching the existing file.
  for (auto list :
       {std::vector<GroupSubscription>{}, std::vector<GroupSubscription>{{"  ", "t"}, {"", ""}}}) {
    auto r = saveGroupSubscriptions(path_, list);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "请先检测并指定至少一个组服");
    EXPECT_EQ(*util::read_file(path_), before);
  }
  // An update reads the file first, so a malformed file makes it fail with the format error.
  put("[1]");
  auto bad = updateGroupSubscriptionTitle(path_, "Beta", "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "组服配置格式错误: groups 必须是组名数组或组对象数组");

  // A folder without write permission makes the save fail. The check is skipped for root, whose
  // writes ignore these permissions, and full rights are restored so that TearDown can delete the
  // folder.
  fs::create_directories(dir_ / "ro");
  fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    auto ro = saveGroupSubscriptions(dir_ / "ro" / "group_servers.json", {{"a", ""}});
    ASSERT_FALSE(ro);
    EXPECT_TRUE(ro.error().message.starts_with("保存组服配置失败: ")) << ro.error().message;
  }
  fs::permissions(dir_ / "ro", fs::perms::owner_all);
}

// The copy beside the executable is only read, and only while the user has none; every write
// goes to the user's copy, whose folder is made on the first save.
TEST_F(GroupFile, UserCopyIsWrittenAndReadBeforeTheBundledOne) {
  // The user's copy lies in folders that do not exist yet; only the bundled folder is created.
  GroupSubscriptionFiles files{dir_ / "home" / ".quivlet" / "group_servers.json",
                               dir_ / "bin" / "group_servers.json"};
  fs::create_directories(files.bundled.parent_path());
  auto names = [&] {
    auto r = getGroupSubscriptions(files);
    EXPECT_TRUE(r) << r.error().message;
    std::vector<std::string> out;
    for (const auto& s : r.value_or(std::vector<GroupSubscription>{})) out.push_back(s.GroupName);
    return out;
  };
  EXPECT_TRUE(names().empty());  // neither copy
  const std::string shipped = R"({"groups":[{"group_name":"Shipped","page_title":"S"}]})";
  std::ofstream(files.bundled) << shipped;
  // readable() points at the bundled copy while the user's copy is missing.
  EXPECT_EQ(files.readable(), files.bundled);
  EXPECT_EQ(names(), std::vector<std::string>{"Shipped"});

  // A title update starts from the shipped list and lands in the user's copy.
  ASSERT_TRUE(updateGroupSubscriptionTitle(files, "shipped", "Renamed"));
  EXPECT_EQ(*util::read_file(files.bundled), shipped);
  ASSERT_TRUE(fs::exists(files.user));
  EXPECT_EQ((*getGroupSubscriptions(files))[0].PageTitle, "Renamed");

  // A save goes to the user's copy and returns its path, and from then on only that copy is read.
  auto saved = saveGroupSubscriptions(files, {{"Mine", ""}});
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(*saved, files.user.string());
  EXPECT_EQ(*util::read_file(files.bundled), shipped);
  EXPECT_EQ(names(), std::vector<std::string>{"Mine"});

  // A broken user copy is reported, not silently replaced by the shipped list.
  std::ofstream(files.user, std::ios::trunc) << "[1]";
  auto bad = getGroupSubscriptions(files);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "组服配置格式错误: groups 必须是组名数组或组对象数组");

  // Without a bundled path (executable unknown) only the user's copy counts.
  fs::remove(files.user);
  EXPECT_EQ((GroupSubscriptionFiles{files.user, {}}).readable(), files.user);
}

// The decoded name matches " My Group" ignoring case and surrounding space, and the matched entry
// fills every field. A group_type of public, trimmed and in any case, is refused.
TEST(CheckGroupLink, AgainstTheGroupList) {
  quivlet::testing::LoopbackServer srv;
  std::string answer;
  srv.server().Get("/wp-json/l4d2/v2/groups", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(answer, "application/json");
  });
  api::Client c{.BaseURL = srv.start(),
                .transport = net::default_transport(),
                .jar = std::make_shared<net::CookieJar>()};
  answer = R"({"success":true,"data":[{"group_name":"Pub","group_type":" Public "},
    {"group_name":" My Group ","page_title":"T","group_type":"private","group_intro":"I",
     "group_avatar_url":"A","creator_avatar":"C"}]})";
  auto ok = checkGroupLink(c, "site.test/servers/groups/my%20group");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, (GroupSubscription{"My Group", "T", "I", "A", "C"}));
  // Converting to JSON keeps the avatar under its snake_case key, although the file save drops it.
  nlohmann::json j = *ok;
  EXPECT_EQ(j["group_avatar_url"], "A");

  EXPECT_EQ(checkGroupLink(c, "site.test/groups/pub").error().message,
            "这是公共服务器组，请到公服页面查看");
  EXPECT_EQ(checkGroupLink(c, "site.test/groups/Nope").error().message,
            "未找到组服「Nope」，请确认链接是否正确");
  EXPECT_EQ(checkGroupLink(c, "").error().message, "请输入组服链接");
  // success false gives the bare failure message, a non-JSON body adds the parser's error, and a
  // stopped server gives a connection error.
  answer = R"({"success":false,"data":null})";
  EXPECT_EQ(checkGroupLink(c, "site.test/groups/x").error().message, "查询组服失败");
  answer = "<html>";
  EXPECT_TRUE(checkGroupLink(c, "site.test/groups/x")
                  .error()
                  .message.starts_with("查询组服失败: failed to parse response: "));
  srv.stop();
  EXPECT_EQ(checkGroupLink(c, "site.test/groups/x").error().message, "查询组服失败: 连接错误");
}

}  // namespace
}  // namespace quivlet::servers
