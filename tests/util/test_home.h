// A scratch home for tests: HOME and the XDG variables point into a fresh temporary
// folder for the test's lifetime, and are restored afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quivlet::testing_support {

class ScratchHome {
 public:
  ScratchHome() {
    char tmpl[] = "/tmp/quivlet-home-XXXXXX";
    root_ = mkdtemp(tmpl);
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* old = std::getenv(v);
      saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(v);
    }
    setenv("HOME", root_.c_str(), 1);
  }
  ~ScratchHome() {
    for (auto& [k, v] : saved_) {
      if (v) setenv(k.c_str(), v->c_str(), 1);
      else unsetenv(k.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace quivlet::testing_support
