// The method table: one line per bound method, grouped by area.
#include "app/app.h"
#include "app/app_a2s.h"
#include "app/app_backgrounds.h"
#include "app/app_fonts.h"
#include "app/app_download.h"
#include "app/app_addons.h"
#include "app/app_community.h"
#include "app/app_history.h"
#include "app/app_mymaps.h"
#include "app/app_names.h"
#include "app/app_radial.h"
#include "app/app_servers.h"
#include "app/app_service.h"
#include "app/app_vpk.h"
#include "app/app_workshop.h"
#include "app/app_steam.h"
#include "app/app_tray.h"
#include "app/app_translate.h"
#include "app/app_update.h"
#include "bridge/bind.h"

namespace quivlet {

// One line per method however long; the formatter leaves the table alone.
// clang-format off
void register_methods(App& app) {
  MethodTable& t = app.methods;

  // Application core
  bind(t, "Greet", &app, &App::Greet);

  // Self-update and workshop text translation
  bind(t, "CheckUpdate", app, &CheckUpdate);
  bind(t, "DoUpdate", app, &DoUpdate);
  bind(t, "GetAppVersion", app, &GetAppVersion);
  bind(t, "WorkshopTranslate", app, &WorkshopTranslate);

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

  // Map community: catalogue, tags, status, marks, comments, profiles, pack history, ratings, feedback
  bind(t, "GetMapList", app, &GetMapList);
  bind(t, "GetMapTags", app, &GetMapTags);
  bind(t, "GetTagDefs", app, &GetTagDefs);
  bind(t, "SubmitFeedback", app, &SubmitFeedback);
  bind(t, "GetMapStatus", app, &GetMapStatus);
  bind(t, "GetMarks", app, &GetMarks);
  bind(t, "SetMark", app, &SetMark);
  bind(t, "GetComments", app, &GetComments);
  bind(t, "SubmitComment", app, &SubmitComment);
  bind(t, "ToggleCommentLike", app, &ToggleCommentLike);
  bind(t, "DeleteComment", app, &DeleteComment);
  bind(t, "GetMapProfile", app, &GetMapProfile);
  bind(t, "GetPackHistory", app, &GetPackHistory);
  bind(t, "GetRatings", app, &GetRatings);
  bind(t, "SetRating", app, &SetRating);

  // Cloud map favourites and their share codes
  bind(t, "GetFavorites", app, &GetFavorites);
  bind(t, "CreateFavFolder", app, &CreateFavFolder);
  bind(t, "RenameFavFolder", app, &RenameFavFolder);
  bind(t, "DeleteFavFolder", app, &DeleteFavFolder);
  bind(t, "AddFavItem", app, &AddFavItem);
  bind(t, "RemoveFavItem", app, &RemoveFavItem);
  bind(t, "CreateShare", app, &CreateShare);
  bind(t, "ListShares", app, &ListShares);
  bind(t, "DeleteShare", app, &DeleteShare);
  bind(t, "ResolveShare", app, &ResolveShare);

  // Cloud server favourites and their share codes
  bind(t, "GetServerFavorites", app, &GetServerFavorites);
  bind(t, "CreateServerFavFolder", app, &CreateServerFavFolder);
  bind(t, "RenameServerFavFolder", app, &RenameServerFavFolder);
  bind(t, "DeleteServerFavFolder", app, &DeleteServerFavFolder);
  bind(t, "AddServerFavItem", app, &AddServerFavItem);
  bind(t, "RemoveServerFavItem", app, &RemoveServerFavItem);
  bind(t, "BulkUpdateServerFav", app, &BulkUpdateServerFav);
  bind(t, "CreateServerFavShare", app, &CreateServerFavShare);
  bind(t, "ListServerFavShares", app, &ListServerFavShares);
  bind(t, "DeleteServerFavShare", app, &DeleteServerFavShare);
  bind(t, "ResolveServerFavShare", app, &ResolveServerFavShare);

  // Server-list filter presets (cloud)
  bind(t, "GetFilterPresets", app, &GetFilterPresets);
  bind(t, "CreateFilterPreset", app, &CreateFilterPreset);
  bind(t, "UpdateFilterPreset", app, &UpdateFilterPreset);
  bind(t, "DeleteFilterPreset", app, &DeleteFilterPreset);

  // Workshop proxy: browsing
  bind(t, "WorkshopQuery", app, &WorkshopQuery);
  bind(t, "WorkshopDetail", app, &WorkshopDetail);
  bind(t, "WorkshopGetItems", app, &WorkshopGetItems);
  bind(t, "WorkshopGetComments", app, &WorkshopGetComments);
  bind(t, "WorkshopGetUserInfo", app, &WorkshopGetUserInfo);
  bind(t, "WorkshopGetUserFiles", app, &WorkshopGetUserFiles);

  // Workshop proxy: member favourites, shares, install records
  bind(t, "WsFavList", app, &WsFavList);
  bind(t, "WsFavCreate", app, &WsFavCreate);
  bind(t, "WsFavRename", app, &WsFavRename);
  bind(t, "WsFavDelete", app, &WsFavDelete);
  bind(t, "WsFavAdd", app, &WsFavAdd);
  bind(t, "WsFavRemove", app, &WsFavRemove);
  bind(t, "WsFavImport", app, &WsFavImport);
  bind(t, "WsFavGetItems", app, &WsFavGetItems);
  bind(t, "WsShareCreate", app, &WsShareCreate);
  bind(t, "WsShareList", app, &WsShareList);
  bind(t, "WsShareDelete", app, &WsShareDelete);
  bind(t, "WsShareResolve", app, &WsShareResolve);
  bind(t, "WsInstallList", app, &WsInstallList);
  bind(t, "WsInstallRecord", app, &WsInstallRecord);
  bind(t, "WsInstallForget", app, &WsInstallForget);
  bind(t, "WsInstallSaveOrder", app, &WsInstallSaveOrder);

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
// clang-format on

}  // namespace quivlet
