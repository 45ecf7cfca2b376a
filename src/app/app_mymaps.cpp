/*
 * Runs campaign detection on the game path and sends each progress callback as a mymaps:progress
 * event with current, total and name.
 */
#include "app/app_mymaps.h"

#include "app/app.h"

namespace quivlet::app {

Result<mymaps::MyMapsResult> ScanMyMaps(App& app, std::string gamePath) {
  return mymaps::DetectMyMaps(gamePath, [&app](int current, int total, const std::string& name) {
    app.emitEvent("mymaps:progress",
                  nlohmann::json{{"current", current}, {"total", total}, {"name", name}});
  });
}

}  // namespace quivlet::app
