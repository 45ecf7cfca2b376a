// Synthetic Steam installations for tests: folders and files written under a scratch
// home, with the few files each test needs.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quivlet::testing_support {

namespace fs = std::filesystem;

inline void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline void setMtime(const fs::path& p, time_t t) {
  struct utimbuf times{t, t};
  ::utime(p.c_str(), &times);
}

// An app manifest in a library.
inline void writeManifest(const fs::path& library, const std::string& appid,
                          const std::string& installdir, const std::string& stateFlags) {
  writeText(library / "steamapps" / ("appmanifest_" + appid + ".acf"),
            "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"StateFlags\"\t\t\"" + stateFlags +
                "\"\n\t\"installdir\"\t\t\"" + installdir + "\"\n}\n");
}

// The game installed in a library with the given executable files.
inline fs::path installGame(const fs::path& library, const std::string& stateFlags,
                            const std::vector<std::string>& exes = {"left4dead2.exe"}) {
  writeManifest(library, "550", "Left 4 Dead 2", stateFlags);
  fs::path dir = library / "steamapps" / "common" / "Left 4 Dead 2";
  for (const std::string& exe : exes) writeText(dir / exe, "");
  return dir;
}

// libraryfolders.vdf in the current layout.
inline std::string libraryFolders(std::initializer_list<std::string> paths) {
  std::string out = "\"libraryfolders\"\n{\n";
  int i = 0;
  for (const std::string& p : paths) {
    out += "\t\"" + std::to_string(i++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + p +
           "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"550\"\t\t\"12345\"\n\t\t}\n\t}\n";
  }
  return out + "}\n";
}

inline std::string loginUsers(std::initializer_list<std::pair<std::string, bool>> accounts) {
  std::string out = "\"users\"\n{\n";
  for (auto& [id, recent] : accounts) {
    out += "\t\"" + id + "\"\n\t{\n\t\t\"AccountName\"\t\t\"someone\"\n\t\t\"MostRecent\"\t\t\"" +
           (recent ? "1" : "0") + "\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n";
  }
  return out + "}\n";
}

}  // namespace quivlet::testing_support
