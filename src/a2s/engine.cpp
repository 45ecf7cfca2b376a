#include "a2s/engine.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <asio.hpp>
#include <cerrno>
#include <cstring>
#include <future>
#include <unordered_map>
#include <thread>

#include "a2s/split.h"
#include "util/log.h"
#include "util/settings.h"

namespace quivlet::a2s {

using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// The per-server log lines of the loop, written in batches: a flush is queued behind the
// handlers already due when the first line of a batch arrives, so one write carries the
// lines of a whole round of answers. Lines keep their order; callers waiting on a result
// see its lines written before they wake.
class Journal {
 public:
  explicit Journal(asio::io_context& io) : io_(io) {}

  template <typename... Args>
  void addf(fmt::format_string<Args...> format, Args&&... args) {
    lines_.addf(format, std::forward<Args>(args)...);
    if (lines_.bytes() >= kFlushBytes) return flush();
    if (!flush_queued_) {
      flush_queued_ = true;
      asio::post(io_, [this] {
        flush_queued_ = false;
        lines_.flush();
      });
    }
  }
  void flush() { lines_.flush(); }

 private:
  static constexpr size_t kFlushBytes = 64 * 1024;
  asio::io_context& io_;
  util::LogBatch lines_;
  bool flush_queued_ = false;
};

namespace {

class SharedPorts;

struct Ctx {
  asio::io_context& io;
  const EngineOptions& opt;
  Journal& log;
  SharedPorts& ports;
};

// Byte 4 of an answer printed the way a character of that code point prints.
std::string as_char(uint8_t b) {
  std::string s;
  if (b < 0x80) {
    s.push_back(char(b));
  } else {
    s.push_back(char(0xC0 | (b >> 6)));
    s.push_back(char(0x80 | (b & 0x3F)));
  }
  return s;
}

// ---- address → endpoint ----

using EndpointHandler = std::function<void(std::optional<udp::endpoint>)>;

std::optional<udp::endpoint> literal_endpoint(const std::string& ip, uint16_t port) {
  asio::error_code ec;
  asio::ip::address a = asio::ip::make_address(ip, ec);
  if (ec) return std::nullopt;
  return udp::endpoint(a, port);
}

struct Resolution {
  explicit Resolution(asio::io_context& io) : resolver(io), timer(io) {}
  udp::resolver resolver;
  asio::steady_timer timer;
  bool finished = false;
  EndpointHandler done;
};

void resolve_any(Ctx ctx, const HostPort& hp, EndpointHandler done);

// The one rule behind endpoint_allowed, on a resolved address.
bool address_allowed(const asio::ip::address& a, bool loopback_only) {
  return !loopback_only || a.is_loopback();
}

void resolve(Ctx ctx, const HostPort& hp, EndpointHandler done) {
  if (!ctx.opt.loopback_only) return resolve_any(ctx, hp, std::move(done));
  resolve_any(ctx, hp, [done = std::move(done)](std::optional<udp::endpoint> ep) {
    if (ep && !address_allowed(ep->address(), true)) ep.reset();
    done(ep);
  });
}

void resolve_any(Ctx ctx, const HostPort& hp, EndpointHandler done) {
  if (ctx.opt.address_map) {
    std::optional<Endpoint> e = ctx.opt.address_map(hp);
    done(e ? literal_endpoint(e->ip, e->port) : std::nullopt);
    return;
  }
  if (auto ep = literal_endpoint(hp.host, hp.port)) {
    done(ep);
    return;
  }
  auto st = std::make_shared<Resolution>(ctx.io);
  st->done = std::move(done);
  st->timer.expires_after(ctx.opt.resolve_limit);
  st->timer.async_wait([st](const asio::error_code& ec) {
    if (ec || st->finished) return;
    st->finished = true;
    st->resolver.cancel();
    st->done(std::nullopt);
  });
  st->resolver.async_resolve(
      hp.host, std::to_string(hp.port), udp::resolver::numeric_service,
      [st](const asio::error_code& ec, const udp::resolver::results_type& results) {
        if (st->finished) return;
        st->finished = true;
        st->timer.cancel();
        if (ec || results.empty())
          st->done(std::nullopt);
        else
          st->done(results.begin()->endpoint());
      });
}

// ---- shared sockets, request/answer exchanges under a deadline ----

class Conversation;

// A server's address and port as the reply path compares them: raw socket address bytes.
struct PeerKey {
  std::array<uint8_t, 16> addr{};  // an IPv4 address fills the first four bytes
  uint16_t port = 0;               // as sent on the wire
  bool v6 = false;
  bool operator==(const PeerKey&) const = default;

