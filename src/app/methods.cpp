// The method table: one line per bound method, grouped by area.
#include "app/app.h"
#include "app/app_a2s.h"
#include "app/app_vpk.h"
#include "app/app_steam.h"
#include "bridge/bind.h"

namespace quivlet {

void register_methods(App& app) {
  MethodTable& t = app.methods;

  // Application core
  bind(t, "Greet", &app, &App::Greet);

  // Live server queries (A2S)
  bind(t, "QueryServersLocally", app, &QueryServersLocally);
  bind(t, "QueryServerDetailLocally", app, &QueryServerDetailLocally);

  // VPK packages: package browser, extraction, packing
  bind(t, "ListVPKFiles", app, &ListVPKFiles);
  bind(t, "ReadVPKTextFile", app, &ReadVPKTextFile);
  bind(t, "ReadVPKImageBase64", app, &ReadVPKImageBase64);
  bind(t, "ExtractVPKToDir", app, &ExtractVPKToDir);
  bind(t, "ExtractVPKFile", app, &ExtractVPKFile);
  bind(t, "SelectPackDir", app, &SelectPackDir);
  bind(t, "ListDirFiles", app, &ListDirFiles);
  bind(t, "PackDirToVPK", app, &PackDirToVPK);

  // Steam and the game: detection, launching, joining servers, launch options
  bind(t, "DetectGameExe", app, &DetectGameExe);
  bind(t, "LaunchGame", app, &LaunchGame);
  bind(t, "LaunchGameLocal", app, &LaunchGameLocal);
  bind(t, "ConnectServer", app, &ConnectServer);
  bind(t, "PickGameExe", app, &PickGameExe);
  bind(t, "PickAnyFile", app, &PickAnyFile);
  bind(t, "GetSteamLaunchOptions", app, &GetSteamLaunchOptions);
  bind(t, "SetSteamLaunchOptions", app, &SetSteamLaunchOptions);
}

}  // namespace quivlet
