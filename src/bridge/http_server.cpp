/*
 * An HTTP/1.1 server with one asio event-loop thread and a worker pool. Impl accepts sockets and
 * wraps each one in a Conn. The Conn reads the head with readiness waits and non-blocking reads,
 * checks the size and length rules, and then reads the body. Ordinary requests are answered on a
 * worker, which posts its writes to the loop and waits for them. GET requests that the routes
 * accept as streams are pumped on the loop as chunked output. One timer per connection enforces
 * the idle, head, body and write deadlines by closing the socket. stop closes all connections,
 * joins the loop and the pool, and then runs out any completions still pending.
 */
#include "bridge/http_server.h"

#include <httplib.h>

#include <asio.hpp>
#include <atomic>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "bridge/http_wire.h"
#include "util/log.h"

namespace quivlet::bridge {

using asio::ip::tcp;
using http_wire::chunk;
using http_wire::has_token;
using http_wire::parse_head;
using http_wire::reason_of;
using http_wire::serialize_head;

namespace {

constexpr size_t kReadChunk = 8192;
// 1 << 20 is 1 MiB.
constexpr size_t kLingerBytes = 1 << 20;  // read and dropped after a refusal, at most
constexpr auto kLingerTime = std::chrono::seconds(2);

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}
}  // namespace

class Conn;

// Impl is shared so that the accept handler, push callbacks and the loop thread keep it alive.
// conns holds raw pointers that each Conn adds and removes itself, and it is read from other
// threads under conns_mu.
struct LoopbackHttpServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(HttpRoutes r, HttpServerOptions o) : routes(std::move(r)), opt(std::move(o)) {}

  HttpRoutes routes;
  HttpServerOptions opt;
  mutable std::mutex conns_mu;
  std::unordered_set<Conn*> conns;
  // The concurrency hint 1 matches the single thread that runs this context.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer accept_retry{io};
  std::unique_ptr<asio::thread_pool> pool;
  std::thread loop;
  std::atomic<bool> stopping{false};
  std::atomic<bool> started{false};

  void accept();
  void close_all();
};

