/*
 * Reports whether a process named steam, in any letter case, is alive, by scanning the numeric
 * entries of a proc folder and reading each stat record's name and state. The scan stops at the
 * first match that is not a zombie. A folder that cannot be opened, or whose entries all fail to
 * read, reports running.
 */
#include "steam/process_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quivlet::steam {

namespace {

bool isDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool equalsSteam(std::string_view name) {
  constexpr std::string_view kName = "steam";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

// "<pid> (<comm>) <state> …": comm may itself hold spaces and parentheses, so it runs to
// the last ')'.
bool readStat(int dirFd, const char* pid, std::string& comm, char& state) {
  // Opened relative to the directory descriptor, so procDir need not be /proc.
  std::string rel = std::string(pid) + "/stat";
  int fd = ::openat(dirFd, rel.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel limits comm to 15 bytes, so the name and the state fit well within one read of this
  // size.
  char buf[512];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  std::string_view s(buf, static_cast<size_t>(n));
  size_t open = s.find('(');
  size_t close = s.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  comm.assign(s.substr(open + 1, close - open - 1));
  // The state follows ") ": in "123 (steam) S" the ')' is at 10 and the state 'S' at 12.
  state = close + 2 < s.size() ? s[close + 2] : '?';
  return true;
}

}  // namespace

bool isSteamRunningIn(const std::filesystem::path& procDir) {
  DIR* dir = ::opendir(procDir.c_str());
  if (!dir) return true;
  int dirFd = ::dirfd(dir);
  bool readable = false;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    if (!isDigits(e->d_name)) continue;
    std::string comm;
    char state = '?';
    // A process may end between the listing and the read; it is simply not there.
    if (!readStat(dirFd, e->d_name, comm, state)) continue;
    readable = true;
    if (equalsSteam(comm) && state != 'Z') {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  // readable stays false when no stat could be read, which also counts as running.
  return found || !readable;
}

bool isSteamRunning() { return isSteamRunningIn("/proc"); }

}  // namespace quivlet::steam
