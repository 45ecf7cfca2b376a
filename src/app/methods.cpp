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

namespace quivlet::app {

// One line per method however long; the formatter leaves the table alone.
// clang-format off
void register_methods(App& app) {
  // Every binding below goes into this table on the App, which main hands to the loopback server.
  // The string in each line is the name the table keys the method by.
  bridge::MethodTable& t = app.methods;

  // Application core
  bind(t, "Greet", &app, &App::Greet);

  // Self-update and workshop text translation
  bind(t, "CheckUpdate", app, &CheckUpdate);
  // Update methods are free functions that receive the App, like the other methods bound with app
  // rather than &app.
  bridge::bind(t, "DoUpdate", app, &DoUpdate);
  bridge::bind(t, "GetAppVersion", app, &GetAppVersion);
  // Translation pushes its output through the translate:chunk and translate:done events in the
  // catalogue, besides its return value.
  bridge::bind(t, "WorkshopTranslate", app, &WorkshopTranslate);

  // Live server queries (A2S)
  bridge::bind(t, "QueryServersLocally", app, &QueryServersLocally);
  // Live queries report through the a2s:result: and a2s:done: prefix events, whose names end with
  // an id the interface chose.
  bridge::bind(t, "QueryServerDetailLocally", app, &QueryServerDetailLocally);

  // VPK packages: package browser, extraction, packing
  bind(t, "ListVPKFiles", app, &ListVPKFiles);
  // Internal paths passed to this method and the two after it must match a path exactly as
  // ListVPKFiles returns it.
  bridge::bind(t, "ReadVPKTextFile", app, &ReadVPKTextFile);
  bridge::bind(t, "ReadVPKImageBase64", app, &ReadVPKImageBase64);
  bridge::bind(t, "ExtractVPKToDir", app, &ExtractVPKToDir);
  bridge::bind(t, "ExtractVPKFile", app, &ExtractVPKFile);
  // An empty string here means the picker was cancelled, not an error.
  bridge::bind(t, "SelectPackDir", app, &SelectPackDir);
  // Yields null rather than an empty list when the folder holds no files.
  bridge::bind(t, "ListDirFiles", app, &ListDirFiles);
  // The package is written beside the folder, so it is usually picked through SelectPackDir first.
  bridge::bind(t, "PackDirToVPK", app, &PackDirToVPK);

  // Add-ons: catalogue, addonlist.txt, installing, workshop fingerprints
  bind(t, "GetAddonList", app, &GetAddonList);
  // A variant of GetAddonList; the catalogue's addon:load-progress event is its progress channel.
  bridge::bind(t, "GetAddonListWithProgress", app, &GetAddonListWithProgress);
  bridge::bind(t, "SaveAddonList", app, &SaveAddonList);
  bridge::bind(t, "GetAddonConflicts", app, &GetAddonConflicts);
  bridge::bind(t, "DeleteAddonFiles", app, &DeleteAddonFiles);
  bridge::bind(t, "DeleteAddonFilesAndImages", app, &DeleteAddonFilesAndImages);
  bridge::bind(t, "OpenAddonFolder", app, &OpenAddonFolder);
  bridge::bind(t, "OpenAddonFile", app, &OpenAddonFile);
  bridge::bind(t, "RemoveAddonListEntries", app, &RemoveAddonListEntries);
  bridge::bind(t, "InstallZipToAddons", app, &InstallZipToAddons);
  bridge::bind(t, "InstallFileToAddons", app, &InstallFileToAddons);
  bridge::bind(t, "HashFile", app, &HashFile);
  // Bound next to HashFile and grouped under workshop fingerprints.
  bridge::bind(t, "MatchWorkshopInstalls", app, &MatchWorkshopInstalls);

  // Steam and the game: detection, launching, joining servers, launch options
  bind(t, "DetectGameExe", app, &DetectGameExe);
  // Two launch methods are bound, LaunchGame and LaunchGameLocal, and ConnectServer joins a
  // server.
  bridge::bind(t, "LaunchGame", app, &LaunchGame);
  bridge::bind(t, "LaunchGameLocal", app, &LaunchGameLocal);
  bridge::bind(t, "ConnectServer", app, &ConnectServer);
  bridge::bind(t, "PickGameExe", app, &PickGameExe);
  bridge::bind(t, "PickAnyFile", app, &PickAnyFile);
  bridge::bind(t, "GetSteamLaunchOptions", app, &GetSteamLaunchOptions);
  bridge::bind(t, "SetSteamLaunchOptions", app, &SetSteamLaunchOptions);

  // Login session
  bind(t, "Login", app, &Login);
  // The login state these methods change is what authOf(app) reads in the workshop member methods,
  // so logging out makes those methods return the member-client error.
  bridge::bind(t, "Logout", app, &Logout);
  bridge::bind(t, "GetLoginStatus", app, &GetLoginStatus);
  bridge::bind(t, "VerifySession", app, &VerifySession);
  bridge::bind(t, "GetCurrentUser", app, &GetCurrentUser);

  // Servers, groups and Steam profiles (service)
  bridge::bind(t, "GetStatus", app, &GetStatus);
  // The service group starts with a connection check; most of its methods reach the service
  // configured by util::service_url.
  bridge::bind(t, "CheckConnection", app, &CheckConnection);
  bridge::bind(t, "GetGroups", app, &GetGroups);
  bridge::bind(t, "GetGroupServers", app, &GetGroupServers);
  bridge::bind(t, "GetGroupServerAddresses", app, &GetGroupServerAddresses);
  bridge::bind(t, "GetPublicServerAddresses", app, &GetPublicServerAddresses);
  bridge::bind(t, "GetServerDetail", app, &GetServerDetail);
  bridge::bind(t, "GetPublicGroupPanel", app, &GetPublicGroupPanel);
  bridge::bind(t, "GetGroupFavorites", app, &GetGroupFavorites);
  bridge::bind(t, "AddGroupFavorite", app, &AddGroupFavorite);
  bridge::bind(t, "RemoveGroupFavorite", app, &RemoveGroupFavorite);
  bridge::bind(t, "GetFriends", app, &GetFriends);
  bridge::bind(t, "GetSteamUser", app, &GetSteamUser);

  // Server browser: public list, statistics, group subscriptions
  bind(t, "GetPublicServers", app, &GetPublicServers);
  bridge::bind(t, "GetTopStats", app, &GetTopStats);
  bridge::bind(t, "GetAllMapStats", app, &GetAllMapStats);
  // Group subscriptions are files whose user and bundled locations help_text lists.
  bridge::bind(t, "GetGroupSubscriptions", app, &GetGroupSubscriptions);
  bridge::bind(t, "SaveGroupSubscriptions", app, &SaveGroupSubscriptions);
  bridge::bind(t, "CheckGroupLink", app, &CheckGroupLink);
  bridge::bind(t, "UpdateGroupSubscriptionTitle", app, &UpdateGroupSubscriptionTitle);

  // Connection history
  bind(t, "GetHistory", app, &GetHistory);
  // History is changed through AddHistory, RemoveHistory and ClearHistory, and read through
  // GetHistory.
  bridge::bind(t, "AddHistory", app, &AddHistory);
  bridge::bind(t, "RemoveHistory", app, &RemoveHistory);
  bridge::bind(t, "ClearHistory", app, &ClearHistory);

  // Map community: catalogue, tags, status, marks, comments, profiles, pack history, ratings, feedback
  bind(t, "GetMapList", app, &GetMapList);
  bridge::bind(t, "GetMapTags", app, &GetMapTags);
  bridge::bind(t, "GetTagDefs", app, &GetTagDefs);
  bridge::bind(t, "SubmitFeedback", app, &SubmitFeedback);
  bridge::bind(t, "GetMapStatus", app, &GetMapStatus);
  bridge::bind(t, "GetMarks", app, &GetMarks);
  bridge::bind(t, "SetMark", app, &SetMark);
  bridge::bind(t, "GetComments", app, &GetComments);
  bridge::bind(t, "SubmitComment", app, &SubmitComment);
  bridge::bind(t, "ToggleCommentLike", app, &ToggleCommentLike);
  bridge::bind(t, "DeleteComment", app, &DeleteComment);
  bridge::bind(t, "GetMapProfile", app, &GetMapProfile);
  bridge::bind(t, "GetPackHistory", app, &GetPackHistory);
  bridge::bind(t, "GetRatings", app, &GetRatings);
  bridge::bind(t, "SetRating", app, &SetRating);

  // Cloud map favourites and their share codes
  bind(t, "GetFavorites", app, &GetFavorites);
  // These favourites are for maps, unlike the workshop favourites bound as WsFav* further down.
  bridge::bind(t, "CreateFavFolder", app, &CreateFavFolder);
  bridge::bind(t, "RenameFavFolder", app, &RenameFavFolder);
  bridge::bind(t, "DeleteFavFolder", app, &DeleteFavFolder);
  bridge::bind(t, "AddFavItem", app, &AddFavItem);
  bridge::bind(t, "RemoveFavItem", app, &RemoveFavItem);
  bridge::bind(t, "CreateShare", app, &CreateShare);
  bridge::bind(t, "ListShares", app, &ListShares);
  bridge::bind(t, "DeleteShare", app, &DeleteShare);
  bridge::bind(t, "ResolveShare", app, &ResolveShare);

  // Cloud server favourites and their share codes
  bind(t, "GetServerFavorites", app, &GetServerFavorites);
  // These are the server favourites; BulkUpdateServerFav is the only bulk operation in this group.
  bridge::bind(t, "CreateServerFavFolder", app, &CreateServerFavFolder);
  bridge::bind(t, "RenameServerFavFolder", app, &RenameServerFavFolder);
  bridge::bind(t, "DeleteServerFavFolder", app, &DeleteServerFavFolder);
  bridge::bind(t, "AddServerFavItem", app, &AddServerFavItem);
  bridge::bind(t, "RemoveServerFavItem", app, &RemoveServerFavItem);
  bridge::bind(t, "BulkUpdateServerFav", app, &BulkUpdateServerFav);
  bridge::bind(t, "CreateServerFavShare", app, &CreateServerFavShare);
  bridge::bind(t, "ListServerFavShares", app, &ListServerFavShares);
  bridge::bind(t, "DeleteServerFavShare", app, &DeleteServerFavShare);
  bridge::bind(t, "ResolveServerFavShare", app, &ResolveServerFavShare);

  // Server-list filter presets (cloud)
  bridge::bind(t, "GetFilterPresets", app, &GetFilterPresets);
  // Filter presets are stored in the cloud and managed by create, update and delete by id.
  bridge::bind(t, "CreateFilterPreset", app, &CreateFilterPreset);
  bridge::bind(t, "UpdateFilterPreset", app, &UpdateFilterPreset);
  bridge::bind(t, "DeleteFilterPreset", app, &DeleteFilterPreset);

  // Workshop proxy: browsing
  bind(t, "WorkshopQuery", app, &WorkshopQuery);
  // Browsing needs no login: each of these methods builds its client from the current auth without
  // requiring a member.
  bridge::bind(t, "WorkshopDetail", app, &WorkshopDetail);
  bridge::bind(t, "WorkshopGetItems", app, &WorkshopGetItems);
  bridge::bind(t, "WorkshopGetComments", app, &WorkshopGetComments);
  bridge::bind(t, "WorkshopGetUserInfo", app, &WorkshopGetUserInfo);
  bridge::bind(t, "WorkshopGetUserFiles", app, &WorkshopGetUserFiles);

  // Workshop proxy: member favourites, shares, install records
  bind(t, "WsFavList", app, &WsFavList);
  // The Ws* methods in this group, apart from WsShareResolve, need a login and return the
  // member-client error when logged out.
  bridge::bind(t, "WsFavCreate", app, &WsFavCreate);
  bridge::bind(t, "WsFavRename", app, &WsFavRename);
  bridge::bind(t, "WsFavDelete", app, &WsFavDelete);
  bridge::bind(t, "WsFavAdd", app, &WsFavAdd);
  bridge::bind(t, "WsFavRemove", app, &WsFavRemove);
  bridge::bind(t, "WsFavImport", app, &WsFavImport);
  bridge::bind(t, "WsFavGetItems", app, &WsFavGetItems);
  bridge::bind(t, "WsShareCreate", app, &WsShareCreate);
  // WsShareList, like WsFavList and WsInstallList, returns JSON that is a list or null.
  bridge::bind(t, "WsShareList", app, &WsShareList);
  bridge::bind(t, "WsShareDelete", app, &WsShareDelete);
  // The only member-data method that works without a login.
  bridge::bind(t, "WsShareResolve", app, &WsShareResolve);
  bridge::bind(t, "WsInstallList", app, &WsInstallList);
  // The install time is taken at call time on this side, not passed by the interface.
  bridge::bind(t, "WsInstallRecord", app, &WsInstallRecord);
  bridge::bind(t, "WsInstallForget", app, &WsInstallForget);
  bridge::bind(t, "WsInstallSaveOrder", app, &WsInstallSaveOrder);

  // Campaign detection (my maps)
  bridge::bind(t, "ScanMyMaps", app, &ScanMyMaps);

  // Tray, hide and restore, tray menu; desktop notification window
  bind(t, "CloseToTray", app, &CloseToTray);
  // The tray and window methods pair with the window:tray-action and window:tray-ready events.
  bridge::bind(t, "QuitApp", app, &QuitApp);
  bridge::bind(t, "RefreshWindowShape", app, &RefreshWindowShape);
  bridge::bind(t, "SyncTrayMenu", app, &SyncTrayMenu);
  bridge::bind(t, "PushDesktopNotification", app, &PushDesktopNotification);
  // These notification methods work alongside the notification:incoming, notification:navigate and
  // notification:dismissed events.
  bridge::bind(t, "DesktopNotificationReady", app, &DesktopNotificationReady);
  bridge::bind(t, "ResizeDesktopNotification", app, &ResizeDesktopNotification);
  bridge::bind(t, "HideDesktopNotification", app, &HideDesktopNotification);
  bridge::bind(t, "OpenNotificationTarget", app, &OpenNotificationTarget);
  bridge::bind(t, "NotifyDesktopNotificationDismissed", app, &NotifyDesktopNotificationDismissed);

  // Radial menu studio
  bind(t, "GetRadialMenuState", app, &GetRadialMenuState);
  // The default layout can be read separately from the current state, and ApplyRadialMenu and
  // RemoveRadialMenu change the game files.
  bridge::bind(t, "GetRadialMenuDefaultLayout", app, &GetRadialMenuDefaultLayout);
  bridge::bind(t, "ApplyRadialMenu", app, &ApplyRadialMenu);
  bridge::bind(t, "RemoveRadialMenu", app, &RemoveRadialMenu);

  // Character names and subtitles
  bind(t, "GetGameNameState", app, &GetGameNameState);
  // Names are applied or removed as a pair of operations on the game, with OpenGameAddonsDir
  // opening its add-on folder.
  bridge::bind(t, "ApplyGameNames", app, &ApplyGameNames);
  bridge::bind(t, "RemoveGameNames", app, &RemoveGameNames);
  bridge::bind(t, "OpenGameAddonsDir", app, &OpenGameAddonsDir);

  // Downloads
  bind(t, "DownloadAndOpen", app, &DownloadAndOpen);
  // Download control covers listing, cancelling one or all pending, clearing, pausing and
  // resuming.
  bridge::bind(t, "GetDownloads", app, &GetDownloads);
  bridge::bind(t, "CancelDownload", app, &CancelDownload);
  bridge::bind(t, "CancelPendingDownloads", app, &CancelPendingDownloads);
  bridge::bind(t, "ClearDownloads", app, &ClearDownloads);
  bridge::bind(t, "PauseDownload", app, &PauseDownload);
  bridge::bind(t, "ResumeDownload", app, &ResumeDownload);
  bridge::bind(t, "GetDownloadDir", app, &GetDownloadDir);
  // The folder set here replaces the default download folder that help_text prints as changeable
  // in the settings.
  bridge::bind(t, "SetDownloadDir", app, &SetDownloadDir);
  bridge::bind(t, "PickDownloadDir", app, &PickDownloadDir);
  bridge::bind(t, "OpenDownloadDir", app, &OpenDownloadDir);

  // Game fonts: installed fonts, font substitution for the game
  bind(t, "ListInstalledFonts", app, &ListInstalledFonts);
  bridge::bind(t, "SelectFontFile", app, &SelectFontFile);
  // InstallFontFile installs a chosen font; the font substitution methods below report progress
  // through fontmerge:progress.
  bridge::bind(t, "InstallFontFile", app, &InstallFontFile);
  bridge::bind(t, "GetFontModDLLNames", app, &GetFontModDLLNames);
  bridge::bind(t, "GetFontModStatus", app, &GetFontModStatus);
  bridge::bind(t, "InstallFontMod", app, &InstallFontMod);
  bridge::bind(t, "UninstallFontMod", app, &UninstallFontMod);
  bridge::bind(t, "SelectFontModDLL", app, &SelectFontModDLL);
  bridge::bind(t, "OpenGameExeDir", app, &OpenGameExeDir);

  // Background videos (BIK), app and launcher backgrounds, autoexec.cfg
  bind(t, "DetectBikAddons", app, &DetectBikAddons);
  // Background-video work reports progress through bgmod:detect-progress and backup:progress.
  bridge::bind(t, "ParseBikFiles", app, &ParseBikFiles);
  bridge::bind(t, "ExtractBikFiles", app, &ExtractBikFiles);
  bridge::bind(t, "CopyBikFiles", app, &CopyBikFiles);
  bridge::bind(t, "BackupBikFiles", app, &BackupBikFiles);
  bridge::bind(t, "SelectModFile", app, &SelectModFile);
  bridge::bind(t, "SelectModFiles", app, &SelectModFiles);
  bridge::bind(t, "SelectBikFiles", app, &SelectBikFiles);
  bridge::bind(t, "SelectBackupDir", app, &SelectBackupDir);
  bridge::bind(t, "OpenBackupDir", app, &OpenBackupDir);
  bridge::bind(t, "PickBgImage", app, &PickBgImage);
  // The custom background registered in main's server hooks is served separately from these
  // methods, which pick, read and clear it.
  bridge::bind(t, "GetBgImage", app, &GetBgImage);
  bridge::bind(t, "ClearBgImage", app, &ClearBgImage);
  bridge::bind(t, "SaveLauncherBackground", app, &SaveLauncherBackground);
  bridge::bind(t, "ResolveLauncherBgURL", app, &ResolveLauncherBgURL);
  bridge::bind(t, "ReadLocalCfg", app, &ReadLocalCfg);
  // Bound last; the table ends with the autoexec.cfg readers and writers.
  bridge::bind(t, "SaveCfgFile", app, &SaveCfgFile);
}
// clang-format on

}  // namespace quivlet::app
