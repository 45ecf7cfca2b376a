// The bound methods of the service, servers and history areas through the method table,
// with the service URL pointed at the stand-in and a scratch home folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app/app.h"
#include "standin.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;

// Runs one long scenario in order, because later steps rely on the login, the saved files and the
// server state that earlier steps leave behind.
TEST(AppMethods, ServiceServersAndHistory) {
  standin::Standin service(standin::defaultDataDir());
  std::string base = service.start();
  ASSERT_FALSE(base.empty());
  // The folder name includes the process id so that parallel test processes never share a home
  // folder. It is removed first in case an earlier run left files in it.
  fs::path home = fs::temp_directory_path() / ("quivlet-app-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("QUIVLET_SERVICE_URL", base.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quivlet-test-bus", 1);

  // The managers are set up after the environment variables are set, so they pick up the service
  // URL and the scratch home folder chosen above.
  app::App app;
  app.initManagers();
  // Looks each method up by the id derived from its name. The result holds either a JSON value or
  // an error with a message.
  auto call = [&](std::string_view name, json args) {
    return app.methods.call(bridge::method_id(name), args);
  };

  EXPECT_EQ(*call("GetLoginStatus", json::array()),
            json::parse(R"({"logged_in":false,"username":""})"));
  // A wrong password gives the HTTP status prefix followed by the reason, and the user stays
  // logged out.
  EXPECT_EQ(call("Login", {"alice", "bad"}).error().message,
            "[HTTP 401] login failed: invalid credentials");
  EXPECT_EQ(*call("Login", {"alice", "alice-pass"}), json(nullptr));
  EXPECT_EQ(*call("VerifySession", json::array()),
            json::parse(R"({"logged_in":true,"username":"alice"})"));
  EXPECT_EQ((*call("GetCurrentUser", json::array()))["name"], "Alice");
  // A successful login writes the session file under XDG_CONFIG_HOME, which points inside the
  // scratch home.
  EXPECT_TRUE(fs::exists(home / ".config" / "tovanel-quivlet" / "session.json"));

  EXPECT_EQ(*call("CheckConnection", json::array()), "connected");
  json groups = *call("GetGroups", json::array());
  EXPECT_EQ(groups["success"], true);
  EXPECT_EQ(groups["data"].size(), 4u);
  json addrs = *call("GetGroupServerAddresses", {"Night Owls"});
  ASSERT_TRUE(addrs.is_array());
  EXPECT_EQ(addrs.size(), 6u);
  // The public server query is passed as a single object argument. With a page size of ten,
  // exactly ten servers come back.
  json page =
      *call("GetPublicServers", json::array({json::parse(R"({"page":1,"pageSize":10,"query":"",
      "sort":"players_desc","showOnline":true,"showEmpty":false,"showOfficial":false,"showThird":false,"modes":[]})")}));
  EXPECT_EQ(page["data"]["servers"].size(), 10u);
  // Keys that the model does not know are not passed on to the caller.
  EXPECT_FALSE(page["data"]["servers"][0].contains("unknown"));
  json friends = *call("GetFriends", {"", false});
  EXPECT_EQ(friends["data"]["filter"], "all");
  json fav = *call("AddGroupFavorite", {"Night Owls"});
  EXPECT_EQ(fav["data"]["added"], true);
  // Only the flag for the action taken appears in the reply, so an add carries no removed key.
  EXPECT_FALSE(fav["data"].contains("removed"));

  EXPECT_EQ(*call("AddHistory", {"192.0.2.10:27015"}), json(nullptr));
  json history = *call("GetHistory", json::array());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["address"], "192.0.2.10:27015");
  // History is stored under HOME/.quivlet, not under the config folder used for the session.
  EXPECT_TRUE(fs::exists(home / ".quivlet" / "history.json"));
  call("ClearHistory", json::array());
  EXPECT_EQ(*call("GetHistory", json::array()), json::array());

  // A link with no scheme and a percent-encoded space is still accepted and resolves to the
  // group's page title.
  EXPECT_EQ(call("CheckGroupLink", {"site.test/servers/groups/Night%20Owls"})->at("page_title"),
            "Night Owls Realism");
  EXPECT_EQ(*call("Logout", json::array()), json(nullptr));
  EXPECT_EQ(*call("GetLoginStatus", json::array()),
            json::parse(R"({"logged_in":false,"username":""})"));
  // After logout, calls that need a session fail with an HTTP 401 message.
  EXPECT_TRUE(call("GetGroupFavorites", json::array()).error().message.starts_with("[HTTP 401] "));
  service.stop();
  // Once the service is stopped, a connection failure maps to one fixed text instead of the
  // transport's own detail.
  EXPECT_EQ(call("CheckConnection", json::array()).error().message, "连接错误");
  fs::remove_all(home);
}

}  // namespace
}  // namespace quivlet
