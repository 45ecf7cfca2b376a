// The login session against a small WordPress-like loopback server.
#include "api/auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "net/loopback_server.h"
#include "util/files.h"

namespace quivlet::api {
namespace {

using quivlet::testing::LoopbackServer;
namespace fs = std::filesystem;

// Returns the same 32-byte key on every request and ignores the flag, so tests choose matching or
// differing keys by the fill character.
class MemoryKeys final : public KeyStore {
 public:
  explicit MemoryKeys(char fill) : key_(32, fill) {}
  Result<std::string> key(bool) override { return key_; }
  std::string key_;
};

// Each test gets its own scratch folder, named by process id and test name. It also gets a
// loopback server whose handlers count logins and verifications and keep the last login form.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quivlet-auth-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto& s = srv_.server();
    // Only one user and password pair is accepted. Success sets the logged-in cookie, whose value
    // carries token_, and redirects. Failure answers with the login form page and no cookie.
    s.Post("/wp-login.php", [this](const httplib::Request& q, httplib::Response& r) {
      logins_++;
      last_form_ = q.body;
      // The password contains a space and an ampersand so the test can check how the form is
      // encoded.
      if (q.get_param_value("log") == "alice" && q.get_param_value("pwd") == "s3cret & more") {
        r.set_header("Set-Cookie", "wordpress_logged_in_5f1a=alice-tok" + std::to_string(token_) +
                                       "; path=/; HttpOnly");
        r.set_redirect("/wp-admin/", 302);
      } else {
        r.set_content("<html>login form</html>", "text/html");
      }
    });
    s.Get("/wp-admin/", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html>dashboard</html>", "text/html");
    });
    // The status check passes only while revoked_ is false and the request carries the exact
    // cookie that login set. Otherwise it answers 401 with a JSON error.
    s.Get("/wp-json/l4d2/v1/status", [this](const httplib::Request& q, httplib::Response& r) {
      verifies_++;
      std::string want = "wordpress_logged_in_5f1a=alice-tok" + std::to_string(token_);
      if (!revoked_ && q.get_header_value("Cookie").find(want) != std::string::npos) {
        r.set_content(R"({"success":true,"data":{}})", "application/json");
      } else {
        r.status = 401;
        r.set_content(
            R"({"code":"rest_not_logged_in","message":"You are not currently logged in.","data":{"status":401}})",
            "application/json");
      }
    });
    // Started only after all handlers are registered.
    base_ = srv_.start();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Without a protector the session file is written as plain JSON, as the exact file content in
  // the first test shows.
  AuthOptions options(std::shared_ptr<SessionProtector> protector = nullptr) {
    return AuthOptions{
        .BaseURL = base_, .JarPath = dir_ / "cfg" / "session.json", .Protector = protector};
  }

  LoopbackServer srv_;
  std::string base_;
  fs::path dir_;
  std::atomic<int> logins_{0}, verifies_{0};
  std::atomic<bool> revoked_{false};
  int token_ = 7;
  std::string last_form_;
};

TEST_F(Session, LoginSavesAPrivateSessionFile) {
  auto m = NewAuthManager(options());
  EXPECT_FALSE(m->IsLoggedIn());
  // With no saved file, building the manager does not contact the server.
  EXPECT_EQ(verifies_, 0);  // no file, no request

  ASSERT_TRUE(m->Login("alice", "s3cret & more"));
  // Fields are form-encoded, with spaces as + and & as %26, followed by the fixed testcookie and
  // wp-submit fields.
  EXPECT_EQ(last_form_, "log=alice&pwd=s3cret+%26+more&testcookie=1&wp-submit=Log+In");
  EXPECT_TRUE(m->IsLoggedIn());
  EXPECT_EQ(m->GetUsername(), "alice");

  fs::path file = dir_ / "cfg" / "session.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The session file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Every field of the cookie record is written, zero values included. The server sent path=/ and
  // HttpOnly, but the saved record has an empty Path and HttpOnly false, so only the name and
  // value are carried over.
  EXPECT_EQ(
      *util::read_file(file),
      R"({"cookies":[{"Name":"wordpress_logged_in_5f1a","Value":"alice-tok7","Quoted":false,)"
      R"("Path":"","Domain":"","Expires":"0001-01-01T00:00:00Z","RawExpires":"","MaxAge":0,)"
      R"("Secure":false,"HttpOnly":false,"SameSite":0,"Partitioned":false,"Raw":"","Unparsed":null}],)"
      R"("username":"alice"})"
      "\n");
  EXPECT_EQ(m->VerifySession().LoggedIn, true);
}

