/*
 * Passes each radial menu call straight to gamefiles/radial with the game path; none of them uses
 * the App.
 */
#include "app/app_radial.h"

#include "app/app.h"

namespace quivlet::app {

Result<radial::RadialMenuState> GetRadialMenuState(App&, std::string gamePath) {
  return radial::getRadialMenuState(gamePath);
}

Result<radial::RadialMenuState> GetRadialMenuDefaultLayout(App&, std::string gamePath) {
  return radial::getRadialMenuDefaultLayout(gamePath);
}

// The config is taken by value and handed to applyRadialMenu unchanged.
Result<std::string> ApplyRadialMenu(App&, std::string gamePath, radial::RadialMenuConfig config) {
  return radial::applyRadialMenu(gamePath, config);
}

Result<std::string> RemoveRadialMenu(App&, std::string gamePath) {
  return radial::removeRadialMenu(gamePath);
}

}  // namespace quivlet::app