  static std::optional<PeerKey> of(const void* sa, size_t len) {
    PeerKey k;
    sa_family_t family;
    if (len < sizeof family) return std::nullopt;
    std::memcpy(&family, sa, sizeof family);
    if (family == AF_INET && len >= sizeof(sockaddr_in)) {
      sockaddr_in in;
      std::memcpy(&in, sa, sizeof in);
      std::memcpy(k.addr.data(), &in.sin_addr, 4);
      k.port = in.sin_port;
      return k;
    }
    if (family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
      sockaddr_in6 in6;
      std::memcpy(&in6, sa, sizeof in6);
      std::memcpy(k.addr.data(), &in6.sin6_addr, 16);
      k.port = in6.sin6_port;
      k.v6 = true;
      return k;
    }
    return std::nullopt;
  }
  static PeerKey of(const udp::endpoint& ep) { return of(ep.data(), ep.size()).value_or(PeerKey{}); }
};

struct PeerKeyHash {
  size_t operator()(const PeerKey& k) const {
    uint64_t a, b;
    std::memcpy(&a, k.addr.data(), 8);
    std::memcpy(&b, k.addr.data() + 8, 8);
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (h_mix(k.port) << 1));
    return size_t(h ^ (h >> 29));
  }
  static uint64_t h_mix(uint16_t port) { return uint64_t(port) * 0xBF58476D1CE4E5B9ull; }
};

template <typename T>
using PeerMap = std::unordered_map<PeerKey, T, PeerKeyHash>;

// The datagram sockets every conversation of the loop sends and receives on. A socket
// serves at most kPeersPerPort servers, and never two conversations with the same server:
// each datagram goes to the conversation of its source address and port, and datagrams
// from anyone else are dropped. Readiness wakes one pass that reads every queued datagram
// in batches. The sockets also take the network's error reports (a closed port, an
// unreachable host), which end the exchange with that server at once.
class SharedPorts : public std::enable_shared_from_this<SharedPorts> {
 public:
  static constexpr size_t kPeersPerPort = 32;
  static constexpr int kReceiveBuffer = 1 << 20;  // asked for; the system may grant less

  struct Port {
    Port(asio::io_context& io, bool shared, bool v6) : sock(io), shared(shared), v6(v6) {}
    udp::socket sock;
    const bool shared;  // false: the port of one conversation, closed with it
    const bool v6;
    PeerMap<Conversation*> peers;
    bool waiting = false;
    std::vector<std::pair<std::shared_ptr<Conversation>, unsigned>> outbox;  // with exchange
  };

  SharedPorts(asio::io_context& io, std::chrono::milliseconds quiet_time)
      : io_(io), quiet_time_(quiet_time) {}

  // The port `c` talks to `peer` on; null when no socket could be opened. A server that is
  // being queried already, or was a moment ago (late answers may still be on their way),
  // gets a port of its own.
  std::shared_ptr<Port> attach(const udp::endpoint& ep, const PeerKey& peer, Conversation* c) {
    std::shared_ptr<Port> port;
    if (!busy_or_recent(peer)) {
      for (const auto& p : ports_)
        if (p->v6 == peer.v6 &&
            p->peers.size() < kPeersPerPort) {
          port = p;
          break;
        }
      if (!port && (port = open(ep.protocol(), true))) ports_.push_back(port);
    }
    if (!port) port = open(ep.protocol(), false);
    if (!port) return nullptr;
    port->peers.emplace(peer, c);
    if (port->shared) ++busy_[peer];
    if (!port->waiting) wait(port);
    return port;
  }

  void detach(const std::shared_ptr<Port>& port, const PeerKey& peer) {
    port->peers.erase(peer);
    if (!port->shared) {
      asio::error_code ignored;
      port->sock.close(ignored);
      return;
    }
    auto it = busy_.find(peer);
    if (it != busy_.end() && --it->second == 0) busy_.erase(it);
    recent_[peer] = Clock::now() + quiet_time_;
  }