TEST_F(Session, FailedLoginsChangeNothing) {
  auto m = NewAuthManager(options());
  auto r = m->Login("alice", "wrong");
  ASSERT_FALSE(r);
  // The server answers 200 with the form and no logged-in cookie, and this is reported as a 401
  // failure. Nothing is saved.
  EXPECT_EQ(r.error().message, "[HTTP 401] login failed: invalid credentials");
  EXPECT_FALSE(m->IsLoggedIn());
  EXPECT_FALSE(fs::exists(dir_ / "cfg" / "session.json"));

  srv_.stop();
  r = m->Login("alice", "s3cret & more");
  ASSERT_FALSE(r);
  // With the server gone, the message is the fixed connection-error text.
  EXPECT_EQ(r.error().message, "连接错误");
}

TEST_F(Session, LoginWithALoggedInCookieAlreadyHeldSucceeds) {
  auto m = NewAuthManager(options());
  ASSERT_TRUE(m->Login("alice", "s3cret & more"));
  // Once a logged-in cookie is held, a second login succeeds even with credentials the server
  // would reject, and the name given becomes the username.
  EXPECT_TRUE(m->Login("bob", "anything"));
  EXPECT_EQ(m->GetUsername(), "bob");
}

TEST_F(Session, LogoutForgetsEverything) {
  auto m = NewAuthManager(options());
  ASSERT_TRUE(m->Login("alice", "s3cret & more"));
  // Holding the old jar shows that logout swaps in a new, empty jar rather than emptying the
  // existing one.
  auto old_jar = m->CookieJar();
  ASSERT_TRUE(m->Logout());
  EXPECT_FALSE(m->IsLoggedIn());
  EXPECT_EQ(m->GetUsername(), "");
  EXPECT_FALSE(fs::exists(dir_ / "cfg" / "session.json"));
  EXPECT_NE(m->CookieJar(), old_jar);
  EXPECT_EQ(m->CookieJar()->size(), 0u);
  EXPECT_EQ(old_jar->size(), 1u);  // a call still running keeps its jar
  EXPECT_TRUE(m->Logout());        // a missing file is fine
  auto st = m->VerifySession();
  EXPECT_FALSE(st.LoggedIn);
  EXPECT_EQ(st.Username, "");
}

TEST_F(Session, RestartWithASavedSession) {
  // Each new manager built over a saved file verifies it once during construction, and verifies_
  // counts that request.
  ASSERT_TRUE(NewAuthManager(options())->Login("alice", "s3cret & more"));
  int before = verifies_;

  auto online = NewAuthManager(options());  // valid cookie
  EXPECT_EQ(verifies_, before + 1);
  EXPECT_TRUE(online->IsLoggedIn());
  EXPECT_EQ(online->GetUsername(), "alice");

  revoked_ = true;  // the site no longer accepts the cookie
  // A rejected cookie logs the user out for this run but leaves the file in place.
  auto revoked = NewAuthManager(options());
  EXPECT_FALSE(revoked->IsLoggedIn());
  EXPECT_EQ(revoked->GetUsername(), "");
  EXPECT_TRUE(fs::exists(dir_ / "cfg" / "session.json"));  // kept for the next start

  srv_.stop();  // offline: trusted as saved
  // When the server cannot be reached, the saved session is taken as it is, and VerifySession
  // keeps reporting it as logged in.
  auto offline = NewAuthManager(options());
  EXPECT_TRUE(offline->IsLoggedIn());
  EXPECT_EQ(offline->GetUsername(), "alice");
  auto st = offline->VerifySession();
  EXPECT_TRUE(st.LoggedIn);
  EXPECT_EQ(st.Username, "alice");
}

TEST_F(Session, CorruptOrForeignFilesLeaveTheUserLoggedOut) {
  fs::path file = dir_ / "cfg" / "session.json";
  fs::create_directories(file.parent_path());
  // Each text is either not JSON, has the wrong shape, or carries the sealed header over a body
  // that is not base64. Every one must load as logged out without construction failing.
  for (const char* text : {"", "{", "[]", R"({"cookies":{}})", R"({"cookies":[1]})",
                           R"({"cookies":[{"Name":5}]})", "QVSESS1\nnot-base64!\n"}) {
    std::ofstream(file, std::ios::trunc) << text;
    // The protector is keyed, yet a file without the sealed header is still read as plain JSON, as
    // the hand-written file below shows.
    auto m = NewAuthManager(options(keyed_protector(std::make_shared<MemoryKeys>('k'))));
    EXPECT_FALSE(m->IsLoggedIn()) << text;
  }
  // a plain file written by hand with a valid cookie is accepted
  std::ofstream(file, std::ios::trunc)
      << R"({"cookies":[{"Name":"wordpress_logged_in_5f1a","Value":"alice-tok7"}],"username":"alice"})";
  auto m = NewAuthManager(options(keyed_protector(std::make_shared<MemoryKeys>('k'))));
  EXPECT_TRUE(m->IsLoggedIn());
}

