#include "app/app_names.h"

#include "app/app.h"
#include "desktop/file_manager.h"

namespace quivlet {

Result<GameNameState> GetGameNameState(App&, std::string gamePath) {
  return getGameNameState(gamePath);
}

Result<std::string> ApplyGameNames(App&, std::string gamePath, std::vector<GameNameEdit> edits,
                                   bool replaceHud, bool replaceSubtitles) {
  return applyGameNames(gamePath, edits, replaceHud, replaceSubtitles);
}

Result<std::string> RemoveGameNames(App&, std::string gamePath) {
  return removeGameNames(gamePath);
}

Result<> OpenGameAddonsDir(App& app, std::string gamePath) {
  auto opener = app.fileManager ? app.fileManager : system_file_manager();
  return openGameAddonsDir(gamePath, *opener);
}

}  // namespace quivlet
