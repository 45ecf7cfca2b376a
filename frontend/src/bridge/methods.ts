// The bridge methods this interface calls, mirroring the back end's method table
// (src/app/methods.cpp). One line per method: its name, parameter list and result type.
// Methods that only report failure answer null: give them the result type `null`.

import type { AddonWithBik, BikCopyMapping, BikFileInfo, BikMapping } from './backgrounds'
import type {
  CommentIDInput,
  CommentInput,
  FavImportResult,
  FavItemInput,
  FilterPresetInput,
  FolderNameInput,
  MapFeedbackInput,
  MarkInput,
  RatingInput,
  ServerFavBulkInput,
  ServerFavItemInput,
  ShareCreateInput,
  ShareResolveResult,
  WorkshopAnswer,
  WorkshopItemsAnswer,
  WsFavFolder,
  WsShareInfo,
} from './community'
import type { NotificationPayload } from './events'
import type { TrayMenuState } from './tray'
import type { DownloadTask } from '@/shell/downloads'
import type { FriendsAnswer } from '@/shell/friends'
import type { BgInfo, FileFingerprint, LoginStatus, ServiceAnswer, UpdateInfo, WordPressUser } from '@/shell/types'
import type { FontFamily, FontModConfig, FontModStatus } from './fonts'

declare const signature: unique symbol
/** Compile-time description of one method; the runtime value is an empty marker. */
export interface Signature<A extends unknown[], R> {
  readonly [signature]?: (...args: A) => R
}
const m = <A extends unknown[], R>(): Signature<A, R> => ({})

