// The process running a download is killed (SIGKILL) in the middle of a large file and
// started again: the download continues from its partial file and the finished file is
// byte for byte the source.
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "download/file_server.h"
#include "download/helpers.h"

namespace quivlet::download::testing {
namespace {

// Lower-case hex SHA-256, used to compare the finished file with the source.
std::string sha256(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

// Forks and execs the driver with stderr sent to /dev/null. The child exits with 127 if exec
// fails, and the parent gets the pid or -1.
pid_t startDriver(std::vector<std::string> args) {
  args.insert(args.begin(), QUIVLET_DOWNLOAD_DRIVER);
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

TEST(Crash, KilledMidDownloadResumesToTheSameBytes) {
  Scratch dir;
  FileServer server;
  // 16 MiB at a throttled rate, so the kill lands once at least 4 MiB are in the .tmp file but
  // before the end.
  const std::string body = randomBytes(16 << 20, 11);
  server.put("/f/big", {.body = body, .bytesPerSecond = 8 << 20});
  pid_t first = startDriver({dir.data.string(), dir.save.string(), server.url("/f/big"), "big.vpk"});
  ASSERT_GT(first, 0);
  const fs::path part = dir.save / "big.vpk.tmp";
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    return fs::file_size(part, ec) >= (4u << 20) && !ec;
  }, std::chrono::seconds(20)));
  kill(first, SIGKILL);
  int status = 0;
  waitpid(first, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const uintmax_t kept = fs::file_size(part);
  ASSERT_LT(kept, body.size());

  // The throttle is removed for the second run. The driver gets no URL, so it can only continue
  // the task it kept in the data dir.
  server.update("/f/big", [](ServedFile& f) { f.bytesPerSecond = 0; });
  pid_t second = startDriver({dir.data.string(), dir.save.string()});
  ASSERT_TRUE(eventually([&] { return waitpid(second, &status, WNOHANG) == second; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(dir.save / "big.vpk"));
  EXPECT_EQ(sha256(slurp(dir.save / "big.vpk")), sha256(body));
  EXPECT_FALSE(fs::exists(part));
  auto seen = server.requests();
  ASSERT_FALSE(seen.empty());
  // The last request must resume at exactly the kept size: for example, kept = 5000000 gives
  // "bytes=5000000-".
  EXPECT_EQ(seen.back().range, "bytes=" + std::to_string(kept) + "-");
}

}  // namespace
}  // namespace quivlet::download::testing
