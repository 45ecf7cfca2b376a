// Sample game servers for demonstrations: UDP sockets on 127.0.0.1 that answer A2S_INFO
// (after a challenge, as current servers do) and A2S_PLAYER from a public server's seed
// record, so the program's local data source gets live answers. One thread polls them all.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <cstring>

#include "standin_state.h"

namespace quivlet::standin {

namespace {

using Bytes = std::string;

// Fixed challenge token: 'A' replies carry it, and a request counts as challenged only when its
// last four bytes equal it.
constexpr char kChallenge[4] = {0x0b, 0x2e, 0x5a, 0x71};

void putString(Bytes& b, const std::string& s) {
  b += s;
  b.push_back('\0');
}

template <typename T>
void putLE(Bytes& b, T v) {
  char raw[sizeof v];
  // Copies the value's bytes in memory order, so integers and the float go out in the protocol's
  // little-endian layout on this machine.
  std::memcpy(raw, &v, sizeof v);  // the machine is little-endian, as the protocol
  b.append(raw, sizeof v);
}

std::string text(const json& j, const char* key, const char* fallback = "") {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

int number(const json& j, const char* key, int fallback = 0) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<int>() : fallback;
}

Bytes infoAnswer(const json& s) {
  Bytes b("\xff\xff\xff\xff" "I", 5);
  b.push_back(17);
  putString(b, text(s, "name"));
  putString(b, text(s, "map"));
  putString(b, "left4dead2");
  putString(b, text(s, "game_desc", "Left 4 Dead 2"));
  putLE<uint16_t>(b, 550);
  // players_online falls back to the number of player_list entries, so a record with a list but no
  // count still reports its players.
  int listed = static_cast<int>(s.value("player_list", json::array()).size());
  b.push_back(static_cast<char>(number(s, "players_online", listed)));
  b.push_back(static_cast<char>(number(s, "players_max", 8)));
  b.push_back(static_cast<char>(number(s, "bots")));
  b.push_back(text(s, "server_type", "d").c_str()[0]);
  b.push_back(text(s, "environment", "l").c_str()[0]);
  b.push_back(0);  // public
  b.push_back(static_cast<char>(number(s, "vac", 1)));
  putString(b, text(s, "version", "2.2.4.2"));
  b.push_back(0x20);  // keywords follow
  putString(b, text(s, "keywords"));
  return b;
}

Bytes playersAnswer(const json& s) {
  json players = s.value("player_list", json::array());
  Bytes b("\xff\xff\xff\xff" "D", 5);  // split: D would extend the hex escape
  // The count and each index are single bytes, so more than 255 players wrap around.
  b.push_back(static_cast<char>(players.size()));
  int index = 0;
  for (const json& p : players) {
    b.push_back(static_cast<char>(index++));
    putString(b, text(p, "name"));
    putLE<int32_t>(b, number(p, "score"));
    // A player with no "duration" is reported as connected for 60 seconds.
    putLE<float>(b, p.value("duration", 60.0f));
  }
  return b;
}

Bytes challengeAnswer() { return Bytes("\xff\xff\xff\xff" "A", 5) + Bytes(kChallenge, 4); }

// The answer to one request, or nothing for what a game server would ignore.
std::optional<Bytes> answer(std::string_view q, const json& server) {
  // Every valid request starts with four 0xFF bytes and a type byte; anything shorter or different
  // gets no reply at all.
  if (q.size() < 5 || q.substr(0, 4) != std::string_view("\xff\xff\xff\xff", 4)) return {};
  bool challenged = q.size() >= 4 && q.substr(q.size() - 4) == std::string_view(kChallenge, 4);
  // 25 bytes is the header, 'T' and the null-ended query string; a bare 25-byte query gets the
  // challenge, and the same query resent with the token appended (29 bytes) gets the info reply.
  if (q[4] == 'T' && q.size() >= 25) return challenged ? infoAnswer(server) : challengeAnswer();
  // 9 bytes is the header, 'U' and a four-byte challenge field.
  if (q[4] == 'U' && q.size() >= 9) return challenged ? playersAnswer(server) : challengeAnswer();
  return {};
}

}  // namespace

// sockets[i] answers with records[i]; both vectors are filled together before the thread starts
// and are not changed afterwards.
struct GameServerFleet {
  std::vector<int> sockets;
  std::vector<json> records;
  std::atomic<bool> stopping{false};
  std::thread thread;

  // Joins before closing, so the polling thread never touches a closed descriptor; the 200 ms poll
  // timeout bounds how long the join waits.
  ~GameServerFleet() {
    stopping = true;
    if (thread.joinable()) thread.join();
    for (int fd : sockets) ::close(fd);
  }

  void run() {
    std::vector<pollfd> fds;
    for (int fd : sockets) fds.push_back({fd, POLLIN, 0});
    // Datagrams longer than 1400 bytes are truncated by recvfrom.
    char buf[1400];
    while (!stopping) {
      // Timeouts and poll errors simply loop, so stopping is rechecked at least every 200 ms.
      if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        if (auto a = answer(std::string_view(buf, static_cast<size_t>(n)), records[i]))
          ::sendto(fds[i].fd, a->data(), a->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }
};

// Takes at most n public servers that are online, in list order, and stops at the first socket,
// bind or getsockname failure, keeping those already made.
std::vector<std::string> Standin::startGameServers(int n) {
  State& s = *state_;
  std::vector<std::string> addresses;
  auto fleet = std::make_shared<GameServerFleet>();
  for (json& server : s.publicServers) {
    if (static_cast<int>(addresses.size()) >= n) break;
    if (!server.value("online", false)) continue;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
    // at.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
      ::close(fd);
      break;
    }
    std::string address = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    // Writes the local address into the shared public record, and the fleet keeps its own copy
    // that already carries it.
    server["server_address"] = address;
    fleet->sockets.push_back(fd);
    fleet->records.push_back(server);
    addresses.push_back(address);
  }
  // A raw pointer is enough because s.gameServers keeps the fleet alive, and its destructor joins
  // this thread before the fleet is freed.
  fleet->thread = std::thread([f = fleet.get()] { f->run(); });
  // Replacing an earlier fleet destroys it, which stops its thread and closes its sockets.
  s.gameServers = std::move(fleet);
  return addresses;
}

void Standin::setDemo(bool on) { state_->demo = on; }

}  // namespace quivlet::standin
