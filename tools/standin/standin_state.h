// Internals shared by the stand-in's route files: the server state and small reply helpers.
// Each area of the service keeps its routes in its own standin_<area>.cpp and registers them
// from one of the functions declared at the end.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "standin.h"

namespace quivlet::standin {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr char kCookiePrefix[] = "wordpress_logged_in_";
inline constexpr char kCookieHash[] = "3c7a9e5d";  // WordPress appends a hash of the site URL

json loadJson(const fs::path& p);
std::string randomToken();
std::string hexOf(const unsigned char* bytes, size_t n);  // lower-case
std::string lower(std::string s);
void sendJson(httplib::Response& r, const json& body, int status = 200);
void wpError(httplib::Response& r, int status, const std::string& code,
             const std::string& message);
inline json envelope(json data) { return json{{"success", true}, {"data", std::move(data)}}; }

struct GameServerFleet;  // standin_game_servers.cpp

struct Standin::State {
  fs::path dir;
  bool demo = false;
  std::shared_ptr<GameServerFleet> gameServers;
  json publicServers, groups, stats, steam, users;
  std::mutex mu;                                      // sessions and favourites
  std::map<std::string, std::string> sessions;        // token → user
  std::map<std::string, std::set<std::string>> favs;  // user → group names
  std::map<std::string, json> storage;                // object-storage records by name (mu)
  httplib::Server server;
  std::thread thread;

  std::string userOf(const httplib::Request& q) {
    std::string cookies = q.get_header_value("Cookie");
    std::lock_guard lock(mu);
    size_t pos = 0;
    while ((pos = cookies.find(kCookiePrefix, pos)) != std::string::npos) {
      size_t eq = cookies.find('=', pos);
      size_t end = cookies.find(';', pos);
      if (eq == std::string::npos) break;
      std::string value =
          cookies.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
      if (auto it = sessions.find(value); it != sessions.end()) return it->second;
      pos = eq;
    }
    return {};
  }

  const json* findGroup(const std::string& name) const {
    for (const json& g : groups)
      if (lower(g["group_name"].get<std::string>()) == lower(name)) return &g;
    return nullptr;
  }

  static json serverList(const json& servers, bool withPlayers) {
    json out = json::array();
    for (json s : servers) {
      if (!withPlayers) s.erase("player_list");
      out.push_back(std::move(s));
    }
    return out;
  }

  json groupInfo(const json& g) const {
    int online = 0, players = 0;
    for (const json& s : g["servers"]) {
      if (s["online"].get<bool>()) ++online;
      players += s["players_online"].get<int>();
    }
    return json{{"group_name", g["group_name"]},
                {"page_title", g["page_title"]},
                {"group_type", g["group_type"]},
                {"display_mode", g["display_mode"]},
                {"hide_players", g["hide_players"]},
                {"server_count", g["servers"].size()},
                {"online_count", online},
                {"total_players", players},
                {"group_avatar_url", g["group_avatar_url"]},
                {"group_intro", g["group_intro"]},
                {"creator_name", g["creator_name"]},
                {"creator_avatar", g["creator_avatar"]}};
  }

  json panelItem(const json& g, int extra) const {
    return json{{"group_name", g["group_name"]},
                {"page_title", g["page_title"]},
                {"group_intro", g["group_intro"]},
                {"group_avatar_url", g["group_avatar_url"]},
                {"creator_avatar", g["creator_avatar"]},
                {"favorite_count", g["favorite_count"].get<int>() + extra}};
  }

  int favoriteBonus(const std::string& group) {  // favourites added through the stand-in
    int n = 0;
    for (const auto& [user, set] : favs)
      for (const std::string& g : set)
        if (lower(g) == lower(group)) ++n;
    return n;
  }

  // The Steam binding of a member other than "ok" (steam.json "accounts": user → {"code",
  // "message"}): answers that state instead of the data and returns true.
  bool answerAccountState(const std::string& user, httplib::Response& r, bool friends) const {
    if (!steam.contains("accounts") || !steam["accounts"].contains(user)) return false;
    const json& a = steam["accounts"][user];
    std::string code = a.value("code", "ok");
    if (code == "ok") return false;
    json d{{"code", code}, {"message", a.value("message", "")}};
    if (friends) {
      d["bound"] = code != "not_bound";
      d["bind_url"] = code == "not_bound" ? a.value("bind_url", "") : "";
      d["friends"] = json::array();
    }
    sendJson(r, envelope(d));
    return true;
  }

  void routes();
  void memberRoutes();
};

using State = Standin::State;

// Wraps a handler that needs a logged-in member: answers 401 with WordPress's error object
// when no session cookie is present, otherwise calls handler(user, request, response).
template <class Handler>
auto memberOnly(State& s, Handler handler) {
  return [&s, handler](const httplib::Request& q, httplib::Response& r) {
    std::string user = s.userOf(q);
    if (user.empty()) return wpError(r, 401, "rest_not_logged_in", "您尚未登录。");
    handler(user, q, r);
  };
}

// Route groups kept in their own files; each is called once from the constructor.
void communityRoutes(State& s);  // maps, comments, profiles, feedback, cloud favourites, presets
void workshopRoutes(State& s);   // the workshop proxy namespace
void storageRoutes(State& s);    // object storage records and the chat-completions endpoint
void downloadFileRoutes(State& s);  // generated files sent at a chosen pace, for downloads

}  // namespace quivlet::standin
