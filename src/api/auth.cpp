/*
 * Keeps one login session for the service. Login posts the login form through the shared cookie
 * jar and succeeds when a cookie starting with kLoggedInPrefix appears; save then writes the
 * cookies and username to the session file, sealed when a protector can seal it. restore reads the
 * file back, opening the sealed form first, and VerifySession asks the service whether the session
 * still holds. The jar, username and logged-in flag are guarded by mu_, which is released before
 * any request; Logout swaps in a fresh jar, so clients made earlier keep the old one.
 */
#include "api/auth.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/settings.h"

namespace quivlet::api {

namespace {

// Writes path.tmp with mode 0600 (also when a stale path.tmp had other bits), then renames
// it over path.
Result<> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  util::WriteOptions o;
  o.mode = 0600;
  o.exact_mode = true;
  return util::write_file_atomic(path, bytes, o);
}

// Set on the first unsealed save, so the warning is logged once per process.
std::atomic<bool> g_plain_warned{false};

}  // namespace

std::string loginForm(const std::string& user, const std::string& password) {
  return encodeQuery(
      {{"log", {user}}, {"pwd", {password}}, {"testcookie", {"1"}}, {"wp-submit", {"Log In"}}});
}

std::string encodeSessionData(const std::vector<net::Cookie>& cookies,
                              const std::string& username) {
  nlohmann::ordered_json doc;
  // Starting as null means an empty cookie list is written as "cookies":null rather than [].
  nlohmann::ordered_json list = nullptr;
  for (const net::Cookie& c : cookies) {
    nlohmann::ordered_json o;
    o["Name"] = c.name;
    o["Value"] = c.value;
    o["Quoted"] = c.quoted;
    o["Path"] = "";
    o["Domain"] = "";
    o["Expires"] = "0001-01-01T00:00:00Z";
    o["RawExpires"] = "";
    o["MaxAge"] = 0;
    o["Secure"] = false;
    o["HttpOnly"] = false;
    o["SameSite"] = 0;
    o["Partitioned"] = false;
    o["Raw"] = "";
    o["Unparsed"] = nullptr;
    list.push_back(std::move(o));
  }
  doc["cookies"] = std::move(list);
  doc["username"] = username;
  // marshal() takes the unordered type; escape the ordered dump the same way.
  std::string raw = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  for (char ch : raw) {
    if (ch == '<')
      out += "\\u003c";
    else if (ch == '>')
      out += "\\u003e";
    else if (ch == '&')
      out += "\\u0026";
    else
      out.push_back(ch);
  }
  return out + "\n";
}

