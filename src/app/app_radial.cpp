#include "app/app_radial.h"

#include "app/app.h"

namespace quivlet {

Result<RadialMenuState> GetRadialMenuState(App&, std::string gamePath) {
  return getRadialMenuState(gamePath);
}

Result<RadialMenuState> GetRadialMenuDefaultLayout(App&, std::string gamePath) {
  return getRadialMenuDefaultLayout(gamePath);
}

Result<std::string> ApplyRadialMenu(App&, std::string gamePath, RadialMenuConfig config) {
  return applyRadialMenu(gamePath, config);
}

Result<std::string> RemoveRadialMenu(App&, std::string gamePath) {
  return removeRadialMenu(gamePath);
}

}  // namespace quivlet
