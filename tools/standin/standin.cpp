/*
 * Runs a local HTTP service on cpp-httplib that answers login, status, group, server, favourite
 * and account endpoints from JSON files read once from a data directory. The constructor loads
 * five files into a shared State, seeds each user's favourite set, then registers every route
 * group before start binds and runs listen on a background thread. A successful login stores a
 * random hex token in the session map. Member routes find the caller through userOf and answer 401
 * when there is none. The mutex guards sessions and favourites, which handlers change while
 * serving.
 */
#include "standin_state.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#ifndef QUIVLET_STANDIN_DATA
#define QUIVLET_STANDIN_DATA "data"
#endif

namespace quivlet::standin {

// An unreadable file throws here. Malformed JSON throws from the parser, so either failure aborts
// construction.
json loadJson(const fs::path& p) {
  std::ifstream in(p);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return json::parse(in);
}

// Writes two lowercase hex digits per byte, high nibble first: 0xA7 becomes "a7".
std::string hexOf(const unsigned char* bytes, size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 15]);
  }
  return out;
}

// 16 random bytes give a 32-character token.
std::string randomToken() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  return hexOf(b, sizeof b);
}

std::string lower(std::string s) {
  // The cast to unsigned char keeps bytes above 0x7F out of tolower's negative range, which is
  // undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void sendJson(httplib::Response& r, const json& body, int status) {
  r.status = status;
  r.set_content(body.dump(), "application/json; charset=UTF-8");
}

void wpError(httplib::Response& r, int status, const std::string& code,
             const std::string& message) {
  // The error body has code, message and data.status, with the HTTP status repeated inside data.
  sendJson(r, json{{"code", code}, {"message", message}, {"data", {{"status", status}}}}, status);
}

// If any of the five files fails to load, the constructor throws before any route is registered.
Standin::Standin(fs::path data_dir) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.dir = std::move(data_dir);
  s.publicServers = loadJson(s.dir / "public_servers.json");
  s.groups = loadJson(s.dir / "groups.json");
  s.stats = loadJson(s.dir / "stats.json");
  s.steam = loadJson(s.dir / "steam.json");
  s.users = loadJson(s.dir / "users.json");
  for (const auto& [name, u] : s.users.items())
    for (const json& g : u["group_favorites"]) s.favs[name].insert(g.get<std::string>());
  // All routes are registered before start, because listening then runs on another thread.
  s.routes();
  s.memberRoutes();
  communityRoutes(s);
  workshopRoutes(s);
  storageRoutes(s);
  downloadFileRoutes(s);
}

Standin::~Standin() { stop(); }