// One connection. Socket and timers are touched only on the event loop; a worker that
// answers a request posts its writes there and waits for them.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  using Impl = LoopbackHttpServer::Impl;

  // The constructor registers the raw this; close_all locks it through weak_from_this, which
  // yields null for a Conn already being destroyed.
  Conn(Impl& srv, tcp::socket sock) : srv_(srv), sock_(std::move(sock)), timer_(srv.io), beat_(srv.io) {
    std::lock_guard lock(srv_.conns_mu);
    srv_.conns.insert(this);
  }
  ~Conn() {
    std::lock_guard lock(srv_.conns_mu);
    srv_.conns.erase(this);
  }

  void start() { read_head(); }

  // close() runs at most once. Cancelling the timers makes their handlers finish with
  // operation_aborted, which lets go of the shared_ptr copies they hold.
  void close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    sock_.close(ec);
    timer_.cancel();
    beat_.cancel();
    if (stream_) {
      stream_->stop();
      stream_.reset();
    }
  }

  // ---- request head ----

  void read_head() {
    if (closed_) return;
    // Bytes already buffered, such as a pipelined next request, start the shorter head deadline at
    // once; an empty buffer gets idle_timeout.
    head_started_ = !in_.empty();
    arm(head_started_ ? srv_.opt.head_deadline : srv_.opt.idle_timeout);
    continue_head();
  }

  void continue_head() {
    if (closed_) return;
    size_t end = in_.find("\r\n\r\n");
    if (end != std::string::npos) {
      // With max_head_bytes 8192, a terminator found at 8190 gives 8194 and is refused with 431.
      if (end + 4 > srv_.opt.max_head_bytes) return refuse(431, "request head too large");
      return on_head(end);
    }
    // Leading empty lines between requests are tolerated.
    while (in_.starts_with("\r\n")) in_.erase(0, 2);
    // Checking before each wait keeps a head that never ends from growing in_ by more than one
    // read past the limit.
    if (in_.size() > srv_.opt.max_head_bytes) return refuse(431, "request head too large");
    // Waiting costs no buffer: thousands of silent sockets hold nothing but their descriptor.
    sock_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](asio::error_code ec) {
      if (ec || self->closed_) return self->close();
      size_t n = 0;
      if (!self->read_now(n)) return self->close();
      // The first byte moves the connection from the idle deadline to the head deadline by
      // re-arming the timer.
      if (n > 0 && !self->head_started_) {
        self->head_started_ = true;
        self->arm(self->srv_.opt.head_deadline);
      }
      self->continue_head();
    });
  }

  // Appends what the socket holds right now to in_; false at the end of the stream or on
  // an error.
  bool read_now(size_t& n) {
    char buf[kReadChunk];
    asio::error_code ec;
    // The socket is non-blocking, set in accept, so a spurious readiness returns would_block
    // instead of stalling the loop.
    n = sock_.read_some(asio::buffer(buf), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      n = 0;
      return true;
    }
    if (ec) return false;
    in_.append(buf, n);
    return true;
  }

  void on_head(size_t end) {
    auto req = std::make_shared<httplib::Request>();
    // A non-zero result is the status code used for the refusal.
    int bad = parse_head(std::string_view(in_).substr(0, end), *req);
    // The head and its blank line are removed before any refusal, so in_ then starts at the body.
    in_.erase(0, end + 4);
    if (bad) return refuse(bad, reason_of(bad));
    asio::error_code ec;
    auto remote = sock_.remote_endpoint(ec);
    if (!ec) {
      req->remote_addr = remote.address().to_string();
      req->remote_port = remote.port();
    }
    auto local = sock_.local_endpoint(ec);
    if (!ec) {
      req->local_addr = local.address().to_string();
      req->local_port = local.port();
    }
    // HTTP/1.1 keeps the connection unless Connection lists "close"; other versions keep it only
    // when "keep-alive" is listed.
    keep_alive_ = req->version == "HTTP/1.1" ? !has_token(req->get_header_value("Connection"), "close")
                                             : has_token(req->get_header_value("Connection"), "keep-alive");

    httplib::Response res;
    // When the gate returns true, its answer is sent and the connection closed without reading any
    // body.
    if (srv_.routes.gate && srv_.routes.gate(*req, res)) return answer_and_close(std::move(res));

    // Any Transfer-Encoding is refused, so the body length comes only from Content-Length.
    if (req->has_header("Transfer-Encoding")) return refuse(411, "length required");
    size_t length = 0;
    if (req->get_header_value_count("Content-Length") > 0) {
      std::string first = req->get_header_value("Content-Length");
      // Repeated Content-Length headers must all equal the first: "5" and "5" pass, "5" and "6"
      // give 400.
      for (size_t i = 1; i < req->get_header_value_count("Content-Length"); ++i)
        if (req->get_header_value("Content-Length", i) != first) return refuse(400, "bad request");
      // At most 18 digits keeps the value below 10^18, within range for stoull, so it cannot
      // throw; signs, spaces or an empty value give 400.
      if (first.empty() || first.size() > 18 ||
          first.find_first_not_of("0123456789") != std::string::npos)
        return refuse(400, "bad request");
      length = std::stoull(first);
    }
    if (length > srv_.opt.max_body_bytes) return refuse(413, "request body too large");
    // 100 Continue is sent only when none of the body arrived with the head; capturing cont keeps
    // its buffer alive until the write ends.
    if (length > 0 && has_token(req->get_header_value("Expect"), "100-continue") && in_.empty()) {
      auto cont = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      asio::async_write(sock_, asio::buffer(*cont), [self = shared_from_this(), cont](asio::error_code ec, size_t) {
        if (ec) self->close();
      });
    }
    arm(srv_.opt.body_deadline);
    read_body(req, length);
  }

  void read_body(std::shared_ptr<httplib::Request> req, size_t length) {
    if (closed_) return;
    // Bytes buffered beyond the body, such as a pipelined request, stay in in_.
    size_t take = std::min(length - req->body.size(), in_.size());
    req->body.append(in_, 0, take);
    in_.erase(0, take);
    if (req->body.size() == length) return dispatch(std::move(req));
    // Each read asks for at most 64 KiB and never more than the bytes still missing, so reading
    // the body never consumes the next request.
    size_t want = std::min(length - req->body.size(), size_t(1) << 16);
    auto buf = std::make_shared<std::string>(want, '\0');
    sock_.async_read_some(asio::buffer(*buf), [self = shared_from_this(), buf, req, length](asio::error_code ec, size_t n) {
      if (ec || self->closed_) return self->close();
      self->in_.append(buf->data(), n);
      self->read_body(req, length);
    });
  }

  void dispatch(std::shared_ptr<httplib::Request> req) {
    // Cancelling here means the time a handler takes is not limited by the body deadline.
    timer_.cancel();
    if (req->method == "GET" && srv_.routes.open_stream) {
      auto res = std::make_shared<httplib::Response>();
      // A null stream falls through to normal handling, and the Response the route filled is not
      // used.
      if (auto stream = srv_.routes.open_stream(*req, *res)) return push(std::move(stream), *res);
    }
    asio::post(*srv_.pool, [self = shared_from_this(), req] { self->answer(*req); });
  }

  // ---- answers ----

  // On a worker: runs the handler and writes its answer.
  void answer(const httplib::Request& req) {
    httplib::Response res;
    try {
      if (srv_.routes.handle) srv_.routes.handle(req, res);
      else plain(res, 404, "not found");
    } catch (const std::exception& e) {
      util::logf("[http] handler failed on {}: {}", req.path, e.what());
      res = httplib::Response();
      plain(res, 500, "internal error");
    } catch (...) {
      util::logf("[http] handler failed on {}", req.path);
      res = httplib::Response();
      plain(res, 500, "internal error");
    }
    // A status of -1 means none was set and is sent as 200.
    if (res.status == -1) res.status = 200;
    bool head_only = req.method == "HEAD";
    bool keep = keep_alive_;
    // Without a content provider, the head and the whole body go out in one write; a HEAD request
    // gets the head only.
    if (!res.content_provider_) {
      std::string out = serialize_head(res, static_cast<long long>(res.body.size()), keep);
      if (!head_only) out += res.body;
      if (!write_wait(std::move(out))) return;
      return finish(keep);
    }
    // A provider marked chunked, or a content length of 0, is sent chunked.
    bool chunked = res.is_chunked_content_provider_ || res.content_length_ == 0;
    if (chunked && req.version != "HTTP/1.1") keep = false;
    std::string head =
        serialize_head(res, chunked ? -1 : static_cast<long long>(res.content_length_), keep);
    if (!write_wait(std::move(head))) return;
    if (head_only) return finish(keep);
    // A body left unfinished closes the connection; the close is posted because the socket is
    // touched only on the loop.
    if (!provide(res, chunked)) {
      asio::post(srv_.io, [self = shared_from_this()] { self->close(); });
      return;
    }
    res.content_provider_success_ = true;
    finish(keep);
  }

  // Drives a content provider on this worker; false when the body could not be completed.
  bool provide(httplib::Response& res, bool chunked) {
    size_t offset = 0;
    bool ok = true, done = false;
    httplib::DataSink sink;
    // After one failed write, every later write returns false without sending anything.
    sink.write = [&](const char* d, size_t n) {
      if (!ok) return false;
      if (n == 0) return true;
      ok = write_wait(chunked ? chunk(std::string_view(d, n)) : std::string(d, n));
      if (ok) offset += n;
      return ok;
    };
    // The terminating zero-size chunk is written at most once, however often done is called.
    sink.done = [&] {
      if (done) return;
      done = true;
      if (chunked && ok) ok = write_wait("0\r\n\r\n");
    };
    sink.is_writable = [&] { return ok && !srv_.stopping.load(); };
    if (chunked) {
      // A chunked provider is called repeatedly until it calls done; returning false aborts.
      while (ok && !done) {
        if (!res.content_provider_(offset, 0, sink)) return false;
      }
      return ok;
    }
    size_t end = res.content_length_;
    // A fixed-length provider must deliver exactly content_length bytes. With content_length 10,
    // writing 4 bytes and then calling done returns false.
    while (ok && offset < end) {
      if (done || !res.content_provider_(offset, end - offset, sink)) return false;
    }
    return ok;
  }

  // From a worker: writes on the event loop and waits for it, at most write_timeout.
  bool write_wait(std::string data) {
    auto buf = std::make_shared<std::string>(std::move(data));
    auto result = std::make_shared<std::promise<bool>>();
    auto future = result->get_future();
    asio::post(srv_.io, [self = shared_from_this(), buf, result] {
      // A write queued after close fails at once instead of touching the closed socket.
      if (self->closed_) return result->set_value(false);
      self->arm(self->srv_.opt.write_timeout);
      asio::async_write(self->sock_, asio::buffer(*buf), [self, buf, result](asio::error_code ec, size_t) {
        self->timer_.cancel();
        if (ec) self->close();
        result->set_value(!ec);
      });
    });
    // The wait polls every 100 ms so a worker notices stopping rather than waiting on a loop that
    // will no longer run the write.
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (srv_.stopping.load()) return false;
    }
    try {
      return future.get();
    } catch (const std::future_error&) {
      return false;
    }
  }

  // From a worker, after a complete answer.
  void finish(bool keep) {
    asio::post(srv_.io, [self = shared_from_this(), keep] {
      if (self->closed_) return;
      if (!keep) return self->linger();
      // read_head looks at in_ first, so a request that was already buffered is handled without a
      // new read.
      self->read_head();
    });
  }

  // On the loop: a refusal of the head. The body (if any) is never read.
  void refuse(int status, const std::string& text) {
    httplib::Response res;
    plain(res, status, text);
    answer_and_close(std::move(res));
  }

  // An answer sent this way never keeps the connection: the head is always serialized with
  // keep-alive false.
  void answer_and_close(httplib::Response res) {
    timer_.cancel();
    if (res.status == -1) res.status = 200;
    auto out = std::make_shared<std::string>(serialize_head(res, static_cast<long long>(res.body.size()), false));
    *out += res.body;
    arm(srv_.opt.write_timeout);
    asio::async_write(sock_, asio::buffer(*out), [self = shared_from_this(), out](asio::error_code ec, size_t) {
      if (ec) return self->close();
      self->linger();
    });
  }

  // Ends the connection after the answer left: stops sending, then drops what the peer
  // still sends for a short while so the answer is not lost to a reset.
  void linger() {
    if (closed_) return;
    asio::error_code ec;
    // Closing only the sending side lets the peer read the whole answer while its remaining input
    // is drained.
    sock_.shutdown(tcp::socket::shutdown_send, ec);
    in_.clear();
    arm(std::chrono::duration_cast<std::chrono::milliseconds>(kLingerTime));
    drain(0);
  }

  void drain(size_t dropped) {
    sock_.async_wait(tcp::socket::wait_read, [self = shared_from_this(), dropped](asio::error_code ec) {
      size_t n = 0;
      if (ec || self->closed_ || !self->read_now(n)) return self->close();
      self->in_.clear();
      // Draining stops after 1 MiB or at the 2-second timer, whichever comes first.
      if (dropped + n > kLingerBytes) return self->close();
      self->drain(dropped + n);
    });
  }

  // ---- push streams ----

  void push(std::shared_ptr<PushStream> stream, const httplib::Response& res) {
    stream_ = std::move(stream);
    httplib::Response head = res;
    if (head.status == -1) head.status = 200;
    // The response head waits in pending_ and goes out with the first pump.
    pending_ = serialize_head(head, -1, true);
    // The callback holds only weak pointers, so a stream that outlives its connection or the
    // server posts nothing; posting makes pump run on the loop whichever thread calls it.
    std::weak_ptr<Conn> weak = weak_from_this();
    std::weak_ptr<Impl> server = srv_.weak_from_this();
    stream_->start([weak, server] {
      auto srv = server.lock();
      if (!srv || srv->stopping.load()) return;
      asio::post(srv->io, [weak] {
        if (auto self = weak.lock()) self->pump();
      });
    });
    watch_peer();
    pump();
  }

  // Notices the page going away: a stream's peer sends nothing more.
  void watch_peer() {
    sock_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](asio::error_code ec) {
      size_t n = 0;
      if (ec || self->closed_ || !self->read_now(n)) return self->close();
      self->in_.clear();
      // Data from the peer of a stream is discarded; end of stream or an error closes the
      // connection, which stops the stream.
      self->watch_peer();
    });
  }

  void pump() {
    // writing_ keeps two async_writes from overlapping; a wake that arrives during a write is
    // served by the pump that runs when the write completes.
    if (closed_ || writing_ || !stream_) return;
    std::string out = std::move(pending_);
    pending_.clear();
    while (auto piece = stream_->next()) {
      // Empty pieces are skipped, because an empty chunk would be the terminator.
      if (!piece->empty()) out += chunk(*piece);
    }
    bool last = stream_->finished();
    if (last) out += "0\r\n\r\n";
    // With nothing to send, no write deadline is armed; only the heartbeat timer runs.
    if (out.empty()) return arm_heartbeat();
    writing_ = true;
    auto buf = std::make_shared<std::string>(std::move(out));
    arm(srv_.opt.write_timeout);
    asio::async_write(sock_, asio::buffer(*buf), [self = shared_from_this(), buf, last](asio::error_code ec, size_t) {
      self->writing_ = false;
      self->timer_.cancel();
      if (ec || last) return self->close();
      self->pump();
    });
  }

  void arm_heartbeat() {
    // The heartbeat fires opt.heartbeat after the stream last went quiet, and only when the stream
    // supplies heartbeat text.
    if (!stream_ || stream_->heartbeat().empty()) return;
    beat_.expires_after(srv_.opt.heartbeat);
    beat_.async_wait([self = shared_from_this()](asio::error_code ec) {
      if (ec || self->closed_ || self->writing_ || !self->stream_) return;
      self->pending_ += chunk(self->stream_->heartbeat());
      self->pump();
    });
  }

  // Closes the connection when `after` passes before the timer is re-armed or cancelled.
  void arm(std::chrono::milliseconds after) {
    if (closed_) return;
    // Re-arming cancels the earlier wait, whose handler then gets operation_aborted, so only the
    // latest deadline can close the connection.
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this()](asio::error_code ec) {
      if (!ec) self->close();
    });
  }

  Impl& srv_;
  tcp::socket sock_;
  asio::steady_timer timer_;
  asio::steady_timer beat_;
  // Bytes read but not yet consumed, possibly including the start of the next request.
  std::string in_;
  bool closed_ = false;
  bool head_started_ = false;
  bool keep_alive_ = true;
  bool writing_ = false;
  std::string pending_;
  std::shared_ptr<PushStream> stream_;
};