TEST_F(Session, SealedFilesOpenOnlyWithTheirKey) {
  auto keys = std::make_shared<MemoryKeys>('a');
  ASSERT_TRUE(NewAuthManager(options(keyed_protector(keys)))->Login("alice", "s3cret & more"));
  std::string content = *util::read_file(dir_ / "cfg" / "session.json");
  // With a keyed protector the file starts with the QVSESS1 header, and the username no longer
  // appears in clear text.
  EXPECT_TRUE(content.starts_with("QVSESS1\n"));
  EXPECT_EQ(content.find("alice"), std::string::npos);

  EXPECT_TRUE(NewAuthManager(options(keyed_protector(keys)))->IsLoggedIn());
  // A different key, or no protector at all, cannot read the sealed file, so the manager starts
  // logged out.
  EXPECT_FALSE(
      NewAuthManager(options(keyed_protector(std::make_shared<MemoryKeys>('b'))))->IsLoggedIn());
  EXPECT_FALSE(NewAuthManager(options())->IsLoggedIn());
}

TEST_F(Session, LoggedInCookieRulesAndExpiry) {
  auto m = NewAuthManager(options());
  ASSERT_TRUE(m->Login("alice", "s3cret & more"));
  auto jar = m->CookieJar();
  // Expiring the cookie with a Max-Age=0 header removes it from the jar. The manager then reports
  // logged out at once, with no new login and no change to the file.
  jar->set_from_headers(*net::parse_url(base_), {"wordpress_logged_in_5f1a=; Max-Age=0"});
  EXPECT_FALSE(m->IsLoggedIn());
  EXPECT_EQ(m->GetUsername(), "");

  // only the exact lower-case prefix counts
  auto m2 = NewAuthManager(AuthOptions{.BaseURL = base_, .JarPath = dir_ / "other.json"});
  // A logged-in cookie is recognised only by the exact lower-case prefix. An upper-case name does
  // not count, so the login goes to the server and fails. The bare prefix with nothing after it
  // does count.
  m2->CookieJar()->set_from_headers(*net::parse_url(base_), {"WORDPRESS_LOGGED_IN_x=1"});
  EXPECT_FALSE(m2->Login("x", "y"));
  m2->CookieJar()->set_from_headers(*net::parse_url(base_), {"wordpress_logged_in=1"});
  EXPECT_TRUE(m2->Login("x", "y"));
}

TEST(SessionFile, RoundTripAndEscaping) {
  std::string text = encodeSessionData({{"a<b", "v&1", true}}, "u>1");
  EXPECT_NE(text.find(R"("Name":"a\u003cb","Value":"v\u00261","Quoted":true)"), std::string::npos);
  EXPECT_NE(text.find(R"("username":"u\u003e1")"), std::string::npos);
  std::vector<net::Cookie> cookies;
  std::string user;
  ASSERT_TRUE(decodeSessionData(text, cookies, user));
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "a<b");
  EXPECT_TRUE(cookies[0].quoted);
  EXPECT_EQ(user, "u>1");
  // An empty cookie list is written as null rather than an empty array, and the text ends with a
  // newline.
  EXPECT_EQ(encodeSessionData({}, ""), "{\"cookies\":null,\"username\":\"\"}\n");
}

TEST(SessionFile, SealAndOpen) {
  std::string key(32, 'z');
  // Sealing takes a 32-byte key. The sealed text fails to open after a single changed character or
  // with a different key.
  auto sealed = seal_with_key(key, "{\"x\":1}");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(*open_with_key(key, *sealed), "{\"x\":1}");
  std::string tampered = *sealed;
  // Picks the replacement so that the character always changes.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(open_with_key(key, tampered));
  EXPECT_FALSE(open_with_key(std::string(32, 'y'), *sealed));
  // A key shorter than 32 bytes is refused.
  EXPECT_FALSE(seal_with_key("short", "x"));
}

}  // namespace
}  // namespace quivlet::api