 private:
  bool busy_or_recent(const PeerKey& peer) {
    if (busy_.contains(peer)) return true;
    auto now = Clock::now();
    if (recent_.size() >= prune_at_) {
      std::erase_if(recent_, [now](const auto& e) { return e.second <= now; });
      prune_at_ = std::max<size_t>(1024, recent_.size() * 2);
    }
    auto it = recent_.find(peer);
    return it != recent_.end() && it->second > now;
  }

  std::shared_ptr<Port> open(const udp& protocol, bool shared) {
    auto p = std::make_shared<Port>(io_, shared, protocol == udp::v6());
    asio::error_code ec;
    p->sock.open(protocol, ec);
    if (!ec) p->sock.bind(udp::endpoint(protocol, 0), ec);
    if (!ec) p->sock.non_blocking(true, ec);
    if (ec) return nullptr;
    if (shared) p->sock.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer), ec);
    int on = 1;
    int fd = p->sock.native_handle();
    if (protocol == udp::v4())
      setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    else
      setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    return p;
  }

  // Shared ports stay armed, so stray datagrams never wait for the next server there.
  void wait(const std::shared_ptr<Port>& port) {
    port->waiting = true;
    port->sock.async_wait(udp::socket::wait_read,
                          [self = shared_from_this(), port](const asio::error_code& ec) {
                            port->waiting = false;
                            if (ec || !port->sock.is_open()) return;
                            self->drain(*port);
                            if (port->sock.is_open() && !port->waiting) self->wait(port);
                          });
  }

 public:
  // Queues the request of exchange `gen` of `c`; the requests queued while the loop handles
  // one round of events leave together, a batch per system call.
  void send(const std::shared_ptr<Port>& port, std::shared_ptr<Conversation> c, unsigned gen) {
    if (port->outbox.empty()) outgoing_.push_back(port);
    port->outbox.emplace_back(std::move(c), gen);
    if (!send_queued_) {
      send_queued_ = true;
      asio::post(io_, [self = shared_from_this()] { self->flush_sends(); });
    }
  }

 private:
  void flush_sends();
  void drain(Port& port);
  void drain_errors(Port& port);

  asio::io_context& io_;
  std::chrono::milliseconds quiet_time_;
  std::vector<std::shared_ptr<Port>> ports_;
  PeerMap<int> busy_;                  // servers on a shared port now
  PeerMap<Clock::time_point> recent_;  // when each may share a port again
  size_t prune_at_ = 1024;
  std::vector<std::shared_ptr<Port>> outgoing_;  // ports with queued requests
  bool send_queued_ = false;
};

enum class Exchange { Answered, WriteFailed, NoAnswer };

class Conversation : public std::enable_shared_from_this<Conversation> {
 public:
  using Handler = std::function<void(Exchange, const std::string& error)>;

  Conversation(asio::io_context& io, SharedPorts& ports)
      : ports_(ports.shared_from_this()), timer_(io) {}
  ~Conversation() {
    if (port_) ports_->detach(port_, key_);
  }

  bool open(const udp::endpoint& ep) {
    peer_ = ep;
    key_ = PeerKey::of(ep);
    port_ = ports_->attach(ep, key_, this);
    return port_ != nullptr;
  }

  // Sends `request` and reads until one whole answer (single or reassembled) arrived,
  // reading fails, or the deadline passes. Single datagrams whose type byte is
  // `ignored_type` (a late answer to an earlier request) are skipped.
  void exchange(Bytes request, std::chrono::milliseconds deadline, Handler done,
                uint8_t ignored_type = 0) {
    unsigned g = ++gen_;
    ignored_type_ = ignored_type;
    active_ = true;
    done_ = std::move(done);
    request_ = std::move(request);
    assembler_ = SplitAssembler{};
    answer_.clear();
    auto self = shared_from_this();
    timer_.expires_after(deadline);
    timer_.async_wait([self, g](const asio::error_code& ec) {
      if (ec || !self->active_ || g != self->gen_) return;
      self->finish(Exchange::NoAnswer, asio::error::make_error_code(asio::error::timed_out).message());
    });
    ports_->send(port_, self, g);
  }

