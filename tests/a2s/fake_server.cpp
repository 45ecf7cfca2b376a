/*
 * Runs a scripted A2S server on a loopback UDP port and builds the answer datagrams that scripts
 * return. The constructor binds two loopback sockets and starts a thread. serve() reads each
 * request, records it, asks the Script for replies and sends each one back, either from the main
 * socket or, for from_stranger replies, from the second socket so the client sees another port.
 * info_answer, challenge_answer, players_answer and split_answer encode answers, and game_server
 * combines them into a script that asks for challenges the way a game server does. The destructor
 * stops and joins the thread before it closes both sockets.
 */
#include "a2s/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace quivlet::a2s::testing {

namespace {

// The address's port stays zero from value-initialisation, so the system picks a free port and
// getsockname reads it back. Throws if the socket cannot be created or bound.
int bind_loopback(uint16_t* port_out) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) throw std::runtime_error("socket");
  // One fake server may stand for thousands of addresses with 200 requests waiting at
  // once; on a busy machine its thread can fall behind, and a dropped request would turn
  // into a server that seems offline.
  int rcvbuf = 1 << 20;
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  if (port_out) *port_out = ntohs(a.sin_port);
  return s;
}

// A2S strings are NUL-terminated, so an empty string still takes one byte.
void put_string(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// Writes the low width bytes of v, least significant first; put_le(b, 27015, 2) pushes 0x87 then
// 0x69.
void put_le(Bytes& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

FakeServer::FakeServer(Script script) : script_(std::move(script)) {
  sock_ = bind_loopback(&port_);
  stranger_ = bind_loopback(nullptr);
  thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
  // The serving thread checks stop_ after each poll, which times out every 20 ms, so join returns
  // within about one timeout plus any script run already under way.
  stop_ = true;
  thread_.join();
  ::close(sock_);
  ::close(stranger_);
}

std::vector<Bytes> FakeServer::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

void FakeServer::serve() {
  uint8_t buf[65536];
  while (!stop_) {
    pollfd p{sock_, POLLIN, 0};
    // A timeout and a poll error both loop back to check stop_ again.
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    Bytes request(buf, buf + n);
    {
      std::lock_guard lock(mu_);
      // Only the first 64 requests are kept for requests(); count_ goes on counting past that.
      if (seen_.size() < 64) seen_.push_back(request);
    }
    std::vector<Reply> replies = script_(request);
    // Counted once the answers are decided and before they leave, so a client that has
    // its answer always sees the request counted.
    ++count_;
    for (const Reply& r : replies) {
      // Whichever socket sends the reply, it goes to the address the request came from.
      int s = r.from_stranger ? stranger_ : sock_;
      ::sendto(s, r.data.data(), r.data.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
}

Bytes info_answer(const InfoFields& f) {
  Bytes b{0xFF, 0xFF, 0xFF, 0xFF, 'I', f.protocol};
  put_string(b, f.name);
  put_string(b, f.map);
  put_string(b, f.folder);
  put_string(b, f.game);
  put_le(b, f.appid, 2);
  for (uint8_t v : {f.players, f.max_players, f.bots, f.type, f.env, f.visibility, f.vac})
    b.push_back(v);
  put_string(b, f.version);
  if (f.keywords) {
    // The extra-data flag announces the port, keywords and game id fields, written in that order
    // below; without keywords the answer ends at the version string.
    b.push_back(0x80 | 0x20 | 0x01);
    put_le(b, 27015, 2);
    put_string(b, *f.keywords);
    put_le(b, 550, 8);
  }
  return b;
}

Bytes challenge_answer(const Challenge& c) {
  return Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'A', c[0], c[1], c[2], c[3]};
}

Bytes players_answer(const std::vector<A2SPlayer>& players) {
  // The count and each index are single bytes, so they hold the list size modulo 256.
  Bytes b{0xFF, 0xFF, 0xFF, 0xFF, 'D', uint8_t(players.size())};
  uint8_t index = 0;
  for (const A2SPlayer& p : players) {
    b.push_back(index++);
    put_string(b, p.Name);
    put_le(b, uint32_t(p.Score), 4);
    // The duration is narrowed to float32 before its bits are written, so only values a float can
    // hold round-trip exactly.
    put_le(b, std::bit_cast<uint32_t>(float(p.Duration)), 4);
  }
  return b;
}

std::vector<Bytes> split_answer(const Bytes& answer, uint32_t id, size_t chunk) {
  // Rounds up: 5000 bytes in chunks of 1248 gives 5 fragments, the last carrying 8 bytes. Each
  // header stores the configured chunk size, even on a shorter last fragment, and id is written
  // unchanged, high bit included.
  size_t total = (answer.size() + chunk - 1) / chunk;
  std::vector<Bytes> out;
  for (size_t i = 0; i < total; ++i) {
    Bytes f{0xFE, 0xFF, 0xFF, 0xFF};
    put_le(f, id, 4);
    f.push_back(uint8_t(total));
    f.push_back(uint8_t(i));
    put_le(f, chunk, 2);
    size_t from = i * chunk, to = std::min(answer.size(), from + chunk);
    f.insert(f.end(), answer.begin() + ptrdiff_t(from), answer.begin() + ptrdiff_t(to));
    out.push_back(std::move(f));
  }
  return out;
}

FakeServer::Script game_server(GameServerSetup s) {
  return [s](const Bytes& req) -> std::vector<Reply> {
    // Requests too short to carry a type byte get no reply.
    if (req.size() < 5) return {};
    Challenge got{};
    // Info requests carry the challenge after their 25 bytes (29 in all), and player requests
    // carry it at bytes 5 to 8. A 25-byte info request has no challenge and leaves got zeroed.
    bool has_challenge = req.size() >= 9 && req[4] == 'U';
    if (req[4] == 'T' && req.size() == 29) {
      std::memcpy(got.data(), req.data() + 25, 4);
      has_challenge = true;
    } else if (req[4] == 'U' && req.size() >= 9) {
      std::memcpy(got.data(), req.data() + 5, 4);
    }
    // A request without a challenge never counts as matching, even when s.challenge is all zeros.
    bool challenge_ok = has_challenge && got == s.challenge;
    if (req[4] == 'T') {
      if (s.info_challenge && !challenge_ok) return {{challenge_answer(s.challenge)}};
      return {{info_answer(s.info)}};
    }
    if (req[4] == 'U') {
      // Player requests always need the challenge, whatever info_challenge says.
      if (!challenge_ok) return {{challenge_answer(s.challenge)}};
      Bytes list = players_answer(s.players);
      if (s.split_chunk == 0) return {{list}};
      std::vector<Reply> out;
      // Split player lists always use answer id 0x0123.
      for (Bytes& f : split_answer(list, 0x0123, s.split_chunk)) out.push_back({std::move(f)});
      return out;
    }
    return {};
  };
}

}  // namespace quivlet::a2s::testing
