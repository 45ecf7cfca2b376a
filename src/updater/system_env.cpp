// The real file system and process operations of the self-update on Linux.
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "updater/updater.h"
#include "util/settings.h"

namespace quivlet::updater {

namespace fs = std::filesystem;

UpdateEnv systemEnv() {
  UpdateEnv env;
  env.transport = net::default_transport();
  env.recordURL = util::update_url() + "/Tovanel_Quivlet/version.json";
  env.executablePath = []() -> Result<std::string> {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("readlink /proc/self/exe: " + ec.message());
    return p.string();
  };
  env.resolveLinks = [](const std::string& p) {
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    return ec ? p : real.string();
  };
  env.rename = [](const std::string& from, const std::string& to) -> Result<void> {
    if (::rename(from.c_str(), to.c_str()) != 0)
      return fail(fmt::format("rename {} {}: {}", from, to, std::strerror(errno)));
    return {};
  };
  env.remove = [](const std::string& p) {
    std::error_code ec;
    fs::remove(p, ec);
  };
  // On Linux the new executable takes over this very process (exec): starting it and
  // ending this one is a single step, so the new copy never meets this one's
  // single-instance lock (opened close-on-exec, it is released by the exec).
  env.replaceProcess = [](const std::string& exe) -> Result<void> {
    std::error_code ec;
    fs::path before = fs::current_path(ec);
    fs::path dir = fs::path(exe).parent_path();
    if (::chdir(dir.c_str()) != 0)
      return fail(fmt::format("chdir {}: {}", dir.string(), std::strerror(errno)));
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    ::execv(exe.c_str(), argv);
    int err = errno;
    if (!before.empty() && ::chdir(before.c_str()) != 0) { /* stays in the program folder */
    }
    return fail(fmt::format("exec {}: {}", exe, std::strerror(err)));
  };
  env.exitProcess = [] { ::_exit(0); };
  env.packageManaged = [](const std::string& exe) {
    fs::path dir = fs::path(exe).parent_path();
    return isPackageManagedInstall(exe, !dir.empty() && ::access(dir.c_str(), W_OK) == 0);
  };
  return env;
}

}  // namespace quivlet::updater
