// The one scratch game install the tests share:
//
//   <root>/game/left4dead2.exe           gamePath (the file itself is not written)
//   <root>/game/left4dead2/              content
//   <root>/game/left4dead2/addons/       addons (created)
//   <root>/game/left4dead2/addonlist.txt list (not written)
//
// Everything goes with the object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/files.h"

namespace quivlet::testing_support {

struct GameInstall {
  explicit GameInstall(std::string_view tag = "quivlet-game")
      : scratch(tag),
        root(scratch.root()),
        game(root / "game"),
        content(game / "left4dead2"),
        addons(content / "addons"),
        list(content / "addonlist.txt"),
        gamePath((game / "left4dead2.exe").string()) {
    fs::create_directories(addons);
  }

  ScratchFolder scratch;
  fs::path root, game, content, addons, list;
  std::string gamePath;
};

}  // namespace quivlet::testing_support
