// One download attempt: the range probe, the GET with its checks, the transfer into the
// partial file and the move into place.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "util/text.h"
#include "download/internal.h"
#include "download/names.h"
#include "util/files.h"

namespace quivlet::download {

namespace {

using Clock = std::chrono::steady_clock;

// Header names compare case-insensitively; the first match wins and a missing header gives an
// empty string.
std::string headerValue(const net::Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), name.size()) == 0) return v;
  return {};
}

// The declared body length, or -1 when none (or an unusable one) was sent.
int64_t declaredLength(const net::Headers& headers) {
  // Trailing spaces and tabs are trimmed, but leading ones make from_chars fail. "1234 " gives
  // 1234, while "12x", "-5" and "" give -1.
  std::string v = headerValue(headers, "Content-Length");
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  int64_t n = -1;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n < 0) return -1;
  return n;
}

}  // namespace

// State of one attempt, shared by the response, body and flush callbacks. count is the number of
// bytes in the partial file, total is the expected full size (zero or less when unknown), and
// gotResponse tells a failure before the status line from one in the body. speedMark and
// speedCount pace the speed shown; saveMark paces persistence.
struct Manager::Transfer {
  std::string dest;
  std::string part;
  int fd = -1;
  std::string buf;
  int64_t count = 0;  // bytes in the partial file
  int64_t total = 0;
  bool gotResponse = false;
  std::optional<AttemptError> failure;
  Interrupt interrupt = Interrupt::kNone;
  Clock::time_point speedMark;
  int64_t speedCount = 0;
  Clock::time_point saveMark;

  // Safe to call repeatedly: the descriptor is reset, and true means it was already closed or
  // close() succeeded.
  bool closeFile() {
    if (fd < 0) return true;
    int rc = ::close(fd);
    fd = -1;
    return rc == 0;
  }
};

Manager::Probe Manager::probeRange(const Job& job) {
  net::HttpRequest req;
  req.method = "HEAD";
  req.url = job.url;
  req.headers = {{"Referer", referer_}};
  // A zero overall timeout, as for the GET, leaves only the stall timeout in force.
  req.timeout = std::chrono::milliseconds(0);
  req.stall_timeout = opts_.stallTimeout;
  req.cancel = job.sig->abort;
  auto r = transport_->send(req);
  // A failed or non-2xx probe yields a default Probe.
  if (!r || r->status < 200 || r->status > 299) return {};
  // Resuming needs Accept-Ranges: bytes, compared without regard to case.
  return Probe{declaredLength(r->headers), equalFold(r->header("Accept-Ranges"), "bytes")};
}

Manager::AttemptResult Manager::finishInterrupted(const Job& job, Interrupt why, Transfer* tr) {
  // The resume point is saved only when a partial file was open, so the next run can continue from
  // count.
  if (tr && tr->fd >= 0) {
    tr->closeFile();
    saveResumePoint(job.id, tr->count);
  }
  switch (why) {
    case Interrupt::kCancel:
      updateStatus(job.id, kCanceled);
      return Outcome::kCanceled;
    case Interrupt::kPause:
      updateStatus(job.id, kPaused);
      return Outcome::kPaused;
    // Any other interrupt stops the run without setting a status.
    default:
      return Outcome::kStopped;
  }
}

