// The method table: one line per bound method, grouped by area.
#include "app/app.h"
#include "app/app_a2s.h"
#include "app/app_backgrounds.h"
#include "app/app_fonts.h"
#include "app/app_download.h"
#include "app/app_addons.h"
#include "app/app_history.h"
#include "app/app_mymaps.h"
#include "app/app_names.h"
#include "app/app_radial.h"
#include "app/app_servers.h"
#include "app/app_service.h"
#include "app/app_vpk.h"
#include "app/app_steam.h"
#include "app/app_tray.h"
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

  // Add-ons: catalogue, addonlist.txt, installing, workshop fingerprints
  bind(t, "GetAddonList", app, &GetAddonList);
  bind(t, "GetAddonListWithProgress", app, &GetAddonListWithProgress);
  bind(t, "SaveAddonList", app, &SaveAddonList);
  bind(t, "GetAddonConflicts", app, &GetAddonConflicts);
  bind(t, "DeleteAddonFiles", app, &DeleteAddonFiles);
  bind(t, "DeleteAddonFilesAndImages", app, &DeleteAddonFilesAndImages);
  bind(t, "OpenAddonFolder", app, &OpenAddonFolder);
  bind(t, "OpenAddonFile", app, &OpenAddonFile);
  bind(t, "RemoveAddonListEntries", app, &RemoveAddonListEntries);
  bind(t, "InstallZipToAddons", app, &InstallZipToAddons);
  bind(t, "InstallFileToAddons", app, &InstallFileToAddons);
  bind(t, "HashFile", app, &HashFile);
  bind(t, "MatchWorkshopInstalls", app, &MatchWorkshopInstalls);

  // Steam and the game: detection, launching, joining servers, launch options
  bind(t, "DetectGameExe", app, &DetectGameExe);
  bind(t, "LaunchGame", app, &LaunchGame);
  bind(t, "LaunchGameLocal", app, &LaunchGameLocal);
  bind(t, "ConnectServer", app, &ConnectServer);
  bind(t, "PickGameExe", app, &PickGameExe);
  bind(t, "PickAnyFile", app, &PickAnyFile);
  bind(t, "GetSteamLaunchOptions", app, &GetSteamLaunchOptions);
  bind(t, "SetSteamLaunchOptions", app, &SetSteamLaunchOptions);

  // Login session
  bind(t, "Login", app, &Login);
  bind(t, "Logout", app, &Logout);
  bind(t, "GetLoginStatus", app, &GetLoginStatus);
  bind(t, "VerifySession", app, &VerifySession);
  bind(t, "GetCurrentUser", app, &GetCurrentUser);

  // Servers, groups and Steam profiles (service)
  bind(t, "GetStatus", app, &GetStatus);
  bind(t, "CheckConnection", app, &CheckConnection);
  bind(t, "GetGroups", app, &GetGroups);
  bind(t, "GetGroupServers", app, &GetGroupServers);
  bind(t, "GetGroupServerAddresses", app, &GetGroupServerAddresses);
  bind(t, "GetPublicServerAddresses", app, &GetPublicServerAddresses);
  bind(t, "GetServerDetail", app, &GetServerDetail);
  bind(t, "GetPublicGroupPanel", app, &GetPublicGroupPanel);
  bind(t, "GetGroupFavorites", app, &GetGroupFavorites);
  bind(t, "AddGroupFavorite", app, &AddGroupFavorite);
  bind(t, "RemoveGroupFavorite", app, &RemoveGroupFavorite);
  bind(t, "GetFriends", app, &GetFriends);
  bind(t, "GetSteamUser", app, &GetSteamUser);

  // Server browser: public list, statistics, group subscriptions
  bind(t, "GetPublicServers", app, &GetPublicServers);
  bind(t, "GetTopStats", app, &GetTopStats);
  bind(t, "GetAllMapStats", app, &GetAllMapStats);
  bind(t, "GetGroupSubscriptions", app, &GetGroupSubscriptions);
  bind(t, "SaveGroupSubscriptions", app, &SaveGroupSubscriptions);
  bind(t, "CheckGroupLink", app, &CheckGroupLink);
  bind(t, "UpdateGroupSubscriptionTitle", app, &UpdateGroupSubscriptionTitle);

  // Connection history
  bind(t, "GetHistory", app, &GetHistory);
  bind(t, "AddHistory", app, &AddHistory);
  bind(t, "RemoveHistory", app, &RemoveHistory);
  bind(t, "ClearHistory", app, &ClearHistory);

  // Campaign detection (my maps)
  bind(t, "ScanMyMaps", app, &ScanMyMaps);

  // Tray, hide and restore, tray menu; desktop notification window
  bind(t, "CloseToTray", app, &CloseToTray);
  bind(t, "QuitApp", app, &QuitApp);
  bind(t, "RefreshWindowShape", app, &RefreshWindowShape);
  bind(t, "SyncTrayMenu", app, &SyncTrayMenu);
  bind(t, "PushDesktopNotification", app, &PushDesktopNotification);
  bind(t, "DesktopNotificationReady", app, &DesktopNotificationReady);
  bind(t, "ResizeDesktopNotification", app, &ResizeDesktopNotification);
  bind(t, "HideDesktopNotification", app, &HideDesktopNotification);
  bind(t, "OpenNotificationTarget", app, &OpenNotificationTarget);
  bind(t, "NotifyDesktopNotificationDismissed", app, &NotifyDesktopNotificationDismissed);

  // Radial menu studio
  bind(t, "GetRadialMenuState", app, &GetRadialMenuState);
  bind(t, "GetRadialMenuDefaultLayout", app, &GetRadialMenuDefaultLayout);
  bind(t, "ApplyRadialMenu", app, &ApplyRadialMenu);
  bind(t, "RemoveRadialMenu", app, &RemoveRadialMenu);

  // Character names and subtitles
  bind(t, "GetGameNameState", app, &GetGameNameState);
  bind(t, "ApplyGameNames", app, &ApplyGameNames);
  bind(t, "RemoveGameNames", app, &RemoveGameNames);
  bind(t, "OpenGameAddonsDir", app, &OpenGameAddonsDir);

  // Downloads
  bind(t, "DownloadAndOpen", app, &DownloadAndOpen);
  bind(t, "GetDownloads", app, &GetDownloads);
  bind(t, "CancelDownload", app, &CancelDownload);
  bind(t, "CancelPendingDownloads", app, &CancelPendingDownloads);
  bind(t, "ClearDownloads", app, &ClearDownloads);
  bind(t, "PauseDownload", app, &PauseDownload);
  bind(t, "ResumeDownload", app, &ResumeDownload);
  bind(t, "GetDownloadDir", app, &GetDownloadDir);
  bind(t, "SetDownloadDir", app, &SetDownloadDir);
  bind(t, "PickDownloadDir", app, &PickDownloadDir);
  bind(t, "OpenDownloadDir", app, &OpenDownloadDir);

  // Game fonts: installed fonts, font substitution for the game
  bind(t, "ListInstalledFonts", app, &ListInstalledFonts);
  bind(t, "SelectFontFile", app, &SelectFontFile);
  bind(t, "InstallFontFile", app, &InstallFontFile);
  bind(t, "GetFontModDLLNames", app, &GetFontModDLLNames);
  bind(t, "GetFontModStatus", app, &GetFontModStatus);
  bind(t, "InstallFontMod", app, &InstallFontMod);
  bind(t, "UninstallFontMod", app, &UninstallFontMod);
  bind(t, "SelectFontModDLL", app, &SelectFontModDLL);
  bind(t, "OpenGameExeDir", app, &OpenGameExeDir);

  // Background videos (BIK), app and launcher backgrounds, autoexec.cfg
  bind(t, "DetectBikAddons", app, &DetectBikAddons);
  bind(t, "ParseBikFiles", app, &ParseBikFiles);
  bind(t, "ExtractBikFiles", app, &ExtractBikFiles);
  bind(t, "CopyBikFiles", app, &CopyBikFiles);
  bind(t, "BackupBikFiles", app, &BackupBikFiles);
  bind(t, "SelectModFile", app, &SelectModFile);
  bind(t, "SelectModFiles", app, &SelectModFiles);
  bind(t, "SelectBikFiles", app, &SelectBikFiles);
  bind(t, "SelectBackupDir", app, &SelectBackupDir);
  bind(t, "OpenBackupDir", app, &OpenBackupDir);
  bind(t, "PickBgImage", app, &PickBgImage);
  bind(t, "GetBgImage", app, &GetBgImage);
  bind(t, "ClearBgImage", app, &ClearBgImage);
  bind(t, "SaveLauncherBackground", app, &SaveLauncherBackground);
  bind(t, "ResolveLauncherBgURL", app, &ResolveLauncherBgURL);
  bind(t, "ReadLocalCfg", app, &ReadLocalCfg);
  bind(t, "SaveCfgFile", app, &SaveCfgFile);
}

}  // namespace quivlet
