// A fake game folder for the character names tool: left4dead2/pak01_dir.vpk written by our
// own VPK writer with localisation and subtitle sources, addonlist.txt, and Steam's
// registry.vdf (the game language) under a temporary HOME.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "addon/vpk/vpk.h"
#include "gamefiles/captions/captions.h"
#include "gamefiles/names/names.h"
#include "support/files.h"

namespace quivlet::namestest {

namespace fs = std::filesystem;

using testing_support::slurp;
using testing_support::spit;

// Wraps CRLF-terminated token lines in a minimal "lang" resource with a Tokens block and encodes
// it as UTF-16LE with a BOM. The caller's lines go straight before the closing braces, so each
// must already end in CRLF.
inline std::string langFile(const std::string& tokens) {
  return captions::encodeUTF16LEBOM("\"lang\"\r\n{\r\n\"Language\" \"x\"\r\n\"Tokens\"\r\n{\r\n" + tokens +
                          "}\r\n}\r\n");
}

class FakeGame {
 public:
  // Builds a game folder under a fresh /tmp directory: a placeholder exe that gamePath points at,
  // a resource folder with one unrelated file, an addonlist with one foreign entry, and
  // pak01_dir.vpk holding Chinese and English interface and subtitle sources. HOME is then pointed
  // at root so that the registry.vdf written last is the file the language lookup reads; the
  // language is written into it verbatim.
  explicit FakeGame(const std::string& language) {
    // mkdtemp rewrites the X's in place, so the template must be a writable array, not a string
    // literal.
    char t[] = "/tmp/quivlet-names-XXXXXX";
    root = mkdtemp(t);
    content = root / "game" / "left4dead2";
    gamePath = (root / "game" / "left4dead2.exe").string();
    spit(gamePath, "exe");
    fs::create_directories(content / "resource");
    spit(content / "resource" / "game.txt", "unrelated");
    spit(content / "addonlist.txt", "\"AddonList\"\r\n{\r\n\t\"other.vpk\"\t\t\"1\"\r\n}\r\n");
    // The Chinese interface file also holds an [english]-prefixed line and a loading text that
    // contains the name, so tests can check prefix skipping and replacement inside longer texts.
    std::unordered_map<std::string, std::string> files = {
        {"resource/l4d360ui_schinese.txt",
         langFile("\"[english]L4D360UI_NamVet\" \"Bill\"\r\n\"L4D360UI_NamVet\" \"比尔\"\r\n"
                  "\"L4D360UI_Loading_As_Bill\" \"正在以比尔身份载入\"\r\n")},
        {"resource/left4dead2_schinese.txt",
         langFile(
             "\"L4D_class_hunter_name\" \"猎人\"\r\n\"L4D_KILLED_HUNTER\" \"击杀了猎人\"\r\n")},
        {"resource/l4d360ui_english.txt",
         langFile("\"L4D360UI_NamVet\" \"Bill\"\r\n\"L4D360UI_Loading_As_Bill\" \"Loading as "
                  "BILL\"\r\n")},
        {"resource/left4dead2_english.res", langFile("\"L4D_class_hunter_name\" \"Hunter\"\r\n")},
        {"resource/subtitles_schinese.txt",
         langFile("\"npc.Bill01\" \"<clr:1,2,3>比尔：跟上！猎人在附近\"\r\n\"npc.Zoey01\" "
                  "\"佐伊在这\"\r\n")},
        {"resource/subtitles_english.txt",
         langFile(
             "\"npc.Bill01\" \"Bill: Keep up! A hunter nearby\"\r\n\"npc.Billy\" \"Billy\"\r\n")},
    };
    auto bytes = vpk::BuildVPK(files);
    EXPECT_TRUE(bytes);
    spit(content / "pak01_dir.vpk", *bytes);
    // The previous HOME, or an empty string when it was unset, is kept so the destructor can put
    // it back.
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", root.c_str(), 1);
    spit(root / ".steam" / "registry.vdf",
         "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n\"Steam\"\n{"
         "\n\"language\"\t\t\"" +
             language + "\"\n}\n}\n}\n}\n}\n");
  }
  // Restores HOME and deletes the whole tree, including anything the code under test wrote below
  // root.
  ~FakeGame() {
    setenv("HOME", oldHome.c_str(), 1);
    fs::remove_all(root);
  }
  // Maps every path below root/game, relative to root, to its file bytes or "<dir>". Tests compare
  // two snapshots to prove an operation left the folder exactly as it was.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root / "game"))
      out[fs::relative(e.path(), root).string()] = e.is_regular_file() ? slurp(e.path()) : "<dir>";
    return out;
  }
  // The path where the names package is expected inside the game's addons folder.
  fs::path package() const { return content / "addons" / names::kNamePackageName; }

  fs::path root, content;
  std::string gamePath, oldHome;
};

// Reads a compiled caption file and returns one token's text. Failures come back as
// angle-bracketed markers instead of errors, so a wrong result shows directly in the EXPECT_EQ
// message.
inline std::string caption(const fs::path& dat, const std::string& token) {
  std::string bytes = slurp(dat);
  auto f = captions::readVCCD(bytes);
  if (!f) return "<" + f.error().message + ">";
  const captions::vccdEntry* e = captions::vccdFind(*f, token);
  if (!e) return "<missing>";
  return captions::vccdCaption(bytes, *f, *e).value_or("<bad>");
}

}  // namespace quivlet::namestest
