// The bytes of HTTP/1.1 as LoopbackHttpServer reads and writes them: request heads into
// cpp-httplib's Request (path and query decoded the way browsers encode them), answers'
// status lines and headers, and chunks.
#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quivlet::bridge::http_wire {

// "OK", "Not Found", … ("Unknown" for codes this server never sends).
const char* reason_of(int status);

// True when the comma-separated header value holds `token`, ignoring case.
bool has_token(std::string_view list, std::string_view token);

// True when an Accept-Encoding value lets the answer be gzip: "gzip" (or "x-gzip") with a
// q-value above 0, or, when gzip is not named, "*" above 0. "gzip;q=0" refuses it.
bool accepts_gzip(std::string_view accept_encoding);

// Parses a request head without its final empty line: request line (origin-form targets
// only, HTTP/1.0 or 1.1) and at most 100 header lines (no folding, no control characters).
// Returns 0, or the status to refuse it with (400, 414, 431, 505).
int parse_head(std::string_view head, httplib::Request& req);

// Status line and headers of an answer, with Content-Length `length`, or chunked when
// `length` < 0, and the Connection header. Header names or values holding a line break,
// and the handler's own Content-Length, Transfer-Encoding and Connection, are left out.
std::string serialize_head(const httplib::Response& res, long long length, bool keep_alive);

// One chunk of a chunked body.
std::string chunk(std::string_view data);

}  // namespace quivlet::bridge::http_wire
