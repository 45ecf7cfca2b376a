// The service client, login session and server browser against the local stand-in service.
#include "standin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "api/auth.h"
#include "api/servers_endpoints.h"
#include "servers/group_subscriptions.h"
#include "servers/public_list.h"
#include "servers/stats.h"

namespace quivlet::api {
namespace {

namespace fs = std::filesystem;

class Standin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quivlet-standin-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    service_ = std::make_unique<standin::Standin>(standin::defaultDataDir());
    base_ = service_->start();
    ASSERT_FALSE(base_.empty());
  }
  void TearDown() override {
    // The service is stopped before the directory is removed.
    service_.reset();
    fs::remove_all(dir_);
  }
  // Each call builds a fresh manager on the same jar path. A later manager therefore starts from
  // the session an earlier one saved.
  std::unique_ptr<AuthManager> manager() {
    return NewAuthManager(AuthOptions{.BaseURL = base_, .JarPath = dir_ / "session.json"});
  }

  std::unique_ptr<standin::Standin> service_;
  std::string base_;
  fs::path dir_;
};

// Member calls fail with the service's 401 body, prefixed "[HTTP 401] ", until login. The password
// with spaces and "&" must still be sent intact. A favourite added as "night owls" is listed as
// "Night Owls", and removing one that is not there gives a 404.
TEST_F(Standin, MemberEndpointsNeedALogin) {
  auto auth = manager();
  auto me = GetCurrentUser(NewClient(*auth));
  ASSERT_FALSE(me);
  EXPECT_EQ(
      me.error().message,
      R"([HTTP 401] {"code":"rest_not_logged_in","message":"您尚未登录。","data":{"status":401}})");

  EXPECT_EQ(auth->Login("alice", "nope").error().message,
            "[HTTP 401] login failed: invalid credentials");
  ASSERT_TRUE(auth->Login("bob", "bob pass & more"));
  me = GetCurrentUser(NewClient(*auth));
  ASSERT_TRUE(me) << me.error().message;
  EXPECT_EQ(me->Name, "Bob");

  auto c = NewClient(*auth);
  auto added = AddGroupFavorite(c, "night owls");
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_TRUE(added->Data.Added);
  auto favs = GetGroupFavorites(c);
  ASSERT_TRUE(favs && favs->Data.Groups);
  EXPECT_EQ(*favs->Data.Groups, std::vector<std::string>{"Night Owls"});
  auto removed = RemoveGroupFavorite(c, "Night Owls");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->Data.Removed);
  EXPECT_EQ(GetGroupFavorites(c)->Data.Groups->size(), 0u);
  EXPECT_TRUE(RemoveGroupFavorite(c, "nobody").error().message.starts_with("[HTTP 404] "));

  auto friends = GetSteamFriends(c, "ingame", true);
  ASSERT_TRUE(friends);
  // With the "ingame" filter and refresh, every returned friend is in game and the answer is not
  // marked cached.
  for (const SteamFriend& f : *friends->Data.Friends) EXPECT_TRUE(f.InGame);
  EXPECT_FALSE(friends->Data.Cached);
  auto user = GetSteamUser(c, "76561198000000001");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Data.User.Persona, "Quivlet Tester");

  ASSERT_TRUE(auth->Logout());
  EXPECT_FALSE(GetCurrentUser(NewClient(*auth)));
}

// A member mapped to another Steam state in steam.json's "accounts" gets that code and no data;
// everyone else keeps the shared profile.
TEST_F(Standin, SteamAccountStates) {
  // A copy of the default data is edited, so the default files stay unchanged for other tests.
  fs::path data = dir_ / "data";
  fs::create_directories(data);
  fs::copy(standin::defaultDataDir(), data, fs::copy_options::recursive);
  {
    std::ifstream in(data / "steam.json");
    // ordered_json keeps the file's key order when it is written back.
    auto steam = nlohmann::ordered_json::parse(in);
    steam["accounts"] = {{"bob", {{"code", "not_bound"}, {"message", "未绑定"}}},
                         {"alice", {{"code", "ok"}}}};
    std::ofstream(data / "steam.json") << steam.dump();
  }
  // Replacing service_ stops the first service. The test then runs against the edited copy.
  service_ = std::make_unique<standin::Standin>(data);
  base_ = service_->start();
  ASSERT_FALSE(base_.empty());

  auto bob = manager();
  ASSERT_TRUE(bob->Login("bob", "bob pass & more"));
  auto friends = GetSteamFriends(NewClient(*bob), "", false);
  ASSERT_TRUE(friends) << friends.error().message;
  EXPECT_EQ(friends->Data.Code, "not_bound");
  EXPECT_EQ(friends->Data.Message, "未绑定");
  EXPECT_FALSE(friends->Data.Bound);
  // For a member with a non-ok state the friend list is absent or empty, and the reply's code and
  // message carry the state.
  EXPECT_TRUE(!friends->Data.Friends || friends->Data.Friends->empty());
  auto user = GetSteamUser(NewClient(*bob), "76561198000000001");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Data.Code, "not_bound");

  ASSERT_TRUE(bob->Logout());
  auto alice = manager();
  ASSERT_TRUE(alice->Login("alice", "alice-pass"));
  friends = GetSteamFriends(NewClient(*alice), "", false);
  ASSERT_TRUE(friends);
  EXPECT_EQ(friends->Data.Code, "ok");
  EXPECT_TRUE(friends->Data.Bound);
  EXPECT_FALSE(friends->Data.Friends->empty());
}

