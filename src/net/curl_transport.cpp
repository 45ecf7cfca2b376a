// The libcurl transport: one share handle (connection pool, DNS cache, TLS sessions) for
// the whole process, a fresh easy handle per hop, redirects and cookies handled here so
// the request's own jar sees every hop.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include "net/http.h"

namespace quivlet::net {

namespace {

// Case-insensitive equality for header names. Strings of different lengths never compare.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The only protocols a request or a redirect may use.
bool web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool has_header(const Headers& h, std::string_view name) {
  return std::any_of(h.begin(), h.end(), [&](const auto& kv) { return iequals(kv.first, name); });
}

// Per-hop state shared by the three libcurl callbacks through their user pointer. send() builds a
// fresh one for every request in a redirect chain, so no flag carries over from one hop to the
// next.
struct Hop {
  const HttpRequest* req = nullptr;
  // Set when the Hop is constructed. It is the starting point for header_timeout.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_byte = started;
  bool stalled = false;
  bool header_late = false;  // no answer headers within header_timeout
  bool follow = false;  // redirects of this hop are followed (their bodies are dropped)
  int status = 0;
  Headers headers;
  // Set only by the blank line that ends a final (status >= 200) header block, so a 1xx interim
  // answer does not count as received headers.
  bool headers_done = false;
  // Makes on_response fire at most once per hop.
  bool notified = false;
  bool aborted = false;
  std::string body;

  // A redirect the caller wants followed, which libcurl was told not to follow itself. Its body is
  // discarded and send() issues the next request.
  bool is_followed_redirect() const {
    if (!follow) return false;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
      return false;
    return has_header(headers, "Location");
  }
  std::vector<std::string> header_values_set_cookie() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers)
      if (iequals(k, "Set-Cookie")) out.push_back(v);
    return out;
  }
  // Called on the first body bytes, or by send() for a final response that had no body. A false
  // answer from on_response marks the hop aborted, and every later call also returns false.
  bool notify() {
    if (notified) return true;
    notified = true;
    if (req->on_response && !req->on_response(status, headers)) aborted = true;
    return !aborted;
  }
};

// libcurl passes one header line per call, CRLF included. A status line starts a new block, so the
// headers of an interim 100 answer are dropped. The status is the three characters after the first
// space: "HTTP/1.1 404 Not Found" gives 404, and a status line with no space gives 0. Lines
// without a colon are ignored.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  Hop* hop = static_cast<Hop*>(user);
  hop->last_byte = std::chrono::steady_clock::now();
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    hop->headers.clear();
    hop->headers_done = false;
    size_t sp = line.find(' ');
    hop->status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (line.empty()) {
    if (hop->status >= 200) hop->headers_done = true;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    hop->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  // Returning less than size * count would make libcurl fail the transfer.
  return size * count;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  Hop* hop = static_cast<Hop*>(user);
  size_t n = size * count;
  // Refreshed here only when stall detection is on; on_header refreshes it on every line.
  if (hop->req->stall_timeout.count() > 0) hop->last_byte = std::chrono::steady_clock::now();
  // Bodies of followed redirects are consumed and thrown away.
  if (hop->is_followed_redirect()) return n;
  // Returning 0 makes libcurl stop the transfer. perform then reports the hop's aborted flag.
  if (!hop->notify()) return 0;
  std::string_view chunk(data, n);
  if (hop->req->on_body) {
    if (!hop->req->on_body(chunk)) {
      hop->aborted = true;
      return 0;
    }
  } else {
    // With no on_body, the whole body is buffered for HttpResponse.
    hop->body.append(chunk);
  }
  return n;
}

// libcurl calls this often while bytes flow and about once a second while none do.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Hop* hop = static_cast<Hop*>(user);
  const HttpRequest* req = hop->req;
  // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which perform turns into
  // the matching failure.
  if (req->cancel && req->cancel->load()) return 1;
  // A stall is measured from the last header or body byte received.
  if (req->stall_timeout.count() > 0 &&
      std::chrono::steady_clock::now() - hop->last_byte >= req->stall_timeout) {
    hop->stalled = true;
    return 1;
  }
  // The header timeout applies only until a final header block has ended.
  if (req->header_timeout.count() > 0 && !hop->headers_done &&
      std::chrono::steady_clock::now() - hop->started >= req->header_timeout) {
    hop->header_late = true;
    return 1;
  }
  return 0;
}

// Maps libcurl's result to a failure kind. Any code not listed, DNS and connect errors included,
// counts as kConnect.
HttpFailure classify(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::kTimeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpFailure::kBadRequest;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return HttpFailure::kTls;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpFailure::kCancelled;
    default:
      return HttpFailure::kConnect;
  }
}

