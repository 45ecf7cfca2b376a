/*
 * Resolves the program's folders from the environment at each call, falling back to the password
 * database for home and to relative names when home is unknown. The download folder comes from the
 * XDG_DOWNLOAD_DIR line of user-dirs.dirs, and an old web profile folder is moved to its current
 * name once.
 */
#include "util/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "util/text.h"

namespace quivlet::util {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// XDG_DOWNLOAD_DIR from user-dirs.dirs ("$HOME/Downloads" or an absolute path).
fs::path xdg_download_dir() {
  fs::path home = home_dir();
  fs::path cfg = config_base_dir();
  if (!cfg.empty()) {
    std::ifstream in(cfg / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      const std::string key = "XDG_DOWNLOAD_DIR=";
      // rfind with position 0 matches only at the start, so this is a prefix test; other lines are
      // skipped.
      if (line.rfind(key, 0) != 0) continue;
      std::string v = line.substr(key.size());
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      if (v.rfind("$HOME", 0) == 0) {
        // A $HOME-based value with no known home ends the search and the default below applies.
        if (home.empty()) break;
        std::string rest = v.substr(5);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        // Leading slashes are dropped so rest joins as a relative part: "$HOME/Dl" gives home/Dl,
        // and "$HOME" alone gives home; an absolute rest would replace home.
        return rest.empty() ? home : home / rest;
      }
      if (!v.empty() && v.front() == '/') return fs::path(v);
    }
  }
  return home.empty() ? fs::path("Downloads") : home / "Downloads";
}

}  // namespace

fs::path home_dir() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  // Falls back to the user database entry of the real user id; an empty pw_dir counts as unknown.
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

fs::path config_base_dir() {
  std::string x = env("XDG_CONFIG_HOME");
  if (!x.empty() && x.front() == '/') return x;
  fs::path h = home_dir();
  return h.empty() ? fs::path() : h / ".config";
}

fs::path data_base_dir() {
  std::string x = env("XDG_DATA_HOME");
  if (!x.empty() && x.front() == '/') return x;
  fs::path h = home_dir();
  return h.empty() ? fs::path() : h / ".local" / "share";
}

fs::path config_dir() {
  fs::path base = config_base_dir();
  return base.empty() ? fs::path("tovanel-quivlet") : base / "tovanel-quivlet";
}

fs::path webview_data_dir() {
  fs::path base = data_base_dir();
  return base.empty() ? fs::path("TovanelQuivlet") : base / "TovanelQuivlet";
}

fs::path home_data_dir() {
  fs::path h = home_dir();
  return h.empty() ? fs::path(".quivlet") : h / ".quivlet";
}

fs::path program_file() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path resolved = fs::canonical(p, ec);
  // canonical resolves any further links; if it fails, the read link target is used as it is.
  return ec ? p : resolved;
}

fs::path program_dir() {
  fs::path f = program_file();
  return f.empty() ? fs::current_path() : f.parent_path();
}

fs::path default_download_dir() { return xdg_download_dir() / "Quivlet"; }

fs::path temp_dir() {
  std::string t = env("TMPDIR");
  return t.empty() ? fs::path("/tmp") : fs::path(t);
}

fs::path runtime_dir() {
  std::string r = env("XDG_RUNTIME_DIR");
  if (!r.empty()) return r;
  // The user id in the name keeps users' fallback folders apart under a shared temp folder.
  return temp_dir() / ("tovanel-quivlet-" + std::to_string(getuid()));
}

void migrate_user_data(const fs::path& data_base, const fs::path& exe) {
  if (data_base.empty() || exe.empty()) return;
  std::error_code ec;
  fs::path fresh = data_base / "TovanelQuivlet";
  // An existing target is never overwritten, which also makes repeat runs do nothing.
  if (fs::exists(fresh, ec)) return;
  fs::path old = data_base / exe.filename();
  if (!fs::exists(old, ec) || ec) return;
  fs::rename(old, fresh, ec);
  if (ec) {
    std::string line = fmt::format("[userdata] migrate {} -> {} failed: {}\n", quote_text(old.string()),
                                   quote_text(fresh.string()), ec.message());
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void migrateUserDataPath() { migrate_user_data(data_base_dir(), program_file()); }

}  // namespace quivlet::util
