// The local stand-in of the maker's web service: a small WordPress-like server on loopback
// that speaks the login form and the REST namespaces the program uses, over seed data read
// from a folder (tools/standin/data). Sessions live in memory: restarting the stand-in
// revokes every cookie it handed out, which is how tests exercise a revoked session.
//
// Routes (see README.md):
//   POST /wp-login.php                          log, pwd → logged-in cookie + 302 /wp-admin/
//   GET  /wp-json/l4d2/v1/status|me|groups/favorites|steam/friends|steam/user   (member)
//   POST/DELETE /wp-json/l4d2/v1/groups/favorites                              (member)
//   GET /wp-json/l4d2/v2/status|groups|groups/{name}/servers[/addresses]|public-servers[/addresses]
//        |servers/detail|stats/top|groups/public-panel                          (public)
// Member routes answer 401 with a WordPress error object when no one is logged in.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quivlet::standin {

class Standin {
 public:
  explicit Standin(std::filesystem::path data_dir);
  ~Standin();

  // Listens on host:port (port 0: a free port) and serves on a background thread.
  // Returns the base URL ("http://127.0.0.1:<port>"), or an empty text when binding failed.
  std::string start(const std::string& host = "127.0.0.1", int port = 0);
  void stop();
  // Blocks until stop() is called from another thread.
  void wait();

  // Forgets every session (as if the site revoked all logins).
  void revokeSessions();

  // Demonstration mode: the status answer (v2/status) carries "demo": true, so the program
  // can say that it shows sample data. Before start().
  void setDemo(bool on);
  // Starts up to n sample game servers on 127.0.0.1 (free UDP ports) that answer A2S_INFO
  // and A2S_PLAYER from the first n online public servers' records; those records' addresses
  // then name them. Before start(); they run until the stand-in is destroyed. Returns the
  // addresses.
  std::vector<std::string> startGameServers(int n);

 struct State;  // defined in standin_state.h, shared by the route files

 private:
  std::unique_ptr<State> state_;
};

// The folder of the seed data shipped with the sources.
std::filesystem::path defaultDataDir();

}  // namespace quivlet::standin