Manager::AttemptResult Manager::downloadAttempt(const Job& job) {
  Transfer tr;
  {
    std::lock_guard lk(mu_);
    auto it = tasks_.find(job.id);
    // A task removed since the job was copied ends the attempt quietly.
    if (it == tasks_.end()) return Outcome::kStopped;
    std::string want = it->second.DestPath.empty()
                           ? (std::filesystem::path(job.dir) / job.filename).string()
                           : it->second.DestPath;
    // The result is stored as DestPath so later attempts reuse the same target.
    auto u = uniquePath(job.id, want);
    if (!u) return std::unexpected(AttemptError{"检查下载路径失败: " + u.error().message});
    it->second.DestPath = *u;
    tr.dest = *u;
  }
  tr.part = tr.dest + ".tmp";

  if (Interrupt in = beginRequest(job); in != Interrupt::kNone) return finishInterrupted(job, in, nullptr);
  const Probe probe = probeRange(job);
  int64_t offset = 0;
  // A partial file is reused only when the server said it takes ranges. If it already holds the
  // declared length or more (for example 1000 bytes of 1000), the download starts over from zero.
  if (probe.ranges) {
    struct stat st {};
    if (::stat(tr.part.c_str(), &st) == 0) offset = st.st_size;
    if (probe.length > 0 && offset >= probe.length) offset = 0;
  }

  if (auto made = util::make_dirs(std::filesystem::path(tr.dest).parent_path()); !made)
    return std::unexpected(AttemptError{"创建目录失败: " + made.error().message});

  net::HttpRequest req;
  req.url = job.url;
  req.headers = {{"Referer", referer_}};
  if (offset > 0) req.headers.emplace_back("Range", net::range_header(static_cast<uint64_t>(offset)));
  req.timeout = std::chrono::milliseconds(0);  // large files over slow links are never cut off
  req.stall_timeout = opts_.stallTimeout;
  req.cancel = job.sig->abort;

  // Runs once the status and headers arrive; returning false stops the transfer, with the reason
  // left in tr.failure.
  req.on_response = [&](int status, const net::Headers& headers) -> bool {
    tr.gotResponse = true;
    if (status == 206) {
      std::string cr = headerValue(headers, "Content-Range");
      auto range = parseContentRange(cr);
      // The range must start exactly at the requested offset: asking from 500 and getting "bytes
      // 0-999/1000" fails the attempt.
      if (!range || range->first != offset || range->last < range->first) {
        tr.failure = AttemptError{fmt::format("续传响应区间不匹配: 请求起点 {}，Content-Range {}", offset,
                                              util::quote_text(cr))};
        return false;
      }
    } else if (status != 200) {
      tr.failure = AttemptError{fmt::format("连接错误: HTTP {}", status)};
      return false;
    } else if (offset > 0) {
      offset = 0;  // the server ignored the range: start over
    }

    if (offset == 0) {
      std::lock_guard lk(mu_);
      auto it = tasks_.find(job.id);
      // A name from Content-Disposition is taken only when starting from zero and the task still
      // has no name or the loading placeholder. lastPathElement drops any directories the server
      // sent.
      if (it != tasks_.end() && (it->second.Filename.empty() || it->second.Filename == kLoadingName)) {
        if (auto offered = contentDispositionFilename(headerValue(headers, "Content-Disposition"))) {
          std::string name = lastPathElement(*offered);
          if (usableFileName(name)) {
            auto u = uniquePath(job.id, (std::filesystem::path(tr.dest).parent_path() / name).string());
            if (!u) {
              tr.failure = AttemptError{"检查下载路径失败: " + u.error().message};
              return false;
            }
            it->second.Filename = name;
            it->second.DestPath = *u;
            tr.dest = *u;
            tr.part = tr.dest + ".tmp";
          }
        }
      }
    }

    if (offset == 0) {
      // Starting from zero truncates any old partial file.
      tr.fd = ::open(tr.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (tr.fd < 0) {
        tr.failure = AttemptError{"创建文件失败: " + systemError("open", tr.part, errno)};
        return false;
      }
    } else {
      // Append to exactly the bytes the offset counted. A partial file that vanished or
      // shrank since the probe is not appended to (that would leave a hole of missing
      // bytes); the next attempt measures it again.
      tr.fd = ::open(tr.part.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (tr.fd < 0) {
        int err = errno;
        // A partial file gone since the probe is marked retryable; the next attempt measures
        // again.
        tr.failure = AttemptError{"创建文件失败: " + systemError("open", tr.part, err), err == ENOENT};
        return false;
      }
      struct stat st {};
      // A file shorter than offset fails as retryable; a longer one is cut back to offset, so the
      // appended bytes follow exactly the counted ones.
      if (::fstat(tr.fd, &st) != 0 || st.st_size < offset ||
          (st.st_size > offset && ::ftruncate(tr.fd, offset) != 0)) {
        tr.closeFile();
        tr.failure = AttemptError{
            fmt::format("创建文件失败: {}: the partial file changed while resuming", tr.part), true};
        return false;
      }
    }

    int64_t declared = declaredLength(headers);
    // A 206 length covers only the rest: offset 400 with Content-Length 600 gives 1000. Without a
    // usable length the probe's value is used.
    tr.total = declared > 0 ? declared + (status == 206 ? offset : 0) : probe.length;
    tr.count = offset;
    {
      std::lock_guard lk(mu_);
      if (auto it = tasks_.find(job.id); it != tasks_.end()) {
        it->second.TotalSize = tr.total;
        it->second.DownloadedSize = offset;
        it->second.Progress =
            tr.total > 0 ? static_cast<double>(offset) / static_cast<double>(tr.total) * 100 : 0;
      }
    }
    persistTasks();
    tr.speedMark = tr.saveMark = Clock::now();
    tr.speedCount = offset;
    tr.buf.reserve(kBufferSize);
    return true;
  };

  // Writes the buffer to the partial file and publishes the count; false stops the
  // transfer (write error or a signal).
  auto flush = [&]() -> bool {
    // Loops over short writes and EINTR; on an error the written part is counted and only the
    // unwritten bytes stay buffered.
    size_t done = 0;
    while (done < tr.buf.size()) {
      ssize_t n = ::write(tr.fd, tr.buf.data() + done, tr.buf.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        tr.buf.erase(0, done);
        tr.count += static_cast<int64_t>(done);
        tr.failure = AttemptError{"写入文件失败: " + systemError("write", tr.part, err)};
        return false;
      }
      done += static_cast<size_t>(n);
    }
    tr.count += static_cast<int64_t>(tr.buf.size());
    tr.buf.clear();
    auto now = Clock::now();
    // Tasks are persisted at most every three seconds, and outside the lock.
    bool save = now - tr.saveMark >= std::chrono::seconds(3);
    {
      std::lock_guard lk(mu_);
      auto it = tasks_.find(job.id);
      if (it != tasks_.end()) {
        it->second.DownloadedSize = tr.count;
        auto elapsed = std::chrono::duration<double>(now - tr.speedMark).count();
        // Speed and progress change at most every half second; 1048576 bytes in 0.5 s shows as the
        // formatted size of 2097152 per second.
        if (elapsed >= 0.5) {
          auto rate = static_cast<double>(tr.count - tr.speedCount) / elapsed;
          it->second.Speed = formatBytes(static_cast<int64_t>(rate)) + "/s";
          if (tr.total > 0)
            it->second.Progress = static_cast<double>(tr.count) / static_cast<double>(tr.total) * 100;
          tr.speedMark = now;
          tr.speedCount = tr.count;
        }
      }
      // Pause and cancel signals are checked at each flush, so the transfer halts within one
      // buffer.
      tr.interrupt = takeInterruptLocked(job);
    }
    if (tr.interrupt != Interrupt::kNone) return false;
    if (save) {
      persistTasks();
      tr.saveMark = now;
    }
    return true;
  };

  req.on_body = [&](std::string_view chunk) -> bool {
    while (!chunk.empty()) {
      // Chunks are cut to fill the buffer exactly, so writes always go out in kBufferSize blocks
      // until the final flush.
      size_t take = std::min(chunk.size(), kBufferSize - tr.buf.size());
      tr.buf.append(chunk.substr(0, take));
      chunk.remove_prefix(take);
      if (tr.buf.size() == kBufferSize && !flush()) return false;
    }
    return true;
  };

  auto res = transport_->send(req);
  // Writes the last, partly filled buffer unless the transfer was stopped; a write error here
  // shows up in tr.failure below.
  if (tr.fd >= 0 && !tr.failure && tr.interrupt == Interrupt::kNone && !tr.buf.empty()) flush();

  if (!res) {
    // A cancelled request with no signal recorded yet means a sender set abort, so the waiting
    // signal is taken now.
    if (tr.interrupt == Interrupt::kNone && res.error().kind == net::HttpFailure::kCancelled) {
      std::lock_guard lk(mu_);
      tr.interrupt = takeInterruptLocked(job);
    }
    // A failure recorded by a callback takes precedence over the transport's error.
    if (tr.failure) {
      if (tr.fd >= 0) {
        tr.closeFile();
        saveResumePoint(job.id, tr.count);
      }
      return std::unexpected(*tr.failure);
    }
    if (tr.interrupt != Interrupt::kNone) return finishInterrupted(job, tr.interrupt, &tr);
    const net::HttpError& e = res.error();
    // A body that broke off or went silent is worth another try from the partial file;
    // refused connections, unknown hosts and other failures before the answer are not,
    // except silence.
    if (!tr.gotResponse)
      return std::unexpected(AttemptError{"连接错误: " + e.message,
                                          e.kind == net::HttpFailure::kStalled ||
                                              e.kind == net::HttpFailure::kCancelled});
    tr.closeFile();
    saveResumePoint(job.id, tr.count);
    bool retryable = e.kind == net::HttpFailure::kRead || e.kind == net::HttpFailure::kStalled ||
                     e.kind == net::HttpFailure::kCancelled;
    return std::unexpected(AttemptError{"读取失败: " + e.message, retryable});
  }

  if (tr.failure) {
    tr.closeFile();
    saveResumePoint(job.id, tr.count);
    return std::unexpected(*tr.failure);
  }
  if (tr.interrupt != Interrupt::kNone) return finishInterrupted(job, tr.interrupt, &tr);
  // No open file means on_response never ran or stopped before opening one.
  if (tr.fd < 0) return std::unexpected(AttemptError{"连接错误: no answer"});
  if (!tr.closeFile())
    return std::unexpected(AttemptError{"关闭文件失败: " + systemError("close", tr.part, errno)});
  auto placed = finalRename(job, tr.part, tr.dest);
  if (!placed) return std::unexpected(AttemptError{"保存文件失败: " + placed.error().message});
  completeTask(job.id, *placed);
  return Outcome::kDone;
}

Result<std::string> Manager::finalRename(const Job& job, const std::string& part, std::string dest) {
  for (int tries = 0; tries < 1000; ++tries) {
    // RENAME_NOREPLACE fails with EEXIST rather than overwrite a file that appeared at dest.
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return dest;
    int err = errno;
    // These errors mean the file system lacks the no-replace flag; checking with lstat and then
    // renaming is the fallback.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
      // This file system cannot refuse to replace a file: look first.
      struct stat st {};
      if (::lstat(dest.c_str(), &st) == 0) {
        err = EEXIST;
      } else if (::rename(part.c_str(), dest.c_str()) == 0) {
        return dest;
      } else {
        err = errno;
      }
    }
    if (err != EEXIST) return fail(fmt::format("rename {} {}: {}", part, dest, std::strerror(err)));
    // A file appeared at the final name during the transfer: take the next free name.
    std::lock_guard lk(mu_);
    // Picks another name under the lock and records it in the task, up to 1000 tries.
    auto u = uniquePath(job.id, dest);
    if (!u) return std::unexpected(u.error());
    if (auto it = tasks_.find(job.id); it != tasks_.end()) it->second.DestPath = *u;
    dest = *u;
  }
  return fail(fmt::format("rename {} {}: no free name", part, dest));
}

}  // namespace quivlet::download
