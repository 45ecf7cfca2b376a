/*
 * Finds the Steam folder, the active account, the library folders and the game's executable by
 * reading Steam's files on disk. steamRootDir takes the first candidate that looksLikeSteamRoot
 * accepts. detectGameExeIn walks steamLibraryRoots and reads each library's app manifest through
 * readAppInstallDir. Filesystem checks use error codes, so an unreadable path counts as absent.
 */
#include "steam/discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "steam/vdf.h"
#include "util/paths.h"
#include "util/text.h"

namespace quivlet::steam {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters change; other bytes, including UTF-8, are kept.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool isDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The whole file; the error is the system's reason alone (callers name the file).
Result<std::string> readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail("read failed");
  return std::move(out).str();
}

// A decimal integer as Steam writes them, with an optional sign.
bool parseInt(std::string_view s, int64_t& out) {
  // from_chars accepts '-' but not '+', so the '+' is stripped first: "+4" gives 4, while "+"
  // alone or "4x" fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// No sign is accepted: "-1" and "+1" both fail.
bool parseUint(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::vector<fs::path> steamRootCandidates() {
  std::vector<fs::path> out;
  fs::path home = util::home_dir();
  fs::path data = util::data_base_dir();
  // Empty paths and repeats are skipped, so a data folder of ~/.local/share yields its Steam
  // folder once, in the earlier position.
  auto add = [&](const fs::path& p) {
    if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  if (!home.empty()) {
    add(home / ".steam" / "steam");
    add(home / ".steam" / "root");
  }
  if (!data.empty()) add(data / "Steam");
  if (!home.empty()) {
    add(home / ".local" / "share" / "Steam");
    add(home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam");
  }
  return out;
}

bool looksLikeSteamRoot(const fs::path& dir) {
  if (!isDir(dir)) return false;
  return isDir(dir / "steamapps") || isFile(dir / "steam.sh") ||
         isFile(dir / "config" / "loginusers.vdf") || isFile(dir / "config" / "libraryfolders.vdf") ||
         isFile(dir / "config" / "config.vdf");
}

fs::path steamRootDir() {
  for (const fs::path& c : steamRootCandidates())
    if (looksLikeSteamRoot(c)) return c;
  return {};
}

std::string mostRecentAccountID(const fs::path& loginusers) {
  auto text = readText(loginusers);
  if (!text) return {};
  std::string candidate;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = util::trim(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);

    // A block key alone on its line: "7656119…"
    if (line.size() > 16 && line.front() == '"') {
      size_t q = line.find('"', 1);
      if (q != std::string_view::npos && q >= 2 && util::trim(line.substr(q + 1)).empty()) {
        uint64_t id = 0;
        if (parseUint(line.substr(1, q - 1), id) && id > kSteamID64Base)
          candidate = std::to_string(id - kSteamID64Base);
        continue;
      }
    }
    // The first "MostRecent" line containing "1" after a parsed block key returns that block's id.
    if (!candidate.empty() && line.size() >= 12 && line.starts_with("\"MostRecent\"") &&
        line.find("\"1\"") != std::string_view::npos)
      return candidate;
  }
  return {};
}

std::string steamActiveAccountID(const fs::path& steamDir) {
  if (steamDir.empty()) return {};
  std::string id = mostRecentAccountID(steamDir / "config" / "loginusers.vdf");
  if (!id.empty() && isFile(steamDir / "userdata" / id / "config" / "localconfig.vdf")) return id;

  std::error_code ec;
  fs::directory_iterator it(steamDir / "userdata", ec);
  if (ec) return {};
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  }
  // Sorting first, together with the strict > below, lets the alphabetically first name win when
  // modification times tie.
  std::sort(names.begin(), names.end());
  std::string best;
  time_t bestTime = 0;
  for (const std::string& name : names) {
    fs::path f = steamDir / "userdata" / name / "config" / "localconfig.vdf";
    struct stat st {};
    if (::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (best.empty() || st.st_mtime > bestTime) {
      best = name;
      bestTime = st.st_mtime;
    }
  }
  return best;
}

fs::path steamLocalConfigFileIn(const fs::path& steamDir) {
  if (steamDir.empty()) return {};
  std::string id = steamActiveAccountID(steamDir);
  if (id.empty()) return {};
  return steamDir / "userdata" / id / "config" / "localconfig.vdf";
}

fs::path steamLocalConfigFile() { return steamLocalConfigFileIn(steamRootDir()); }

bool isPathLike(std::string_view value) {
  value = util::trim(value);
  return value.size() >= 2 && value.front() == '/';
}

std::vector<fs::path> steamLibraryRoots(const fs::path& steamDir) {
  std::vector<fs::path> roots;
  std::set<std::string> seen;
  auto add = [&](std::string_view candidate) {
    candidate = util::trim(candidate);
    if (candidate.empty()) return;
    // lexically_normal keeps a trailing separator, so the loop strips it (but never a lone "/");
    // "/mnt/lib/" and "/mnt/lib" then share one key.
    std::string clean = fs::path(candidate).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    // The same folder reached through a link (~/.steam/steam → ~/.local/share/Steam) or
    // written in another letter case is one library.
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(clean, ec);
    // An unresolvable path uses its cleaned text as the key; roots always holds the cleaned path,
    // not the resolved one.
    std::string key = lower(ec ? clean : resolved.string());
    if (!seen.insert(key).second) return;
    roots.emplace_back(clean);
  };
  if (steamDir.empty()) return roots;
  add(steamDir.string());

  auto walk = [&](auto& self, const std::vector<vdfNode>& nodes) -> void {
    for (const vdfNode& n : nodes) {
      // A "path" key is read at any depth. So is the older layout, where a numeric key holds the
      // folder; app entries like "550" "12345" are numeric but fail isPathLike.
      if (n.key == "path" && isPathLike(n.value)) {
        add(n.value);
      } else if (!n.value.empty()) {
        int64_t ignored = 0;
        if (parseInt(n.key, ignored) && isPathLike(n.value)) add(n.value);
      }
      self(self, n.children);
    }
  };
  // Both files are read when present; a folder listed in both is kept once by add.
  for (const fs::path& f : {steamDir / "config" / "libraryfolders.vdf",
                            steamDir / "steamapps" / "libraryfolders.vdf"}) {
    auto text = readText(f);
    if (!text) continue;
    walk(walk, parseVDF(*text));
  }
  return roots;
}

Result<AppInstall> readAppInstallDir(const fs::path& library, std::string_view appid) {
  fs::path manifest = library / "steamapps" / ("appmanifest_" + std::string(appid) + ".acf");
  auto text = readText(manifest);
  if (!text) return fail(fmt::format("读取 {} 失败：{}", manifest.string(), text.error().message));
  std::vector<vdfNode> nodes = parseVDF(*text);
  const vdfNode* dirNode = findBySuffix(nodes, {"installdir"});
  if (!dirNode || util::trim(dirNode->value).empty())
    return fail(fmt::format("{} 里没有 installdir", manifest.string()));

  AppInstall out;
  if (const vdfNode* flags = findBySuffix(nodes, {"StateFlags"})) {
    int64_t v = 0;
    // Only the installed bit is tested: StateFlags "6" counts as installed, "2" does not, and a
    // missing or unparsable value leaves installed false.
    out.installed = parseInt(util::trim(flags->value), v) && (v & kStateFlagInstalled) != 0;
  }
  // Joined as text: an installdir written as an absolute path stays under "common".
  std::string dir = dirNode->value;
  std::replace(dir.begin(), dir.end(), '\\', '/');
  // Backslashes have become slashes; path's operator/ would drop the library prefix before an
  // absolute installdir.
  out.dir = fs::path((library / "steamapps" / "common").string() + "/" + dir);
  return out;
}

Result<std::string> detectGameExeIn(const fs::path& steamDir, std::string_view appid,
                                    const std::vector<std::string>& exeNames) {
  if (steamDir.empty()) return fail("未找到 Steam 客户端安装目录");
  std::string installed, unflagged;
  // A library whose manifest is unreadable or lacks installdir is skipped without a report; only
  // the final failure is returned.
  for (const fs::path& lib : steamLibraryRoots(steamDir)) {
    auto app = readAppInstallDir(lib, appid);
    if (!app) continue;
    for (const std::string& name : exeNames) {
      fs::path exe = app->dir / name;
      if (!isFile(exe)) continue;
      if (app->installed) {
        if (installed.empty()) installed = exe.string();
      } else if (unflagged.empty()) {
        unflagged = exe.string();
      }
      // The first existing name ends this library's search, even when the manifest is unflagged.
      break;
    }
    // An installed match returns at once. An unflagged match is kept from the first library that
    // had one and is used only after every library is checked.
    if (!installed.empty()) return installed;
  }
  if (!unflagged.empty()) return unflagged;
  return fail("自动检测失败：未找到求生之路 2 的安装目录，请确认游戏已安装，或手动选择游戏路径");
}

Result<std::string> gameExeDir(std::string_view exePath) {
  if (exePath.empty()) return fail("未配置游戏路径");
  std::string s(exePath);
  // C:\Games\L4D2\left4dead2.exe gives "C:/Games/L4D2". The result always uses '/', and a path
  // whose only slash is at the start gives "/".
  std::replace(s.begin(), s.end(), '\\', '/');
  size_t slash = s.rfind('/');
  if (slash == std::string::npos) return fail(fmt::format("游戏路径格式无效: {}", exePath));
  if (slash == 0) return std::string("/");
  return s.substr(0, slash);
}

}  // namespace quivlet::steam