export const methods = {
  // Application core
  Greet: m<[name: string], string>(),

  // Program version and workshop text translation ("translate:chunk" / "translate:done"
  // events carry the streamed text); the update offer itself is listed with the shell
  GetAppVersion: m<[], string>(),
  WorkshopTranslate: m<[texts: Record<string, string>], Record<string, string>>(),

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

  // Interface shell: sign-in, update offer, downloads and automatic installation, friend
  // watcher, launching, backgrounds and the map catalogue preload
  Login: m<[username: string, password: string], null>(),
  Logout: m<[], null>(),
  VerifySession: m<[], LoginStatus>(),
  GetCurrentUser: m<[], WordPressUser>(),
  CheckUpdate: m<[], UpdateInfo>(),
  DoUpdate: m<[], null>(),
  DownloadAndOpen: m<[url: string, filename: string], string>(),
  GetDownloads: m<[], DownloadTask[] | null>(),
  CancelDownload: m<[id: string], null>(),
  CancelPendingDownloads: m<[], null>(),
  ClearDownloads: m<[], null>(),
  GetDownloadDir: m<[], string>(),
  SetDownloadDir: m<[path: string], null>(),
  PickDownloadDir: m<[], string>(),
  OpenDownloadDir: m<[], null>(),
  InstallZipToAddons: m<[archive: string, gameExe: string], string[] | null>(),
  InstallFileToAddons: m<[file: string, gameExe: string, before: string[]], string>(),
  HashFile: m<[path: string], FileFingerprint>(),
  WsInstallList: m<[], unknown[] | null>(),
  WsInstallRecord: m<[itemID: string, contentHash: string, sizeBytes: number, sourceURL: string], null>(),
  GetFriends: m<[filter: string, refresh: boolean], FriendsAnswer>(),
  LaunchGame: m<[], null>(),
  LaunchGameLocal: m<[exe: string, args: string], null>(),
  GetBgImage: m<[], BgInfo | null>(),
  PickBgImage: m<[], BgInfo | null>(),
  ClearBgImage: m<[], null>(),
  ResolveLauncherBgURL: m<[address: string], string>(),
  GetMapList: m<[], ServiceAnswer>(),
  GetTagDefs: m<[], ServiceAnswer>(),
  GetMapStatus: m<[], ServiceAnswer>(),
  GetFavorites: m<[], ServiceAnswer>(),
  GetMarks: m<[], ServiceAnswer>(),
  GetTopStats: m<[filter: string], ServiceAnswer>(),
  GetAllMapStats: m<[], unknown[] | null>(),

  // Background videos (BIK), launcher background, autoexec.cfg (the app background's
  // methods are listed with the shell's)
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
  SaveLauncherBackground: m<[source: 'custom' | 'remote', value: string], string>(),
  ReadLocalCfg: m<[contentDir: string], string>(),
  SaveCfgFile: m<[text: string, contentDir: string], string>(),

  // Map community, cloud favourites and filter presets, workshop proxy (GetMapList,
  // GetTagDefs, GetMapStatus, GetFavorites, GetMarks, WsInstallList and WsInstallRecord are
  // listed with the shell's)
  GetMapTags: m<[mapIDs: string[]], ServiceAnswer>(),
  SubmitFeedback: m<[input: MapFeedbackInput], ServiceAnswer>(),
  SetMark: m<[input: MarkInput], ServiceAnswer>(),
  GetComments: m<[mapID: string, limit: number, guestKey: string], ServiceAnswer>(),
  SubmitComment: m<[input: CommentInput], ServiceAnswer>(),
  ToggleCommentLike: m<[input: CommentIDInput], ServiceAnswer>(),
  DeleteComment: m<[input: CommentIDInput], ServiceAnswer>(),
  GetMapProfile: m<[guestKey: string], ServiceAnswer>(),
  GetPackHistory: m<[limit: number], ServiceAnswer>(),
  GetRatings: m<[mapIDs: string[]], ServiceAnswer>(),
  SetRating: m<[input: RatingInput], ServiceAnswer>(),
  CreateFavFolder: m<[input: FolderNameInput], ServiceAnswer>(),
  RenameFavFolder: m<[folderID: number, input: FolderNameInput], ServiceAnswer>(),
  DeleteFavFolder: m<[folderID: number], ServiceAnswer>(),
  AddFavItem: m<[input: FavItemInput], ServiceAnswer>(),
  RemoveFavItem: m<[input: FavItemInput], ServiceAnswer>(),
  CreateShare: m<[input: ShareCreateInput], ServiceAnswer>(),
  ListShares: m<[], ServiceAnswer>(),
  DeleteShare: m<[shareID: number], ServiceAnswer>(),
  ResolveShare: m<[codeOrLink: string], ServiceAnswer>(),
  GetServerFavorites: m<[], ServiceAnswer>(),
  CreateServerFavFolder: m<[input: FolderNameInput], ServiceAnswer>(),
  RenameServerFavFolder: m<[folderID: number, name: string], ServiceAnswer>(),
  DeleteServerFavFolder: m<[folderID: number], ServiceAnswer>(),
  AddServerFavItem: m<[input: ServerFavItemInput], ServiceAnswer>(),
  RemoveServerFavItem: m<[folderID: number, serverID: string], ServiceAnswer>(),
  BulkUpdateServerFav: m<[input: ServerFavBulkInput], ServiceAnswer>(),
  CreateServerFavShare: m<[input: ShareCreateInput], ServiceAnswer>(),
  ListServerFavShares: m<[], ServiceAnswer>(),
  DeleteServerFavShare: m<[shareID: number], ServiceAnswer>(),
  ResolveServerFavShare: m<[codeOrLink: string], ServiceAnswer>(),
  GetFilterPresets: m<[], ServiceAnswer>(),
  CreateFilterPreset: m<[input: FilterPresetInput], ServiceAnswer>(),
  UpdateFilterPreset: m<[presetID: number, input: FilterPresetInput], ServiceAnswer>(),
  DeleteFilterPreset: m<[presetID: number], ServiceAnswer>(),
  WorkshopQuery: m<
    [page: number, num: number, search: string, sort: string, days: number, tags: string, excludedTags: string],
    WorkshopAnswer
  >(),
  WorkshopDetail: m<[id: string], WorkshopAnswer>(),
  WorkshopGetItems: m<[ids: string[] | null, page: number, perPage: number], WorkshopItemsAnswer>(),
  WorkshopGetComments: m<[id: string, page: number, count: number], WorkshopAnswer>(),
  WorkshopGetUserInfo: m<[steamid: string], WorkshopAnswer>(),
  WorkshopGetUserFiles: m<[steamid: string, page: number, num: number, type: string], WorkshopAnswer>(),
  WsFavList: m<[], WsFavFolder[] | null>(),
  WsFavCreate: m<[name: string], number>(),
  WsFavRename: m<[folderID: number, name: string], null>(),
  WsFavDelete: m<[folderID: number], null>(),
  WsFavAdd: m<[folderID: number, itemID: string], null>(),
  WsFavRemove: m<[folderID: number, itemIDs: string[] | null], null>(),
  WsFavImport: m<[folderID: number, url: string], FavImportResult>(),
  WsFavGetItems: m<[folderID: number, page: number, perPage: number], WorkshopItemsAnswer>(),
  WsShareCreate: m<[folderIDs: number[] | null], string>(),
  WsShareList: m<[], WsShareInfo[] | null>(),
  WsShareDelete: m<[shareID: number], null>(),
  WsShareResolve: m<[code: string], ShareResolveResult>(),
  WsInstallForget: m<[itemID: string], null>(),
  WsInstallSaveOrder: m<[itemIDs: string[] | null], null>(),

  // Game fonts: installed fonts, installing a font, the game's font substitution
  // ("fontmerge:progress" events while a merge runs)
  ListInstalledFonts: m<[], FontFamily[]>(),
  SelectFontFile: m<[], string>(),
  InstallFontFile: m<[path: string], string>(),
  GetFontModDLLNames: m<[], string[]>(),
  GetFontModStatus: m<[exePath: string], FontModStatus>(),
  InstallFontMod: m<[exePath: string, config: FontModConfig], string>(),
  UninstallFontMod: m<[exePath: string], null>(),
  SelectFontModDLL: m<[], number>(),
  OpenGameExeDir: m<[exePath: string], null>(),
}

export type Methods = typeof methods
export type MethodName = keyof Methods
export type MethodArgs<N extends MethodName> = Methods[N] extends Signature<infer A, unknown> ? A : never
export type MethodResult<N extends MethodName> = Methods[N] extends Signature<never, infer R> ? R : never

export const methodNames = Object.keys(methods) as MethodName[]