void LoopbackHttpServer::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](asio::error_code ec, tcp::socket sock) {
    // When stopping, or when the acceptor was closed, no new accept is started, which ends the
    // accept chain.
    if (self->stopping.load() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or a transient failure: wait a little instead of spinning.
      self->accept_retry.expires_after(std::chrono::milliseconds(100));
      self->accept_retry.async_wait([self](asio::error_code e) {
        if (!e) self->accept();
      });
      return;
    }
    asio::error_code ignore;
    sock.set_option(tcp::no_delay(true), ignore);
    sock.non_blocking(true, ignore);
    // Nothing else owns the Conn; the handlers it starts keep it alive.
    std::make_shared<Conn>(*self, std::move(sock))->start();
    self->accept();
  });
}

void LoopbackHttpServer::Impl::close_all() {
  asio::error_code ec;
  acceptor.close(ec);
  accept_retry.cancel();
  // live is declared outside the locked scope, so its pointers are released after conns_mu is
  // unlocked; releasing the last one runs ~Conn, which locks conns_mu.
  std::vector<std::shared_ptr<Conn>> live;
  {
    std::lock_guard lock(conns_mu);
    for (Conn* c : conns)
      if (auto p = c->weak_from_this().lock()) live.push_back(std::move(p));
  }
  for (auto& c : live) c->close();
}