class CurlTransport final : public HttpTransport {
 public:
  // The share's lock callbacks reach this object through CURLSHOPT_USERDATA, so the transport must
  // outlive every easy handle attached to share_.
  explicit CurlTransport(TransportOptions options = {}) : options_(options) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlTransport::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlTransport::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // The transport lives until the process ends; the share is never torn down while
  // background requests might still hold it.

  HttpResult send(const HttpRequest& request) override {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole redirect chain.
    const auto deadline = Clock::now() + request.timeout;
    HttpRequest cur = request;  // method, body and headers change across redirects
    std::string url = request.url;
    std::vector<std::string> pinned;  // addresses the current hop must connect to
    for (int redirects = 0;; ++redirects) {
      auto parsed = parse_url(url);
      if (!parsed)
        return std::unexpected(HttpError{HttpFailure::kBadRequest, parsed.error().message});
      if (!web_scheme(parsed->scheme))
        return std::unexpected(HttpError{HttpFailure::kBadRequest,
                                         "unsupported protocol \"" + parsed->scheme + "\""});
      Hop hop;
      // The callbacks read the caller's request, not cur: on_response, on_body, stall and header
      // timeouts, and cancel.
      hop.req = &request;
      // With max_redirects at 0, a redirect comes back as an ordinary response with its body.
      hop.follow = request.max_redirects > 0;
      std::chrono::milliseconds left{0};
      if (request.timeout.count() > 0) {
        // Each hop gets whatever is left of the overall timeout. With a 10 s timeout and 7 s spent
        // on earlier hops, this hop may take 3 s.
        left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
          return std::unexpected(HttpError{HttpFailure::kTimeout, "time limit exceeded"});
      }
      std::string redirect_to;
      auto done = perform(cur, url, *parsed, left, hop, redirect_to, pinned);
      if (!done) return std::unexpected(done.error());
      // Both conditions are needed: a redirect status with a Location header, and a target URL
      // that libcurl reported.
      if (hop.is_followed_redirect() && !redirect_to.empty()) {
        // `redirects` counts the redirects already followed, so with max_redirects 3 the fourth
        // redirect fails.
        if (redirects + 1 > request.max_redirects)
          return std::unexpected(HttpError{
              HttpFailure::kTooManyRedirects,
              "stopped after " + std::to_string(request.max_redirects) + " redirects", hop.status});
        // Pins from the previous policy decision belong to the old host.
        pinned.clear();
        // Another protocol would let a server aim the program at any local port with
        // bytes of its choosing (gopher, dict, …): only the web is followed.
        if (auto next = parse_url(redirect_to); next && !web_scheme(next->scheme))
          return std::unexpected(HttpError{HttpFailure::kRedirectRefused,
                                           "redirect to unsupported protocol \"" + next->scheme + "\"",
                                           hop.status});
        if (request.redirect_policy) {
          // The policy gets the 1-based number of this redirect. The addresses it answers with pin
          // the next hop.
          auto verdict = request.redirect_policy(redirect_to, redirects + 1);
          if (!verdict)
            return std::unexpected(
                HttpError{HttpFailure::kRedirectRefused, verdict.error(), hop.status});
          pinned = std::move(*verdict);
        }
        redirect_next(hop.status, cur.method, cur.body, cur.headers);
        url = redirect_to;
        continue;
      }
      // A final response without a body never reached on_write, so on_response is called here. A
      // refusal turns the result into kAborted.
      if (!hop.notify())
        return std::unexpected(
            HttpError{HttpFailure::kAborted, "stopped by the receiver", hop.status});
      HttpResponse resp;
      resp.status = hop.status;
      resp.headers = std::move(hop.headers);
      resp.body = std::move(hop.body);
      // The URL of the last hop, after any redirects.
      resp.url = url;
      return resp;
    }
  }

 private:
  // Runs one HTTP exchange on a new easy handle. On success, redirect_to receives the Location
  // target libcurl resolved; a non-empty `pinned` replaces DNS for this hop's host and port.
  std::expected<void, HttpError> perform(const HttpRequest& cur, const std::string& url,
                                         const Url& parsed, std::chrono::milliseconds left,
                                         Hop& hop, std::string& redirect_to,
                                         const std::vector<std::string>& pinned) {
    CURL* h = curl_easy_init();
    if (!h) return std::unexpected(HttpError{HttpFailure::kBadRequest, "cannot create a request"});
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : cur.headers)
      headers = curl_slist_append(headers, (k + ": " + v).c_str());
    const std::string& m = cur.method;
    // A body is sent when one is given, and also for POST, PUT and PATCH even when it is empty.
    bool sends_body = !cur.body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
    // An empty "Content-Type:" removes the content type libcurl would add for POSTFIELDS.
    if (sends_body && !has_header(cur.headers, "Content-Type"))
      headers = curl_slist_append(headers, "Content-Type:");
    // An empty Expect header stops libcurl from waiting for a 100 Continue before sending the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    std::string cookie;
    // The jar is asked separately for each hop's URL, so every host in a chain gets only its own
    // cookies.
    if (cur.jar) cookie = cur.jar->header(parsed);
    if (!cookie.empty()) curl_easy_setopt(h, CURLOPT_COOKIE, cookie.c_str());