  const Bytes& answer() const { return answer_; }

  // For the sender: the request of exchange `g` while it still waits to go out.
  const Bytes* pending_request(unsigned g) const {
    return active_ && g == gen_ ? &request_ : nullptr;
  }
  const udp::endpoint& peer() const { return peer_; }
  // The request could not be sent without waiting: it goes out when the socket allows.
  void send_later(unsigned g) {
    port_->sock.async_send_to(asio::buffer(request_), peer_,
                              [self = shared_from_this(), g](const asio::error_code& ec, size_t) {
                                if (!self->active_ || g != self->gen_) return;
                                if (ec) self->finish(Exchange::WriteFailed, ec.message());
                              });
  }
  void send_failed(unsigned g, const std::string& error) {
    if (active_ && g == gen_) finish(Exchange::WriteFailed, error);
  }

  // One datagram from the server.
  void deliver(ByteView d) {
    if (!active_) return;
    if (ignored_type_ && !is_split_fragment(d) && answer_type(d) == ignored_type_) return;
    switch (assembler_.add(d)) {
      case SplitAssembler::Status::Complete:
        answer_ = assembler_.take_answer();
        return finish(Exchange::Answered, {});
      case SplitAssembler::Status::Incomplete:
        return;
      case SplitAssembler::Status::Failed:
        return finish(Exchange::NoAnswer, "unusable split answer");
    }
  }

  // The network reported the server unreachable.
  void fail(const std::string& error) {
    if (active_) finish(Exchange::NoAnswer, error);
  }

 private:
  void finish(Exchange e, const std::string& error) {
    active_ = false;
    timer_.cancel();
    Handler h = std::move(done_);
    done_ = nullptr;
    h(e, error);
  }

  std::shared_ptr<SharedPorts> ports_;
  std::shared_ptr<SharedPorts::Port> port_;
  udp::endpoint peer_;
  PeerKey key_;
  asio::steady_timer timer_;
  unsigned gen_ = 0;
  bool active_ = false;
  uint8_t ignored_type_ = 0;
  Handler done_;
  Bytes request_;
  SplitAssembler assembler_;
  Bytes answer_;
};

