// Request records of the map community, cloud favourites and filter presets, and the workshop
// proxy's records, as the bridge methods take and return them. The shapes come from the
// generated service records; this file names the ones the pages use.
export type {
  CommentIDInput,
  CommentInput,
  FavImportResult,
  FavItemInput,
  FilterPresetInput,
  FolderNameInput,
  MapFeedbackInput,
  RatingInput,
  ServerFavBulkInput,
  ServerFavItemInput,
  ShareCreateInput,
  ShareResolveResult,
  WorkshopItemsResponse as WorkshopItemsAnswer,
  WorkshopMiniItem,
  WsFavFolder,
  WsInstall,
  WsShareInfo,
} from './service-records'

export type MarkKind = 'played' | 'liked' | 'interested' | 'disliked' | 'none'
export interface MarkInput {
  map_id: string
  mark: MarkKind
}
