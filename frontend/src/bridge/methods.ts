// The bridge methods, one line each, grouped and ordered as the back end's method table
// (src/app/methods.cpp): name, parameters and result. A test compares the names and argument
// counts with the table the C++ build writes (bridge-methods.json). Methods that only report
// failure answer null. Record shapes: ./types/ (service-records.ts is generated from the C++
// service records by tools/bridge_types/gen_service_records.py).

import type { AddonWithBik, BikCopyMapping, BikFileInfo, BikMapping } from './types/backgrounds'
import type {
  AddonConflict,
  AddonEntry,
  FileFingerprint,
  VPKFileEntry,
  WorkshopMatches,
  WorkshopRecord,
} from './types/addons'
import type { MarkInput } from './types/community'
import type { DownloadTask } from './types/downloads'
import type { FontFamily, FontModConfig, FontModStatus } from './types/fonts'
import type { GameNameEdit, GameNameState, RadialMenuConfig, RadialMenuState } from './types/gamefiles'
import type { MyMapsResult } from './types/mymaps'
import type {
  GroupSubscription,
  HistoryEntry,
  LocalServerDetail,
  PublicServersAnswer,
  PublicServersParams,
  ServerQueryResult,
  TopStatsAnswer,
} from './types/servers'
import type * as S from './types/service-records'
import type { BgInfo, UpdateInfo } from './types/service'
import type { TrayMenuState } from './types/tray'
import type { NotificationPayload } from './events'

declare const signature: unique symbol
/** Compile-time description of one method; the runtime value is an empty marker. */
export interface Signature<A extends unknown[], R> {
  readonly [signature]?: (...args: A) => R
}
const m = <A extends unknown[], R>(): Signature<A, R> => ({})

