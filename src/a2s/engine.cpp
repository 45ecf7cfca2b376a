#include "a2s/engine.h"

#include <array>
#include <asio.hpp>
#include <future>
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
  LogBatch lines_;
  bool flush_queued_ = false;
};

struct Engine::Loop {
  asio::io_context io{1};
  Journal journal{io};
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::thread thread;

  Loop() : thread([this] { io.run(); }) {}
  ~Loop() {
    guard.reset();
    io.stop();
    thread.join();
  }
};

namespace {

struct Ctx {
  asio::io_context& io;
  const EngineOptions& opt;
  Journal& log;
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

void resolve(Ctx ctx, const HostPort& hp, EndpointHandler done) {
  if (!ctx.opt.loopback_only) return resolve_any(ctx, hp, std::move(done));
  resolve_any(ctx, hp, [done = std::move(done)](std::optional<udp::endpoint> ep) {
    if (ep && !endpoint_allowed(ep->address().to_string(), true)) ep.reset();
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

// ---- one socket, request/answer exchanges under a deadline ----

enum class Exchange { Answered, WriteFailed, NoAnswer };

class Conversation : public std::enable_shared_from_this<Conversation> {
 public:
  using Handler = std::function<void(Exchange, const std::string& error)>;

  explicit Conversation(asio::io_context& io) : sock_(io), timer_(io) {}

  bool open(const udp::endpoint& ep) {
    asio::error_code ec;
    sock_.open(ep.protocol(), ec);
    if (!ec) sock_.non_blocking(true, ec);
    if (!ec) sock_.connect(ep, ec);
    return !ec;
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
      asio::error_code ignored;
      self->sock_.cancel(ignored);  // the pending read ends with "aborted"
    });
    sock_.async_send(asio::buffer(request_), [self, g](const asio::error_code& ec, size_t) {
      if (!self->active_ || g != self->gen_) return;
      if (ec) return self->finish(Exchange::WriteFailed, ec.message());
      self->receive(g);
    });
  }

  const Bytes& answer() const { return answer_; }

 private:
  // Waits for readiness, then reads every datagram already queued: no read is attempted
  // before one can succeed.
  void receive(unsigned g) {
    auto self = shared_from_this();
    sock_.async_wait(udp::socket::wait_read, [self, g](const asio::error_code& ec) {
      if (!self->active_ || g != self->gen_) return;
      if (ec) return self->finish(Exchange::NoAnswer, ec.message());
      self->read_queued(g);
    });
  }

  void read_queued(unsigned g) {
    for (;;) {
      asio::error_code ec;
      size_t n = sock_.receive(asio::buffer(buf_), 0, ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) return receive(g);
      if (ec) return finish(Exchange::NoAnswer, ec.message());
      ByteView d(buf_.data(), n);
      if (ignored_type_ && !is_split_fragment(d) && answer_type(d) == ignored_type_) continue;
      switch (assembler_.add(d)) {
        case SplitAssembler::Status::Complete:
          answer_ = assembler_.take_answer();
          return finish(Exchange::Answered, {});
        case SplitAssembler::Status::Incomplete:
          continue;
        case SplitAssembler::Status::Failed:
          return finish(Exchange::NoAnswer, "unusable split answer");
      }
    }
  }

  void finish(Exchange e, const std::string& error) {
    active_ = false;
    timer_.cancel();
    Handler h = std::move(done_);
    done_ = nullptr;
    h(e, error);
  }

  udp::socket sock_;
  asio::steady_timer timer_;
  std::array<uint8_t, kAnswerBuffer> buf_;
  unsigned gen_ = 0;
  bool active_ = false;
  uint8_t ignored_type_ = 0;
  Handler done_;
  Bytes request_;
  SplitAssembler assembler_;
  Bytes answer_;
};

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
    auto conv = std::make_shared<Conversation>(ctx_.io);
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
    conv_ = std::make_shared<Conversation>(ctx_.io);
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

Engine::Engine(EngineOptions options)
    : options_(std::move(options)), loop_(std::make_unique<Loop>()) {}

Engine::~Engine() = default;

ServerQueryResult Engine::query(const std::string& address) {
  auto p = std::make_shared<std::promise<ServerQueryResult>>();
  auto f = p->get_future();
  Ctx ctx{loop_->io, options_, loop_->journal};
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
  Ctx ctx{loop_->io, options_, loop_->journal};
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
  auto batch = std::make_shared<Batch>(Ctx{loop_->io, options_, loop_->journal}, addresses, std::move(cancel),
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
  return !ec && a.is_loopback();
}

Engine& shared_engine() {
  static Engine engine([] {
    EngineOptions options;
    options.loopback_only = a2s_loopback_only();
    return options;
  }());
  return engine;
}

ServerQueryResult queryA2S(const std::string& address) { return shared_engine().query(address); }

std::vector<A2SPlayer> queryA2SPlayers(const std::string& address) {
  return shared_engine().query_players(address);
}

}  // namespace quivlet::a2s