LoopbackHttpServer::LoopbackHttpServer(HttpRoutes routes, HttpServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(routes), std::move(options))) {}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

Result<int> LoopbackHttpServer::start(const std::string& host, int port) {
  // started stays set even when binding fails below, so start can succeed at most once per server.
  if (impl_->started.exchange(true)) return fail("server already started");
  std::string where = host + ":" + std::to_string(port);
  asio::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return fail("listen tcp " + where + ": " + ec.message());
  tcp::endpoint ep(address, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  if (a.open(ep.protocol(), ec); ec) return fail("listen tcp " + where + ": " + ec.message());
  a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (a.bind(ep, ec); ec) return fail("listen tcp " + where + ": " + ec.message());
  if (a.listen(asio::socket_base::max_listen_connections, ec); ec)
    return fail("listen tcp " + where + ": " + ec.message());
  // With port 0 the system chooses the port, and the port actually bound is returned.
  int bound = a.local_endpoint(ec).port();
  // At least one worker runs even when opt.workers is 0.
  impl_->pool = std::make_unique<asio::thread_pool>(std::max<size_t>(1, impl_->opt.workers));
  impl_->accept();
  impl_->loop = std::thread([impl = impl_] { impl->io.run(); });
  return bound;
}

void LoopbackHttpServer::stop() {
  auto& s = *impl_;
  // stop runs only once, whether it is called directly or from the destructor.
  if (!s.started.load() || s.stopping.exchange(true)) return;
  // Closing runs on the loop thread, where sockets and timers are touched.
  asio::post(s.io, [&s] {
    s.close_all();
    s.io.stop();
  });
  if (s.loop.joinable()) s.loop.join();
  // Workers see `stopping` within 100 ms of any write they wait for.
  if (s.pool) s.pool->join();
  // Completions of the closed operations still hold connections: run them out here.
  s.io.restart();
  s.close_all();
  s.io.poll();
}

bool LoopbackHttpServer::running() const { return impl_->started.load() && !impl_->stopping.load(); }

size_t LoopbackHttpServer::connection_count() const {
  std::lock_guard lock(impl_->conns_mu);
  return impl_->conns.size();
}

}  // namespace quivlet::bridge