std::string Standin::start(const std::string& host, int port) {
  State& s = *state_;
  // Port 0 asks for any free port and returns the one chosen. Otherwise the bool from bind_to_port
  // maps to the requested port or -1.
  int bound = port == 0 ? s.server.bind_to_any_port(host.c_str())
                        : (s.server.bind_to_port(host.c_str(), port) ? port : -1);
  // An empty string signals a bind failure, and no thread is started.
  if (bound <= 0) return {};
  // The lambda captures State by reference. The unique_ptr keeps it alive until the destructor's
  // stop has joined this thread.
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  // Polls up to 1000 times at 2 ms, about two seconds, and returns the URL even if the server
  // never reports running.
  for (int i = 0; i < 1000 && !s.server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + h + ":" + std::to_string(bound);
}

void Standin::stop() {
  // Returns early when never started or already joined, so the destructor's call after an explicit
  // stop does nothing.
  if (!state_ || !state_->thread.joinable()) return;
  state_->server.stop();
  state_->thread.join();
}

void Standin::wait() {
  while (state_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void Standin::revokeSessions() {
  std::lock_guard lock(state_->mu);
  // Tokens issued earlier no longer map to a user in the session map.
  state_->sessions.clear();
}

// The directory comes from a compile-time macro and defaults to the relative path "data".
fs::path defaultDataDir() { return QUIVLET_STANDIN_DATA; }

void Standin::State::routes() {
  server.set_keep_alive_timeout(1);

  server.Post("/wp-login.php", [this](const httplib::Request& q, httplib::Response& r) {
    // Takes the log and pwd form fields. On a match, it records token→user under mu, sets two
    // cookies and redirects with 302.
    std::string user = q.get_param_value("log"), pwd = q.get_param_value("pwd");
    auto it = users.find(user);
    if (it != users.end() && (*it)["password"] == pwd) {
      std::string token = randomToken();
      {
        std::lock_guard lock(mu);
        sessions[token] = user;
      }
      r.set_header("Set-Cookie", "wordpress_test_cookie=WP%20Cookie%20check; path=/");
      // A second Set-Cookie header carries the session token under the name built from
      // kCookiePrefix and kCookieHash.
      r.headers.emplace("Set-Cookie", std::string(kCookiePrefix) + kCookieHash + "=" + token +
                                          "; path=/; HttpOnly");
      r.set_redirect("/wp-admin/", 302);
      return;
    }
    // A failed login still answers 200, with an HTML page whose login_error div carries the
    // message.
    r.set_header("Set-Cookie", "wordpress_test_cookie=WP%20Cookie%20check; path=/");
    r.set_content(
        "<!DOCTYPE html><html><body><div "
        "id=\"login_error\"><strong>错误：</strong>用户名或密码不正确。</div>"
        "<form name=\"loginform\" action=\"/wp-login.php\" method=\"post\"></form></body></html>",
        "text/html; charset=UTF-8");
  });
  server.Get("/wp-admin/", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<!DOCTYPE html><html><body>仪表盘</body></html>", "text/html; charset=UTF-8");
  });

  const std::string v2 = "/wp-json/l4d2/v2";
  server.Get(v2 + "/status", [this](const httplib::Request&, httplib::Response& r) {
    std::time_t now = std::time(nullptr);
    char buf[32];
    // The time is formatted as UTC "YYYY-MM-DD HH:MM:SS".
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
    json data{{"last_cron_run", buf}};
    // The "demo" key appears only when the demo flag is set.
    if (demo) data["demo"] = true;
    sendJson(r, envelope(std::move(data)));
  });
  server.Get(v2 + "/groups", [this](const httplib::Request&, httplib::Response& r) {
    json list = json::array();
    for (const json& g : groups) list.push_back(groupInfo(g));
    sendJson(r, envelope(list));
  });
  server.Get(v2 + "/groups/public-panel", [this](const httplib::Request&, httplib::Response& r) {
    json items = json::array();
    // The lock is held while the bonuses are computed, because the favourites handlers change favs
    // under the same mutex.
    std::lock_guard lock(mu);
    for (const json& g : groups)
      if (g["group_type"] != "public")
        items.push_back(panelItem(g, favoriteBonus(g["group_name"])));
    sendJson(r, envelope({{"groups", items}}));
  });
  server.Get(R"(/wp-json/l4d2/v2/groups/(.+)/servers/addresses)",
             [this](const httplib::Request& q, httplib::Response& r) {
               // The group name is the regex capture in matches[1], and an unknown name gives 404.
               const json* g = findGroup(q.matches[1]);
               if (!g) return wpError(r, 404, "group_not_found", "组服不存在");
               json list = json::array();
               for (const json& s : (*g)["servers"]) list.push_back(s["server_address"]);
               sendJson(r, envelope(list));
             });
  server.Get(R"(/wp-json/l4d2/v2/groups/(.+)/servers)", [this](const httplib::Request& q,
                                                               httplib::Response& r) {
    const json* g = findGroup(q.matches[1]);
    if (!g) return wpError(r, 404, "group_not_found", "组服不存在");
    // Copies the group, drops favorite_count and display_mode, and replaces servers with
    // serverList's output. Players are included only when include_players is exactly "1".
    json d = *g;
    d.erase("favorite_count");
    d.erase("display_mode");
    d["servers"] = serverList((*g)["servers"], q.get_param_value("include_players") == "1");
    sendJson(r, envelope(d));
  });
  server.Get(v2 + "/public-servers", [this](const httplib::Request& q, httplib::Response& r) {
    sendJson(r, envelope(serverList(publicServers, q.get_param_value("include_players") == "1")));
  });
  server.Get(v2 + "/public-servers/addresses",
             [this](const httplib::Request&, httplib::Response& r) {
               json list = json::array();
               for (const json& s : publicServers) list.push_back(s["server_address"]);
               sendJson(r, envelope(list));
             });
  server.Get(v2 + "/servers/detail", [this](const httplib::Request& q, httplib::Response& r) {
    std::string addr = q.get_param_value("address");
    // Public servers are searched first, then each group's servers, and the first address match
    // answers. server_key and index are removed, and the player counts are nested under "players".
    auto answer = [&](const json& s) {
      json d = s;
      d.erase("server_key");
      d.erase("index");
      d["players"] = {{"online", s["players_online"]}, {"max", s["players_max"]}};
      sendJson(r, envelope(d));
    };
    for (const json& s : publicServers)
      if (s["server_address"] == addr) return answer(s);
    for (const json& g : groups)
      for (const json& s : g["servers"])
        if (s["server_address"] == addr) return answer(s);
    wpError(r, 404, "server_not_found", "服务器不存在");
  });
  server.Get(v2 + "/stats/top", [this](const httplib::Request&, httplib::Response& r) {
    sendJson(r, envelope(stats));
  });
}

void Standin::State::memberRoutes() {
  const std::string v1 = "/wp-json/l4d2/v1";
  // Wraps a handler. It resolves the session user, answers 401 when there is none, and otherwise
  // passes the user on.
  auto member = [this](auto handler) {
    return [this, handler](const httplib::Request& q, httplib::Response& r) {
      std::string user = userOf(q);
      if (user.empty()) return wpError(r, 401, "rest_not_logged_in", "您尚未登录。");
      handler(user, q, r);
    };
  };
  server.Get(v1 + "/status",
             member([](const std::string& user, const httplib::Request&, httplib::Response& r) {
               sendJson(r, envelope({{"logged_in", true}, {"user", user}}));
             }));
  server.Get(v1 + "/me",
             member([this](const std::string& user, const httplib::Request&, httplib::Response& r) {
               const json& u = users[user];
               sendJson(r, json{{"id", 1},
                                {"name", u["name"]},
                                {"email", u["email"]},
                                {"avatar_url", u["avatar_url"]}});
             }));
  server.Get(v1 + "/groups/favorites",
             member([this](const std::string& user, const httplib::Request&, httplib::Response& r) {
               // Names come in the set's sorted order. Items include only names still found as
               // groups, so items can be shorter than groups.
               json names = json::array(), items = json::array();
               std::lock_guard lock(mu);
               for (const std::string& name : favs[user]) {
                 names.push_back(name);
                 if (const json* g = findGroup(name))
                   items.push_back(panelItem(*g, favoriteBonus(name)));
               }
               sendJson(r, envelope({{"groups", names}, {"items", items}}));
             }));
  auto favOp = [this](bool add) {
    return [this, add](const std::string& user, const httplib::Request& q, httplib::Response& r) {
      // Parsing does not throw. A body that is not an object with a string group_name gets 400
      // before any lookup.
      json body = json::parse(q.body, nullptr, false);
      if (!body.is_object() || !body.contains("group_name") || !body["group_name"].is_string())
        return wpError(r, 400, "rest_invalid_param", "缺少参数：group_name");
      std::string name = body["group_name"];
      const json* g = findGroup(name);
      if (!g) return wpError(r, 404, "group_not_found", "组服不存在");
      std::lock_guard lock(mu);
      // The key stored is the group's own group_name from the data, not the request text.
      bool changed = add ? favs[user].insert((*g)["group_name"]).second
                         : favs[user].erase((*g)["group_name"]) > 0;
      json d = json::object();
      // added or removed appears only when the set changed. Repeating an add returns just
      // favorite_count.
      if (changed) d[add ? "added" : "removed"] = true;
      d["favorite_count"] = (*g)["favorite_count"].get<int>() + favoriteBonus(name);
      sendJson(r, envelope(d));
    };
  };
  server.Post(v1 + "/groups/favorites", member(favOp(true)));
  server.Delete(v1 + "/groups/favorites", member(favOp(false)));
  server.Get(v1 + "/steam/friends",
             member([this](const std::string& user, const httplib::Request& q, httplib::Response& r) {
               // answerAccountState may answer the request itself, and then it returns true.
               if (answerAccountState(user, r, true)) return;
               std::string filter = q.get_param_value("filter");
               json list = json::array();
               // The counters tally every friend before the filter. With three friends and one
               // offline, filter=online lists two, while total stays 3 and online is 2.
               int online = 0, ingame = 0, l4d2 = 0;
               for (const json& f : steam["friends"]) {
                 bool on = f["state"] != "offline", in = f["in_game"].get<bool>();
                 online += on;
                 ingame += in;
                 l4d2 += f["game_id"] == "550";
                 // Only "online" and "ingame" filter. Any other value lists everyone but echoes
                 // the text given.
                 if ((filter == "online" && !on) || (filter == "ingame" && !in)) continue;
                 list.push_back(f);
               }
               sendJson(r, envelope({{"code", "ok"},
                                     {"message", ""},
                                     {"bound", true},
                                     {"steamid", steam["steamid"]},
                                     {"bind_url", ""},
                                     {"filter", filter.empty() ? "all" : filter},
                                     {"cached", q.get_param_value("refresh") != "1"},
                                     {"updated_at", std::time(nullptr)},
                                     {"total", steam["friends"].size()},
                                     {"online", online},
                                     {"ingame", ingame},
                                     {"l4d2", l4d2},
                                     {"friends", list}}));
             }));
  server.Get(
      v1 + "/steam/user",
      member([this](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        if (answerAccountState(user, r, false)) return;
        std::string id = q.get_param_value("steamid");
        // The id must equal the stored steamid or the custom_url. Otherwise the reply is still
        // 200, with code not_found in the envelope.
        if (id != steam["user"]["steamid"] && id != steam["id_formats"]["custom_url"])
          return sendJson(r, envelope({{"code", "not_found"}, {"message", "未找到该 Steam 用户"}}));
        sendJson(r, envelope({{"code", "ok"},
                              {"message", ""},
                              {"cached", true},
                              {"updated_at", std::time(nullptr)},
                              {"user", steam["user"]},
                              {"recent_games", steam["recent_games"]},
                              {"id_formats", steam["id_formats"]}}));
      }));
}

}  // namespace quivlet::standin
