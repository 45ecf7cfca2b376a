// The login session: the service's WordPress login form, one cookie jar for every service
// request, and "session.json" in the configuration folder so a login survives restarts.
//
// session.json (plain form; see session_protect.h for the sealed form), one line + "\n":
//   {"cookies":[{"Name":..,"Value":..,"Quoted":false,"Path":"","Domain":"",
//     "Expires":"0001-01-01T00:00:00Z","RawExpires":"","MaxAge":0,"Secure":false,
//     "HttpOnly":false,"SameSite":0,"Partitioned":false,"Raw":"","Unparsed":null}, ...],
//    "username":"..."}
// Only Name, Value and Quoted carry information; "<", ">", "&" are written as \u escapes.
// The file is written with mode 0600 through a temporary file and a rename.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/models.h"
#include "api/session_protect.h"
#include "net/cookie_jar.h"
#include "net/http.h"

namespace quivlet::api {

inline constexpr char kLoggedInPrefix[] = "wordpress_logged_in";

struct AuthOptions {
  std::string BaseURL;                            // empty: the service_url() setting
  std::shared_ptr<net::HttpTransport> Transport;  // null: the process-wide transport
  std::filesystem::path JarPath;                  // empty: <config>/session.json
  std::shared_ptr<SessionProtector> Protector;    // null: plain files only
  std::chrono::milliseconds LoginTimeout{15000};
  std::chrono::milliseconds VerifyTimeout{10000};
};

class AuthManager {
 public:
  explicit AuthManager(AuthOptions options);

  Result<> Login(const std::string& user, const std::string& password);
  Result<> Logout();
  bool IsLoggedIn();
  std::string GetUsername();
  LoginStatus VerifySession();
  std::shared_ptr<net::CookieJar> CookieJar();

  const std::string& BaseURL() const { return base_url_; }
  std::shared_ptr<net::HttpTransport> Transport() const { return transport_; }
  const std::filesystem::path& JarPath() const { return jar_path_; }

  void save();
  void restore();

 private:
  bool hasLoggedInCookie(const net::CookieJar& jar) const;

  const std::string base_url_;
  const net::Url base_;
  const std::shared_ptr<net::HttpTransport> transport_;
  const std::filesystem::path jar_path_;
  const std::shared_ptr<SessionProtector> protector_;
  const AuthOptions options_;

  std::mutex mu_;  // guards the fields below; never held during a request
  std::shared_ptr<net::CookieJar> jar_;
  std::string username_;
  bool logged_in_ = false;
};

// A manager after restore() with the given options (defaults: settings, the process-wide
// transport, the configuration folder, no protector).
std::unique_ptr<AuthManager> NewAuthManager(AuthOptions options);

// The session file's plain JSON document, and its decoder (false when it does not decode).
std::string encodeSessionData(const std::vector<net::Cookie>& cookies, const std::string& username);
bool decodeSessionData(const std::string& text, std::vector<net::Cookie>& cookies,
                       std::string& username);

// "log=..&pwd=..&testcookie=1&wp-submit=Log+In"
std::string loginForm(const std::string& user, const std::string& password);

}  // namespace quivlet::api