void SharedPorts::flush_sends() {
  constexpr size_t kBatch = 64;
  send_queued_ = false;
  std::vector<std::shared_ptr<Port>> ports = std::move(outgoing_);
  outgoing_.clear();
  std::array<mmsghdr, kBatch> msgs;
  std::array<iovec, kBatch> iovs;
  for (const auto& port : ports) {
    auto out = std::move(port->outbox);
    port->outbox.clear();
    // Requests whose exchange already ended stay behind.
    std::erase_if(out, [](const auto& e) { return !e.first->pending_request(e.second); });
    int fd = port->sock.native_handle();
    size_t at = 0;
    while (at < out.size()) {
      size_t n = std::min(kBatch, out.size() - at);
      for (size_t i = 0; i < n; ++i) {
        const auto& [conv, g] = out[at + i];
        const Bytes* req = conv->pending_request(g);
        iovs[i] = {const_cast<uint8_t*>(req->data()), req->size()};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iovs[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        msgs[i].msg_hdr.msg_name = const_cast<sockaddr*>(conv->peer().data());
        msgs[i].msg_hdr.msg_namelen = socklen_t(conv->peer().size());
      }
      int sent = sendmmsg(fd, msgs.data(), unsigned(n), MSG_DONTWAIT);
      if (sent > 0) {
        at += size_t(sent);
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        for (; at < out.size(); ++at) out[at].first->send_later(out[at].second);
      } else {
        // The first request failed; report it to its exchange and go on with the rest.
        std::string error =
            asio::error_code(sent < 0 ? errno : EIO, asio::system_category()).message();
        out[at].first->send_failed(out[at].second, error);
        ++at;
      }
    }
  }
}

// Reads every queued datagram, kBatch at a time, and hands each to its conversation.
void SharedPorts::drain(Port& port) {
  constexpr size_t kBatch = 16;
  static thread_local std::array<std::array<uint8_t, kAnswerBuffer>, kBatch> bufs;
  std::array<mmsghdr, kBatch> msgs;
  std::array<iovec, kBatch> iovs;
  std::array<sockaddr_storage, kBatch> from;
  int fd = port.sock.native_handle();
  drain_errors(port);
  for (;;) {
    if (!port.sock.is_open()) return;  // its only conversation ended
    for (size_t i = 0; i < kBatch; ++i) {
      iovs[i] = {bufs[i].data(), bufs[i].size()};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iovs[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      msgs[i].msg_hdr.msg_name = &from[i];
      msgs[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    int n = recvmmsg(fd, msgs.data(), kBatch, MSG_DONTWAIT, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      drain_errors(port);  // a network error report is waiting
      continue;
    }
    for (int i = 0; i < n; ++i) {
      std::optional<PeerKey> src = PeerKey::of(&from[i], msgs[i].msg_hdr.msg_namelen);
      if (!src) continue;
      auto it = port.peers.find(*src);
      if (it == port.peers.end()) continue;  // nobody here asked that address
      auto keep = it->second->shared_from_this();
      keep->deliver(ByteView(bufs[i].data(), msgs[i].msg_len));
      if (!port.sock.is_open()) return;
    }
    if (size_t(n) < kBatch) return;
  }
}

// Reads the socket's queued error reports; each names the address a datagram was sent to.
void SharedPorts::drain_errors(Port& port) {
  int fd = port.sock.native_handle();
  for (;;) {
    if (!port.sock.is_open()) return;
    sockaddr_storage to{};
    char control[512];
    uint8_t data[64];
    iovec iov{data, sizeof data};
    msghdr m{};
    m.msg_name = &to;
    m.msg_namelen = sizeof to;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    if (recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    int error = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
      if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
          (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
        sock_extended_err e;
        std::memcpy(&e, CMSG_DATA(c), sizeof e);
        error = int(e.ee_errno);
      }
    std::optional<PeerKey> dst = PeerKey::of(&to, m.msg_namelen);
    if (!error || !dst) continue;
    auto it = port.peers.find(*dst);
    if (it == port.peers.end()) continue;
    auto keep = it->second->shared_from_this();
    keep->fail(asio::error_code(error, asio::system_category()).message());
  }
}

// ---- A2S_PLAYER: two exchanges; failures are silent ----

using PlayersHandler = std::function<void(std::vector<A2SPlayer>)>;

class PlayerProbe : public std::enable_shared_from_this<PlayerProbe> {
 public:
  PlayerProbe(Ctx ctx, PlayersHandler done) : ctx_(ctx), done_(std::move(done)) {}

  void run(const std::string& address) {
    auto hp = split_host_port(complete_address(address));
    if (!hp) return done_({});
    auto self = shared_from_this();
    resolve(ctx_, *hp, [self](std::optional<udp::endpoint> ep) {
      if (!ep) return self->done_({});
      self->run(*ep);
    });
  }

  void run(const udp::endpoint& ep) {
    auto conv = std::make_shared<Conversation>(ctx_.io, ctx_.ports);
    if (!conv->open(ep)) return finish({});
    run(std::move(conv));
  }

  // Continues on the socket of the info exchange, which is already connected to the server.
  void run(std::shared_ptr<Conversation> conv) {
    conv_ = std::move(conv);
    auto self = shared_from_this();
    conv_->exchange(
        player_request(kNoChallenge), ctx_.opt.answer_deadline,
        [self](Exchange e, const std::string&) { self->on_first(e); }, kTypeInfo);
  }

 private:
  void on_first(Exchange e) {
    const Bytes& a = conv_->answer();
    if (e != Exchange::Answered || a.size() < 5) return finish({});
    Challenge ch = challenge_of(a).value_or(Challenge{0, 0, 0, 0});
    auto self = shared_from_this();
    conv_->exchange(
        player_request(ch), ctx_.opt.answer_deadline,
        [self](Exchange e2, const std::string&) { self->on_list(e2); }, kTypeInfo);
  }

  void on_list(Exchange e) {
    const Bytes& a = conv_->answer();
    if (e != Exchange::Answered || a.size() < 7 || a[4] != kTypePlayers) return finish({});
    finish(parse_players(a));
  }

  void finish(std::vector<A2SPlayer> players) {
    conv_.reset();
    PlayersHandler h = std::move(done_);
    h(std::move(players));
  }

  Ctx ctx_;
  PlayersHandler done_;
  std::shared_ptr<Conversation> conv_;
};

// ---- A2S_INFO (with the challenge), then the player list ----

using ResultHandler = std::function<void(ServerQueryResult)>;

class InfoProbe : public std::enable_shared_from_this<InfoProbe> {
 public:
  InfoProbe(Ctx ctx, std::string address, ResultHandler done)
      : ctx_(ctx), completed_(complete_address(address)), done_(std::move(done)) {
    result_.Address = std::move(address);
  }

  void run() {
    auto hp = split_host_port(completed_);
    if (!hp) return connect_failed();
    auto self = shared_from_this();
    resolve(ctx_, *hp, [self](std::optional<udp::endpoint> ep) { self->resolved(ep); });
  }

 private:
  void connect_failed() {
    ctx_.log.addf("[A2S] ✗ {} | 连接失败", completed_);
    finish();
  }

  void resolved(std::optional<udp::endpoint> ep) {
    if (!ep) return connect_failed();
    conv_ = std::make_shared<Conversation>(ctx_.io, ctx_.ports);
    if (!conv_->open(*ep)) return connect_failed();
    start_ = Clock::now();
    auto self = shared_from_this();
    conv_->exchange(info_request(), ctx_.opt.answer_deadline,
                    [self](Exchange e, const std::string& err) { self->on_info(e, err, false); });
  }

  void on_info(Exchange e, const std::string& err, bool challenged) {
    const char* what = challenged ? "info(challenge)" : "info";
    if (e == Exchange::WriteFailed) {
      ctx_.log.addf("[A2S] ✗ {} | {} 写入失败: {}", completed_, what, err);
      return finish();
    }
    const Bytes& a = conv_->answer();
    if (e == Exchange::NoAnswer || a.size() < (challenged ? 6u : 5u)) {
      ctx_.log.addf("[A2S] ✗ {} | {} 无响应", completed_, what);
      return finish();
    }
    if (!challenged) {
      if (auto ch = challenge_of(a)) {
        auto self = shared_from_this();
        conv_->exchange(
            info_request(*ch), ctx_.opt.answer_deadline,
            [self](Exchange e2, const std::string& err2) { self->on_info(e2, err2, true); });
        return;
      }
    }
    if (a[4] != kTypeInfo) {
      ctx_.log.addf("[A2S] ✗ {} | info 响应异常 (n={}, header={})", completed_, a.size(), as_char(a[4]));
      return finish();
    }
    result_.Ping =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    result_.Online = true;
    parse_info(a, result_);
    ctx_.log.addf("[A2S] ✓ {} | {} | {} | {}/{} 玩家 | {}ms", completed_, result_.Name, result_.Map,
         result_.PlayersOnline, result_.PlayersMax, result_.Ping);
    auto self = shared_from_this();
    auto players = std::make_shared<PlayerProbe>(ctx_, [self](std::vector<A2SPlayer> list) {
      if (!list.empty()) {
        self->ctx_.log.addf("[A2S]   ↳ {} | 玩家: {} 人", self->completed_, list.size());
        self->result_.PlayerList = std::move(list);
      }
      self->finish();
    });
    players->run(std::move(conv_));
  }

  void finish() {
    conv_.reset();
    ResultHandler h = std::move(done_);
    h(std::move(result_));
  }

  Ctx ctx_;
  std::string completed_;
  ResultHandler done_;
  ServerQueryResult result_;
  std::shared_ptr<Conversation> conv_;
  Clock::time_point start_;
};

// ---- many servers, at most opt.slots at once ----

class Batch : public std::enable_shared_from_this<Batch> {
 public:
  Batch(Ctx ctx, const std::vector<std::string>& addresses, std::shared_ptr<CancelFlag> cancel,
        Engine::ResultSink sink)
      : ctx_(ctx), addresses_(addresses), cancel_(std::move(cancel)), sink_(std::move(sink)) {
    outcome_.results.resize(addresses_.size());
  }

  std::future<Engine::BatchOutcome> future() { return promise_.get_future(); }

  void pump() {
    if (done_) return;
    size_t slots = std::max<size_t>(1, ctx_.opt.slots);
    while (running_ < slots && next_ < addresses_.size() && !cancel_->cancelled()) start(next_++);
    if (running_ == 0 && !done_) {
      done_ = true;
      ctx_.log.flush();
      promise_.set_value(std::move(outcome_));
    }
  }

 private:
  void start(size_t i) {
    ++running_;
    auto self = shared_from_this();
    auto probe = std::make_shared<InfoProbe>(ctx_, addresses_[i], [self, i](ServerQueryResult r) {
      self->outcome_.results[i] = std::move(r);
      if (self->outcome_.results[i].Online) ++self->outcome_.online;
      if (!self->cancel_->cancelled() && self->sink_) self->sink_(i, self->outcome_.results[i]);
      --self->running_;
      // Continue outside this probe's own call chain.
      asio::post(self->ctx_.io, [self] { self->pump(); });
    });
    probe->run();
  }

  Ctx ctx_;
  const std::vector<std::string>& addresses_;  // owned by the waiting caller
  std::shared_ptr<CancelFlag> cancel_;
  Engine::ResultSink sink_;
  Engine::BatchOutcome outcome_;
  std::promise<Engine::BatchOutcome> promise_;
  size_t next_ = 0;
  size_t running_ = 0;
  bool done_ = false;
};

}  // namespace

struct Engine::Loop {
  asio::io_context io{1};
  Journal journal{io};
  std::shared_ptr<SharedPorts> ports;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::thread thread;

  Loop() : thread([this] { io.run(); }) {}
  ~Loop() {
    guard.reset();
    io.stop();
    thread.join();
  }
};

Engine::Engine(EngineOptions options)
    : options_(std::move(options)), loop_(std::make_unique<Loop>()) {
  loop_->ports = std::make_shared<SharedPorts>(loop_->io, 2 * options_.answer_deadline);
}

Engine::~Engine() = default;

ServerQueryResult Engine::query(const std::string& address) {
  auto p = std::make_shared<std::promise<ServerQueryResult>>();
  auto f = p->get_future();
  Ctx ctx{loop_->io, options_, loop_->journal, *loop_->ports};
  asio::post(loop_->io, [ctx, address, p] {
    std::make_shared<InfoProbe>(ctx, address, [ctx, p](ServerQueryResult r) {
      ctx.log.flush();
      p->set_value(std::move(r));
    })->run();
  });
  return f.get();
}

std::vector<A2SPlayer> Engine::query_players(const std::string& address) {
  auto p = std::make_shared<std::promise<std::vector<A2SPlayer>>>();
  auto f = p->get_future();
  Ctx ctx{loop_->io, options_, loop_->journal, *loop_->ports};
  asio::post(loop_->io, [ctx, address, p] {
    std::make_shared<PlayerProbe>(ctx, [p](std::vector<A2SPlayer> list) {
      p->set_value(std::move(list));
    })->run(address);
  });
  return f.get();
}

Engine::BatchOutcome Engine::query_all(const std::vector<std::string>& addresses,
                                       std::shared_ptr<CancelFlag> cancel, ResultSink on_result) {
  if (!cancel) cancel = std::make_shared<CancelFlag>();
  auto batch = std::make_shared<Batch>(Ctx{loop_->io, options_, loop_->journal, *loop_->ports}, addresses, std::move(cancel),
                                       std::move(on_result));
  auto f = batch->future();
  asio::post(loop_->io, [batch] { batch->pump(); });
  return f.get();
}

std::shared_ptr<CancelFlag> Engine::replace_current_query() {
  auto fresh = std::make_shared<CancelFlag>();
  std::lock_guard lock(current_mu_);
  if (current_) current_->cancel();
  current_ = fresh;
  return fresh;
}

bool endpoint_allowed(const std::string& ip, bool loopback_only) {
  if (!loopback_only) return true;
  asio::error_code ec;
  asio::ip::address a = asio::ip::make_address(ip, ec);
  return !ec && address_allowed(a, loopback_only);
}

Engine& shared_engine() {
  static Engine engine([] {
    EngineOptions options;
    options.loopback_only = util::a2s_loopback_only();
    return options;
  }());
  return engine;
}

ServerQueryResult queryA2S(const std::string& address) { return shared_engine().query(address); }

std::vector<A2SPlayer> queryA2SPlayers(const std::string& address) {
  return shared_engine().query_players(address);
}

}  // namespace quivlet::a2s