// After revokeSessions, a manager built against the live service reports logged out, yet the
// session file remains. Once the service is stopped, a manager built from that file reports logged
// in as alice, and a request fails with the connection error text.
TEST_F(Standin, RestartWithASavedSession) {
  ASSERT_TRUE(manager()->Login("alice", "alice-pass"));
  EXPECT_TRUE(manager()->IsLoggedIn());

  service_->revokeSessions();
  auto revoked = manager();
  EXPECT_FALSE(revoked->IsLoggedIn());
  EXPECT_TRUE(fs::exists(dir_ / "session.json"));

  service_->stop();
  auto offline = manager();
  EXPECT_TRUE(offline->IsLoggedIn());
  EXPECT_EQ(offline->GetUsername(), "alice");
  EXPECT_EQ(GetStatus(NewClient(*offline)).error().message, "连接错误");
}

TEST_F(Standin, PublicListProcessing) {
  auto auth = manager();
  auto c = NewClient(*auth);
  // A page size of 1000 returns all 320 servers, so later counts can be checked against the total.
  servers::PublicServersParams all{.Page = 1, .PageSize = 1000};
  auto r = servers::getPublicServers(c, all);
  ASSERT_TRUE(r) << r.error().message;
  const int64_t total = r->Page.TotalCount;
  EXPECT_EQ(total, 320);

  // Only the first page of 20 is fetched. TotalCount still reflects every match, so the filter
  // sums below can equal the total.
  auto count = [&](servers::PublicServersParams p) {
    p.Page = 1;
    p.PageSize = 20;
    auto x = servers::getPublicServers(c, p);
    EXPECT_TRUE(x);
    EXPECT_LE(x->Servers.size(), 20u);
    return x->Page.TotalCount;
  };
  // Online and empty split the list with no overlap and no gaps, as do official and third-party.
  // The six modes together cover every server exactly once.
  EXPECT_EQ(count({.ShowOnline = true}) + count({.ShowEmpty = true}), total);
  EXPECT_EQ(count({.ShowOfficial = true}) + count({.ShowThird = true}), total);
  int64_t modes = 0;
  for (const char* m : {"coop", "versus", "realism", "survival", "scavenge", "unknown"})
    modes += count({.Modes = {m}});
  EXPECT_EQ(modes, total);

  // Page 2 of 25 must come back sorted by players online, descending.
  auto sorted = servers::getPublicServers(c, {.Page = 2, .PageSize = 25, .Sort = "players_desc"});
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->Page.Page, 2);
  for (size_t i = 1; i < sorted->Servers.size(); ++i)
    EXPECT_GE(sorted->Servers[i - 1].PlayersOnline, sorted->Servers[i].PlayersOnline);

  auto searched = servers::getPublicServers(c, {.PageSize = 400, .Query = "tank"});
  ASSERT_TRUE(searched);
  ASSERT_GT(searched->Servers.size(), 0u);
  EXPECT_LT(searched->Page.TotalCount, total);

  // A server's detail carries the same online count as the list entry for that address.
  auto detail = GetServerDetail(c, r->Servers[3].ServerAddress);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->Data.PlayersOnline, r->Servers[3].PlayersOnline);
  EXPECT_TRUE(GetServerDetail(c, "0.0.0.0:1")
                  .error()
                  .message.starts_with("[HTTP 404] {\"code\":\"server_not_found\""));
}

// Top maps exclude official maps and any name containing "[", with at most 21 maps. There are
// exactly 10 top servers. For a group, every top server is one of the group's addresses, and an
// unknown group gives a 404.
TEST_F(Standin, StatisticsAndGroups) {
  auto auth = manager();
  auto c = NewClient(*auth);
  auto top = servers::getTopStats(c, "");
  ASSERT_TRUE(top) << top.error().message;
  EXPECT_LE(top->TopMaps.size(), 21u);
  ASSERT_FALSE(top->TopMaps.empty());
  for (const auto& m : top->TopMaps) {
    EXPECT_FALSE(servers::isOfficialMap(m.StatValue)) << m.StatValue;
    EXPECT_EQ(m.StatValue.find('['), std::string::npos);
  }
  EXPECT_EQ(top->TopServers.size(), 10u);
  // names come from the public list; a group server on the public board keeps its address
  size_t named = 0;
  for (const auto& s : top->TopServers) named += s.ServerName != s.ServerAddress;
  EXPECT_GT(named, 0u);

  auto group = servers::getTopStats(c, "夜猫子");
  ASSERT_TRUE(group);
  auto gs = GetGroupServerAddresses(c, "夜猫子");
  ASSERT_TRUE(gs && gs->Data);
  for (const auto& s : group->TopServers)
    EXPECT_NE(std::find(gs->Data->begin(), gs->Data->end(), s.ServerAddress), gs->Data->end());
  EXPECT_TRUE(servers::getTopStats(c, "missing").error().message.starts_with("[HTTP 404] "));

  auto all = servers::getAllMapStats(c);
  ASSERT_TRUE(all && all->is_array());
  EXPECT_GT(all->size(), top->TopMaps.size());

  // A group link with an escaped slash and space resolves to the group "Slash Team", which has
  // three servers. A protocol-relative link to the public group is refused with its own message.
  auto slash = servers::checkGroupLink(c, base_ + "/servers/groups/a%2Fb%20team/");
  ASSERT_TRUE(slash) << slash.error().message;
  EXPECT_EQ(slash->PageTitle, "Slash Team");
  auto slashServers = GetGroupServers(c, slash->GroupName);
  ASSERT_TRUE(slashServers);
  EXPECT_EQ(slashServers->Data.Servers->size(), 3u);
  EXPECT_EQ(servers::checkGroupLink(c, "//site.test/groups/公共服务器").error().message,
            "这是公共服务器组，请到公服页面查看");
}

}  // namespace
}  // namespace quivlet::api