bool decodeSessionData(const std::string& text, std::vector<net::Cookie>& cookies,
                       std::string& username) {
  // Outputs are assigned only after the whole document decodes; a parse error, a non-object
  // document, a non-array cookies value or a non-object cookie gives false and leaves them
  // untouched. A missing or null cookies field gives an empty list, and null entries are skipped.
  try {
    json doc = json::parse(text);
    if (!doc.is_object()) return false;
    std::vector<net::Cookie> out;
    std::string name;
    util::JsonReader top{doc};
    top("username", name);
    if (auto it = doc.find("cookies"); it != doc.end() && !it->is_null()) {
      if (!it->is_array()) return false;
      for (const json& c : *it) {
        if (c.is_null()) continue;
        if (!c.is_object()) return false;
        net::Cookie cookie;
        util::JsonReader r{c};
        r("Name", cookie.name);
        r("Value", cookie.value);
        r("Quoted", cookie.quoted);
        out.push_back(std::move(cookie));
      }
    }
    cookies = std::move(out);
    username = std::move(name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// base_ is built from base_url_, which works because base_url_ is declared first; a URL that does
// not parse gives an empty Url.
AuthManager::AuthManager(AuthOptions options)
    : base_url_(options.BaseURL.empty() ? util::service_url() : util::normalize_base_url(options.BaseURL)),
      base_(net::parse_url(base_url_).value_or(net::Url{})),
      transport_(options.Transport ? options.Transport : net::default_transport()),
      jar_path_(options.JarPath.empty() ? util::config_dir() / "session.json" : options.JarPath),
      protector_(options.Protector),
      options_(options),
      jar_(std::make_shared<net::CookieJar>()) {}

std::shared_ptr<net::CookieJar> AuthManager::CookieJar() {
  std::lock_guard lock(mu_);
  return jar_;
}

bool AuthManager::hasLoggedInCookie(const net::CookieJar& jar) const {
  for (const net::Cookie& c : jar.cookies(base_))
    if (c.name.compare(0, sizeof(kLoggedInPrefix) - 1, kLoggedInPrefix) == 0) return true;
  return false;
}

Result<> AuthManager::Login(const std::string& user, const std::string& password) {
  // The jar is taken under the lock but the request runs without it; success is judged by the
  // login cookie landing in the jar, not by the answer's status.
  std::shared_ptr<net::CookieJar> jar = CookieJar();
  net::HttpRequest req;
  req.method = "POST";
  req.url = base_url_ + std::string(kLoginPath);
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = loginForm(user, password);
  req.timeout = options_.LoginTimeout;
  req.jar = jar;
  auto res = transport_->send(req);
  if (!res) return fail(kConnectionError);
  if (!hasLoggedInCookie(*jar)) return fail("[HTTP 401] login failed: invalid credentials");
  {
    std::lock_guard lock(mu_);
    username_ = user;
    logged_in_ = true;
  }
  // save is called after the lock is released because it takes mu_ itself.
  save();
  return {};
}

Result<> AuthManager::Logout() {
  {
    std::lock_guard lock(mu_);
    // A fresh jar rather than a cleared one, so clients already made keep their own pointer to the
    // old jar. Errors from removing the file are ignored, so Logout returns success in every case.
    jar_ = std::make_shared<net::CookieJar>();
    username_.clear();
    logged_in_ = false;
  }
  std::error_code ec;
  std::filesystem::remove(jar_path_, ec);
  return {};
}

bool AuthManager::IsLoggedIn() {
  std::lock_guard lock(mu_);
  if (!logged_in_) return false;
  // A login cookie gone from the jar ends the session locally, without a request.
  if (hasLoggedInCookie(*jar_)) return true;
  logged_in_ = false;
  username_.clear();
  return false;
}

std::string AuthManager::GetUsername() {
  std::lock_guard lock(mu_);
  return username_;
}

LoginStatus AuthManager::VerifySession() {
  std::shared_ptr<net::CookieJar> jar;
  {
    std::lock_guard lock(mu_);
    if (!logged_in_) return {false, ""};
    jar = jar_;
  }
  net::HttpRequest req;
  req.url = base_url_ + std::string(kMemberNamespace) + "/status";
  req.timeout = options_.VerifyTimeout;
  req.jar = jar;
  req.on_body = [](std::string_view) { return true; };  // the body is never looked at
  auto res = transport_->send(req);
  std::lock_guard lock(mu_);
  // logged_in_ is read again after the request because Logout may have run meanwhile. A failed
  // exchange keeps the session, so being offline does not log out; only an answer other than 200
  // does.
  if (!res || res->status == 200) return {logged_in_, username_};
  logged_in_ = false;
  username_.clear();
  return {false, ""};
}

void AuthManager::save() {
  std::vector<net::Cookie> cookies;
  std::string user;
  {
    std::lock_guard lock(mu_);
    // A copy of the cookies and name is taken under the lock so encoding and writing run without
    // it.
    cookies = jar_->cookies(base_);
    user = username_;
  }
  std::string plain = encodeSessionData(cookies, user);
  std::string bytes = plain;
  bool sealed = false;
  // Falls back to the plain text when there is no protector or sealing fails.
  if (protector_) {
    if (auto s = protector_->seal(plain)) {
      bytes = std::move(*s);
      sealed = true;
    }
  }
  if (!sealed && !g_plain_warned.exchange(true))
    util::logf("[auth] no Secret Service reachable; session.json is stored unencrypted (mode 0600)");
  // A failed write is only logged; the session in memory stays as it is.
  if (auto w = write_private_file(jar_path_, bytes); !w)
    util::logf("[auth] saving the session failed: {}", w.error().message);
}

void AuthManager::restore() {
  auto content = util::read_file(jar_path_);
  if (!content) return;
  std::string text = std::move(*content);
  // A sealed file without a protector, or one that cannot be opened, leaves the manager logged
  // out, as does a missing or undecodable file.
  if (std::string_view(text).starts_with(kSealedMagic)) {
    if (!protector_) return;
    auto opened = protector_->open(text);
    if (!opened) {
      util::logf("[auth] the saved session cannot be opened: {}", opened.error().message);
      return;
    }
    text = std::move(*opened);
  }
  std::vector<net::Cookie> cookies;
  std::string user;
  if (!decodeSessionData(text, cookies, user)) return;
  {
    std::lock_guard lock(mu_);
    jar_->set(base_, cookies);
    username_ = user;
    logged_in_ = true;
  }
  // The restored session holds only until this check; an answer other than 200 clears it again.
  VerifySession();
}

std::unique_ptr<AuthManager> NewAuthManager(AuthOptions options) {
  auto m = std::make_unique<AuthManager>(std::move(options));
  m->restore();
  return m;
}

Client NewClient(AuthManager& auth) {
  Client c;
  c.BaseURL = auth.BaseURL();
  c.transport = auth.Transport();
  // The client keeps the jar current at this moment; a later Logout replaces the manager's jar but
  // not this one.
  c.jar = auth.CookieJar();
  return c;
}

}  // namespace quivlet::api
