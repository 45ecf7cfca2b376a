// Download throughput and CPU cost over loopback: the download manager, `curl -o` and
// `aria2c` (one connection) fetch the same file from one server process, side by side.
//
//   bench_download [size in MiB, default 1024] [runs, default 3] [folder, default /dev/shm]
//
// The server is a separate process (sendfile from a file in the folder), so the CPU time
// measured for the manager (this process) and for the tools (their rusage) is the
// client's alone. The best of the runs is reported for each client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "download/manager.h"

namespace fs = std::filesystem;
using namespace quivlet::download;

namespace {

// Adds user and system time; the microsecond parts are summed before dividing, so a sum above one
// million still yields the right fraction.
double cpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Serves `file` at any path: HEAD and GET, "Range: bytes=N-", one request per connection.
[[noreturn]] void serve(int lfd, const std::string& file) {
  // The size comes from seeking to the end. `sendfile` below is given its own offset pointer and
  // never uses this file position, so the seek needs no undoing.
  int src = open(file.c_str(), O_RDONLY);
  off_t size = lseek(src, 0, SEEK_END);
  while (true) {
    int c = accept(lfd, nullptr, nullptr);
    if (c < 0) continue;
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the headers. A peer that closes first ends the loop
    // with whatever arrived, which is then answered as a full GET.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, n);
    }
    off_t from = 0;
    // The 15 skips the two-character line break plus the 13 characters of "Range: bytes=". `stoll`
    // stops at the dash, so "bytes=1048576-" gives 1048576. Any end position is ignored.
    if (auto p = head.find("\r\nRange: bytes="); p != std::string::npos) from = std::stoll(head.substr(p + 15));
    bool isHead = head.starts_with("HEAD");
    // A start of zero, "bytes=0-" included, gets a plain 200. For a 1024-byte file from 512 on,
    // the header reads "bytes 512-1023/1024" and Content-Length 512.
    std::string h = from ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                               "-" + std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n"
                         : "HTTP/1.1 200 OK\r\n";
    h += "Accept-Ranges: bytes\r\nContent-Length: " + std::to_string(size - from) +
         "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL keeps a client that has already hung up from ending this server process with
    // SIGPIPE.
    send(c, h.data(), h.size(), MSG_NOSIGNAL);
    if (!isHead) {
      off_t off = from;
      // `sendfile` advances `off` itself; the loop stops at the end, on an error, or when nothing
      // more is sent.
      while (off < size && sendfile(c, src, &off, size - off) > 0) {
      }
    }
    close(c);
  }
}

struct Figures {
  // Both fields start huge so that the first `keepBest` always replaces them.
  double seconds = 1e99;
  double cpu = 1e99;
};

// Time and CPU are minimised separately, so the two reported figures may come from different runs.
void keepBest(Figures& best, double seconds, double cpu) {
  if (seconds < best.seconds) best.seconds = seconds;
  if (cpu < best.cpu) best.cpu = cpu;
}

// Wall time includes fork and exec. Success means exit status 0, so a tool that fails to exec
// (127) or fails to download counts as absent.
bool runTool(const std::vector<std::string>& args, double& seconds, double& cpu) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = cpuSeconds(ru);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument is in MiB; `size` is that count shifted into bytes.
  const uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
  const fs::path base = fs::path(argc > 3 ? argv[3] : "/dev/shm") / ("quivlet-dlbench-" + std::to_string(getpid()));
  const uint64_t size = mib << 20;
  fs::create_directories(base / "out");
  const std::string source = (base / "source.bin").string();
  {
    std::string block(1 << 20, '\0');
    // Varying bytes are computed from each index; the 1 MiB block is written `mib` times.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    FILE* f = fopen(source.c_str(), "wb");
    for (uint64_t i = 0; i < mib; ++i) fwrite(block.data(), 1, block.size(), f);
    fclose(f);
  }

  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(lfd, 16);
  socklen_t len = sizeof addr;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/file.bin";
  // The child serves forever and never returns here. The parent then closes its copy, leaving the
  // listener to the server alone.
  pid_t server = fork();
  if (server == 0) serve(lfd, source);
  close(lfd);

  const std::string out = (base / "out").string();
  Figures ours, curl, aria;
  bool haveCurl = true, haveAria = true;
  for (int r = 0; r < runs; ++r) {
    {  // the download manager, in this process
      // The data folder is removed before each run, so every manager starts with an empty one.
      fs::remove_all(base / "data");
      Options o;
      o.dataDir = base / "data";
      o.defaultSaveDir = out;
      o.referer = "http://127.0.0.1/";
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      auto start = std::chrono::steady_clock::now();
      {
        // The Manager's scope ends before the clock stops, so its shutdown counts in both time and
        // CPU.
        Manager m(o);
        auto id = m.AddTask(url, "ours.bin").ID;
        while (true) {
          auto tasks = m.GetTasks();
          // The task added above is the only one, hence index 0; the state is polled every 2 ms.
          if (isFinished(tasks[0].Status)) {
            if (tasks[0].Status != kComplete) std::fprintf(stderr, "manager: %s\n", tasks[0].Error.c_str());
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
      double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      getrusage(RUSAGE_SELF, &after);
      // RUSAGE_SELF covers every thread of this process and none of the server's.
      keepBest(ours, secs, cpuSeconds(after) - cpuSeconds(before));
      if (fs::file_size(base / "out" / "ours.bin") != size) std::fprintf(stderr, "manager: wrong size\n");
      fs::remove(base / "out" / "ours.bin");
    }
    double secs = 0, cpu = 0;
    if (haveCurl) {
      // A tool that fails once is skipped in later runs, and its lines are not printed.
      haveCurl = runTool({"curl", "-s", "--noproxy", "*", "-o", out + "/curl.bin", url}, secs, cpu);
      if (haveCurl) keepBest(curl, secs, cpu);
      fs::remove(base / "out" / "curl.bin");
    }
    if (haveAria) {
      haveAria = runTool({"aria2c", "-q", "-x1", "-s1", "--file-allocation=none", "--allow-overwrite=true",
                          "--auto-file-renaming=false", "--no-proxy=127.0.0.1", "--max-tries=1", "-d", out,
                          "-o", "aria.bin", url},
                         secs, cpu);
      if (haveAria) keepBest(aria, secs, cpu);
      fs::remove(base / "out" / "aria.bin");
    }
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(base);

  auto line = [&](const char* name, const Figures& f) {
    std::printf("%-18s %8.1f MiB/s  %6.3f s  CPU %6.3f s  %6.3f ns/byte\n", name, mib / f.seconds, f.seconds,
                f.cpu, f.cpu * 1e9 / static_cast<double>(size));
  };
  std::printf("download of %llu MiB over loopback, best of %d runs\n", static_cast<unsigned long long>(mib), runs);
  line("download manager", ours);
  if (haveCurl) line("curl -o", curl);
  if (haveAria) line("aria2c -x1 -s1", aria);
  if (haveCurl)
    std::printf("throughput manager / curl: %.2f (goal >= 0.90)\n", curl.seconds / ours.seconds);
  if (haveAria)
    std::printf("CPU per byte manager / aria2c: %.2f (goal < 1.00)\n", ours.cpu / aria.cpu);
  return 0;
}