    curl_easy_setopt(h, CURLOPT_SHARE, share_);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for timeouts, which matters when several threads run
    // transfers.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    // Redirects are driven by send(), so the jar and the redirect policy see every hop.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl itself never speaks anything but HTTP(S) for us, whatever the URL says.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    if (left.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (cur.connect_timeout.count() > 0)
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(cur.connect_timeout.count()));
    // Loopback hosts bypass any configured proxy.
    if (is_loopback_host(parsed.host)) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_slist* resolve = nullptr;
    if (!pinned.empty()) {
      std::string port = parsed.port;
      if (port.empty()) port = parsed.scheme == "https" ? "443" : "80";
      std::string entry = parsed.host + ":" + port + ":";
      for (size_t i = 0; i < pinned.size(); ++i) {
        if (i) entry += ",";
        entry += pinned[i].find(':') != std::string::npos ? "[" + pinned[i] + "]" : pinned[i];
      }
      resolve = curl_slist_append(resolve, entry.c_str());
      curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
    }
    if (options_.http2) curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    if (options_.max_idle_connections > 0)
      curl_easy_setopt(h, CURLOPT_MAXCONNECTS, options_.max_idle_connections);
    if (options_.idle_max_age.count() > 0)
      curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(options_.idle_max_age.count()));
    if (options_.keepalive.count() > 0) {
      curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options_.keepalive.count()));
      curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options_.keepalive.count()));
    }
    // Compressed answers are welcome unless the caller wants the stored bytes (ranges,
    // streamed downloads).
    if (!has_header(cur.headers, "Range") && !cur.on_body)
      curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (m == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
      if (sends_body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cur.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, cur.body.data());
      }
    }

    CURLcode rc = curl_easy_perform(h);
    // Set-Cookie headers are stored once a final header block has ended, even when the body
    // transfer fails afterwards.
    if (hop.headers_done && cur.jar)
      cur.jar->set_from_headers(parsed, hop.header_values_set_cookie());
    if (rc == CURLE_OK) {
      char* next = nullptr;
      // The string belongs to the handle, so it is copied before curl_easy_cleanup.
      if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
        redirect_to = next;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    // Freed only after the handle that used it is cleaned up.
    curl_slist_free_all(resolve);
    if (rc == CURLE_OK) return {};
    // libcurl's detailed message is preferred over the generic text for the code.
    std::string message = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    // Abort, stall and header timeout are checked before classify. These stops come from the
    // callbacks, and the result code alone does not say which one it was.
    if (hop.aborted)
      return std::unexpected(
          HttpError{HttpFailure::kAborted, "stopped by the receiver", hop.status});
    if (hop.stalled) {
      long long ms = cur.stall_timeout.count();
      std::string span =
          ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
      return std::unexpected(HttpError{HttpFailure::kStalled, "no data received for " + span,
                                       hop.headers_done ? hop.status : 0});
    }
    if (hop.header_late) {
      long long ms = cur.header_timeout.count();
      std::string span =
          ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
      return std::unexpected(HttpError{HttpFailure::kTimeout, "no answer within " + span});
    }
    HttpFailure kind = classify(rc);
    // Once headers have arrived, any failure except cancellation is reported as a read error
    // carrying the status.
    if (kind != HttpFailure::kCancelled && hop.headers_done) kind = HttpFailure::kRead;
    return std::unexpected(HttpError{kind, message, hop.headers_done ? hop.status : 0});
  }

  // The lock data kind, taken modulo 16, picks one fixed mutex. The access mode is ignored, so
  // shared access is exclusive as well.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlTransport*>(user)->locks_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlTransport*>(user)->locks_[static_cast<size_t>(data) % kLocks].unlock();
  }

  static constexpr size_t kLocks = 16;
  TransportOptions options_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kLocks> locks_;
};

}  // namespace

// A single transport is created on the first call and shared by every caller.
std::shared_ptr<HttpTransport> default_transport() {
  static std::shared_ptr<HttpTransport> transport = std::make_shared<CurlTransport>();
  return transport;
}

// Each call builds a separate transport with its own share handle and options.
std::shared_ptr<HttpTransport> make_transport(const TransportOptions& options) {
  return std::make_shared<CurlTransport>(options);
}

}  // namespace quivlet::net
