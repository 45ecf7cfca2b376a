// A small HTTP/1.1 file server on 127.0.0.1 that misbehaves on demand: it can ignore
// ranges, answer a range at the wrong offset, drop the connection or go silent in the
// middle of a body, hold a body until released, redirect, send any status and any
// Content-Disposition. One request per connection ("Connection: close"), so every
// exchange is seen.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quivlet::download::testing {

struct ServedFile {
  std::string body;
  bool acceptRanges = true;   // HEAD and GET say "Accept-Ranges: bytes"
  bool honourRanges = true;   // false: a ranged GET gets 200 and the whole body
  int64_t rangeShift = 0;     // a ranged GET gets a 206 starting this many bytes later
  int status = 200;           // any other value: that status with a short text body
  int headStatus = 200;       // status of HEAD
  std::string disposition;    // Content-Disposition, when not empty
  bool sendLength = true;     // false: no Content-Length, the body ends when the connection does
  std::string redirectTo;     // when set, GET and HEAD answer 302 with this Location
  int64_t dropAfter = -1;     // the next `drops` GETs close the connection after this many body bytes
  int drops = 0;
  int64_t stallAfter = -1;    // the next `stalls` GETs go silent after this many body bytes
  int stalls = 0;
  int64_t holdAt = -1;        // every GET waits after this many body bytes until release()
  int64_t bytesPerSecond = 0; // 0: as fast as the socket takes them
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string range;    // Range header, empty when none
  std::string referer;  // Referer header
};

class FileServer {
 public:
  FileServer();
  ~FileServer();

  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port>" + path
  void put(const std::string& path, ServedFile file);
  // Changes a served file under the server's lock.
  void update(const std::string& path, const std::function<void(ServedFile&)>& change);
  std::vector<SeenRequest> requests() const;
  size_t count(const std::string& method, const std::string& path) const;
  void release();  // lets held bodies continue
  // Bodies currently held at holdAt.
  int held() const;

 private:
  void acceptLoop();
  void serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, ServedFile> files_;
  std::vector<SeenRequest> seen_;
  bool released_ = false;
  int held_ = 0;
  std::mutex conn_mu_;
  std::vector<std::thread> connections_;
};

}  // namespace quivlet::download::testing