// prettier-ignore
export const methods = {
  // Application core
  Greet: m<[name: string], string>(),

  // Self-update and workshop text translation ("translate:chunk" / "translate:done")
  CheckUpdate: m<[], UpdateInfo>(),
  DoUpdate: m<[], null>(),
  GetAppVersion: m<[], string>(),
  WorkshopTranslate: m<[texts: Record<string, string>], Record<string, string>>(),

  // Live server queries (A2S): "a2s:result:<id>" per server, "a2s:done:<id>" at the end
  QueryServersLocally: m<[queryId: string, addresses: string[]], ServerQueryResult[]>(),
  QueryServerDetailLocally: m<[address: string], LocalServerDetail>(),

  // VPK packages: package browser, extraction, packing
  ListVPKFiles: m<[packagePath: string], VPKFileEntry[] | null>(),
  ReadVPKTextFile: m<[packagePath: string, internalPath: string], string>(),
  ReadVPKImageBase64: m<[packagePath: string, internalPath: string], string>(),
  ExtractVPKToDir: m<[packagePath: string], string>(),
  ExtractVPKFile: m<[packagePath: string, internalPath: string], string>(),
  SelectPackDir: m<[], string>(),
  ListDirFiles: m<[folder: string], VPKFileEntry[] | null>(),
  PackDirToVPK: m<[folder: string], string>(),

  // Add-ons: catalogue ("addon:load-progress"), addonlist.txt, installing, workshop fingerprints
  GetAddonList: m<[gamePath: string], AddonEntry[] | null>(),
  GetAddonListWithProgress: m<[gamePath: string], AddonEntry[] | null>(),
  SaveAddonList: m<[gamePath: string, rows: AddonEntry[]], null>(),
  GetAddonConflicts: m<[gamePath: string, names: string[]], Record<string, AddonConflict[]> | null>(),
  DeleteAddonFiles: m<[gamePath: string, names: string[]], string[] | null>(),
  DeleteAddonFilesAndImages: m<[gamePath: string, names: string[]], string[] | null>(),
  OpenAddonFolder: m<[gamePath: string], null>(),
  OpenAddonFile: m<[gamePath: string, name: string], null>(),
  RemoveAddonListEntries: m<[gamePath: string, names: string[]], null>(),
  InstallZipToAddons: m<[archive: string, gamePath: string], string[] | null>(),
  InstallFileToAddons: m<[file: string, gamePath: string, before: string[]], string>(),
  HashFile: m<[path: string], FileFingerprint>(),
  MatchWorkshopInstalls: m<[gamePath: string, records: WorkshopRecord[]], WorkshopMatches>(),

  // Steam and the game: detection, launching, joining servers, launch options
  DetectGameExe: m<[], string>(),
  LaunchGame: m<[], null>(),
  LaunchGameLocal: m<[exe: string, args: string], null>(),
  ConnectServer: m<[address: string], null>(),
  PickGameExe: m<[], string>(),
  PickAnyFile: m<[], string>(),
  GetSteamLaunchOptions: m<[], string>(),
  SetSteamLaunchOptions: m<[options: string], null>(),

  // Login session
  Login: m<[username: string, password: string], null>(),
  Logout: m<[], null>(),
  GetLoginStatus: m<[], S.LoginStatus>(),
  VerifySession: m<[], S.LoginStatus>(),
  GetCurrentUser: m<[], S.WordPressUser>(),

  // Servers, groups and Steam profiles (service)
  GetStatus: m<[], S.StatusResponse>(),
  CheckConnection: m<[], string>(),
  GetGroups: m<[], S.GroupsResponse>(),
  GetGroupServers: m<[group: string], S.GroupServersResponse>(),
  GetGroupServerAddresses: m<[group: string], string[] | null>(),
  GetPublicServerAddresses: m<[], string[] | null>(),
  GetServerDetail: m<[address: string], S.ServerDetailResponse>(),
  GetPublicGroupPanel: m<[], S.PublicGroupPanelResponse>(),
  GetGroupFavorites: m<[], S.GroupFavListResponse>(),
  AddGroupFavorite: m<[group: string], S.GroupFavOpResponse>(),
  RemoveGroupFavorite: m<[group: string], S.GroupFavOpResponse>(),
  GetFriends: m<[filter: string, refresh: boolean], S.SteamFriendsResponse>(),
  GetSteamUser: m<[steamid: string], S.SteamUserResponse>(),

  // Server browser: public list, statistics, group subscriptions
  GetPublicServers: m<[params: PublicServersParams], PublicServersAnswer>(),
  GetTopStats: m<[group: string], TopStatsAnswer>(),
  GetAllMapStats: m<[], unknown[] | null>(),
  GetGroupSubscriptions: m<[], GroupSubscription[]>(),
  SaveGroupSubscriptions: m<[list: GroupSubscription[]], string>(),
  CheckGroupLink: m<[link: string], GroupSubscription>(),
  UpdateGroupSubscriptionTitle: m<[group: string, title: string], null>(),

  // Connection history
  GetHistory: m<[], HistoryEntry[]>(),
  AddHistory: m<[address: string], null>(),
  RemoveHistory: m<[address: string], null>(),
  ClearHistory: m<[], null>(),

  // Map community: catalogue, tags, status, marks, comments, profiles, pack history, ratings, feedback
  GetMapList: m<[], S.MapListResponse>(),
  GetMapTags: m<[mapIDs: string[]], S.MapTagsResponse>(),
  GetTagDefs: m<[], S.MapTagDefsResponse>(),
  SubmitFeedback: m<[input: S.MapFeedbackInput], S.MapFeedbackResponse>(),
  GetMapStatus: m<[], S.MapStatusResponse>(),
  GetMarks: m<[], S.MarksResponse>(),
  SetMark: m<[input: MarkInput], S.MarkResponse>(),
  GetComments: m<[mapID: string, limit: number, guestKey: string], S.CommentsResponse>(),
  SubmitComment: m<[input: S.CommentInput], S.CommentSubmitResponse>(),
  ToggleCommentLike: m<[input: S.CommentIDInput], S.CommentLikeResponse>(),
  DeleteComment: m<[input: S.CommentIDInput], S.CommentSubmitResponse>(),
  GetMapProfile: m<[guestKey: string], S.MapProfileResponse>(),
  GetPackHistory: m<[limit: number], S.PackHistoryResponse>(),
  GetRatings: m<[mapIDs: string[]], S.RatingsResponse>(),
  SetRating: m<[input: S.RatingInput], S.RatingSetResponse>(),

  // Cloud map favourites and their share codes
  GetFavorites: m<[], S.FavFoldersResponse>(),
  CreateFavFolder: m<[input: S.FolderNameInput], S.FavFolderCreateResponse>(),
  RenameFavFolder: m<[folderID: number, input: S.FolderNameInput], S.FavFolderRenameResponse>(),
  DeleteFavFolder: m<[folderID: number], S.FavFolderDeleteResponse>(),
  AddFavItem: m<[input: S.FavItemInput], S.FavItemResponse>(),
  RemoveFavItem: m<[input: S.FavItemInput], S.FavItemResponse>(),
  CreateShare: m<[input: S.ShareCreateInput], S.ShareCreateResponse>(),
  ListShares: m<[], S.ShareListResponse>(),
  DeleteShare: m<[shareID: number], S.ShareDeleteResponse>(),
  ResolveShare: m<[codeOrLink: string], S.ShareResolveResponse>(),

  // Cloud server favourites and their share codes
  GetServerFavorites: m<[], S.ServerFavFoldersResponse>(),
  CreateServerFavFolder: m<[input: S.FolderNameInput], S.ServerFavGenericResponse>(),
  RenameServerFavFolder: m<[folderID: number, name: string], S.ServerFavGenericResponse>(),
  DeleteServerFavFolder: m<[folderID: number], S.ServerFavGenericResponse>(),
  AddServerFavItem: m<[input: S.ServerFavItemInput], S.ServerFavGenericResponse>(),
  RemoveServerFavItem: m<[folderID: number, serverID: string], S.ServerFavGenericResponse>(),
  BulkUpdateServerFav: m<[input: S.ServerFavBulkInput], S.ServerFavGenericResponse>(),
  CreateServerFavShare: m<[input: S.ShareCreateInput], S.ServerFavGenericResponse>(),
  ListServerFavShares: m<[], S.ServerFavShareListResponse>(),
  DeleteServerFavShare: m<[shareID: number], S.ServerFavGenericResponse>(),
  ResolveServerFavShare: m<[codeOrLink: string], S.ServerFavShareResolveResponse>(),

  // Server-list filter presets (cloud)
  GetFilterPresets: m<[], S.FilterPresetsResponse>(),
  CreateFilterPreset: m<[input: S.FilterPresetInput], S.FilterPresetSingleResponse>(),
  UpdateFilterPreset: m<[presetID: number, input: S.FilterPresetInput], S.FilterPresetSingleResponse>(),
  DeleteFilterPreset: m<[presetID: number], S.FilterPresetDeleteResponse>(),

  // Workshop proxy: browsing (answers without envelope)
  WorkshopQuery: m<[page: number, num: number, search: string, sort: string, days: number, tags: string, excludedTags: string], S.WorkshopQueryResponse>(),
  WorkshopDetail: m<[id: string], S.WorkshopDetailResponse>(),
  WorkshopGetItems: m<[ids: string[] | null, page: number, perPage: number], S.WorkshopItemsResponse>(),
  WorkshopGetComments: m<[id: string, page: number, count: number], S.WorkshopCommentsResponse>(),
  WorkshopGetUserInfo: m<[steamid: string], S.WorkshopUserInfoResponse>(),
  WorkshopGetUserFiles: m<[steamid: string, page: number, num: number, type: string], S.WorkshopUserFilesResponse>(),

  // Workshop proxy: member favourites, shares, install records
  WsFavList: m<[], S.WsFavFolder[] | null>(),
  WsFavCreate: m<[name: string], number>(),
  WsFavRename: m<[folderID: number, name: string], null>(),
  WsFavDelete: m<[folderID: number], null>(),
  WsFavAdd: m<[folderID: number, itemID: string], null>(),
  WsFavRemove: m<[folderID: number, itemIDs: string[] | null], null>(),
  WsFavImport: m<[folderID: number, url: string], S.FavImportResult>(),
  WsFavGetItems: m<[folderID: number, page: number, perPage: number], S.FavGetItemsResult>(),
  WsShareCreate: m<[folderIDs: number[] | null], string>(),
  WsShareList: m<[], S.WsShareInfo[] | null>(),
  WsShareDelete: m<[shareID: number], null>(),
  WsShareResolve: m<[code: string], S.ShareResolveResult>(),
  WsInstallList: m<[], S.WsInstall[] | null>(),
  WsInstallRecord: m<[itemID: string, contentHash: string, sizeBytes: number, sourceURL: string], null>(),
  WsInstallForget: m<[itemID: string], null>(),
  WsInstallSaveOrder: m<[itemIDs: string[] | null], null>(),

  // Campaign detection (my maps)
  ScanMyMaps: m<[gamePath: string], MyMapsResult>(),

  // Tray, hide and restore, tray menu; desktop notification window
  CloseToTray: m<[], null>(),
  QuitApp: m<[], null>(),
  RefreshWindowShape: m<[], null>(),
  SyncTrayMenu: m<[state: TrayMenuState], null>(),
  PushDesktopNotification: m<[payload: Partial<NotificationPayload> & { title: string }], null>(),
  DesktopNotificationReady: m<[], NotificationPayload[]>(),
  ResizeDesktopNotification: m<[height: number], null>(),
  HideDesktopNotification: m<[], null>(),
  OpenNotificationTarget: m<[target: string], null>(),
  NotifyDesktopNotificationDismissed: m<[id: string], null>(),

  // Radial menu studio
  GetRadialMenuState: m<[gamePath: string], RadialMenuState>(),
  GetRadialMenuDefaultLayout: m<[gamePath: string], RadialMenuState>(),
  ApplyRadialMenu: m<[gamePath: string, config: RadialMenuConfig], string>(),
  RemoveRadialMenu: m<[gamePath: string], string>(),

  // Character names and subtitles
  GetGameNameState: m<[gamePath: string], GameNameState>(),
  ApplyGameNames: m<[gamePath: string, edits: GameNameEdit[], replaceHud: boolean, replaceSubtitles: boolean], string>(),
  RemoveGameNames: m<[gamePath: string], string>(),
  OpenGameAddonsDir: m<[gamePath: string], null>(),

  // Downloads (no events: the interface polls GetDownloads)
  DownloadAndOpen: m<[url: string, filename: string], string>(),
  GetDownloads: m<[], DownloadTask[] | null>(),
  CancelDownload: m<[id: string], null>(),
  CancelPendingDownloads: m<[], null>(),
  ClearDownloads: m<[], null>(),
  PauseDownload: m<[id: string], null>(),
  ResumeDownload: m<[id: string], null>(),
  GetDownloadDir: m<[], string>(),
  SetDownloadDir: m<[path: string], null>(),
  PickDownloadDir: m<[], string>(),
  OpenDownloadDir: m<[], null>(),

  // Game fonts: installed fonts, font substitution for the game ("fontmerge:progress")
  ListInstalledFonts: m<[], FontFamily[]>(),
  SelectFontFile: m<[], string>(),
  InstallFontFile: m<[path: string], string>(),
  GetFontModDLLNames: m<[], string[]>(),
  GetFontModStatus: m<[exePath: string], FontModStatus>(),
  InstallFontMod: m<[exePath: string, config: FontModConfig], string>(),
  UninstallFontMod: m<[exePath: string], null>(),
  SelectFontModDLL: m<[], number>(),
  OpenGameExeDir: m<[exePath: string], null>(),

  // Background videos (BIK), app and launcher backgrounds, autoexec.cfg
  DetectBikAddons: m<[gamePath: string], AddonWithBik[] | null>(),
  ParseBikFiles: m<[packagePath: string], BikFileInfo[]>(),
  ExtractBikFiles: m<[packagePath: string, outDir: string, mappings: BikMapping[]], null>(),
  CopyBikFiles: m<[targetDir: string, mappings: BikCopyMapping[]], null>(),
  BackupBikFiles: m<[sourceDir: string, names: string[], backupDir: string], null>(),
  SelectModFile: m<[], string>(),
  SelectModFiles: m<[], string[] | null>(),
  SelectBikFiles: m<[], string[] | null>(),
  SelectBackupDir: m<[], string>(),
  OpenBackupDir: m<[folder: string], null>(),
  PickBgImage: m<[], BgInfo | null>(),
  GetBgImage: m<[], BgInfo | null>(),
  ClearBgImage: m<[], null>(),
  SaveLauncherBackground: m<[source: 'custom' | 'remote', value: string], string>(),
  ResolveLauncherBgURL: m<[address: string], string>(),
  ReadLocalCfg: m<[contentDir: string], string>(),
  SaveCfgFile: m<[text: string, contentDir: string], string>(),
}

export type Methods = typeof methods
export type MethodName = keyof Methods
export type MethodArgs<N extends MethodName> = Methods[N] extends Signature<infer A, unknown> ? A : never
export type MethodResult<N extends MethodName> = Methods[N] extends Signature<never, infer R> ? R : never

export const methodNames = Object.keys(methods) as MethodName[]
