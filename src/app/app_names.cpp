/*
 * Passes the character names tool calls straight to gamefiles/names; the App is used only when the
 * add-ons folder is opened.
 */
#include "app/app_names.h"

#include "app/app.h"
#include "desktop/file_manager.h"

namespace quivlet::app {

Result<names::GameNameState> GetGameNameState(App&, std::string gamePath) {
  return names::getGameNameState(gamePath);
}

Result<std::string> ApplyGameNames(App&, std::string gamePath, std::vector<names::GameNameEdit> edits,
                                   bool replaceHud, bool replaceSubtitles) {
  return names::applyGameNames(gamePath, edits, replaceHud, replaceSubtitles);
}

Result<std::string> RemoveGameNames(App&, std::string gamePath) {
  return names::removeGameNames(gamePath);
}

Result<> OpenGameAddonsDir(App& app, std::string gamePath) {
  // The file manager injected into the app is used when one was set; otherwise the system file
  // manager is used.
  auto opener = app.fileManager ? app.fileManager : desktop::system_file_manager();
  return names::openGameAddonsDir(gamePath, *opener);
}

}  // namespace quivlet::app
