// Request records of the map community, cloud favourites and filter presets, and the
// answers of the workshop proxy, as the back end's bridge methods take and return them.
// Service envelopes themselves are ServiceAnswer (see @/shell/types).

export interface MapFeedbackInput {
  map_id: string
  map_title: string
  map_subtitle: string
  feedback_type: string
  feedback_content: string
  source_page: string
}
export type MarkKind = 'played' | 'liked' | 'interested' | 'disliked' | 'none'
export interface MarkInput {
  map_id: string
  mark: MarkKind
}
/** parent_id 0 for a top-level comment; user_name and guest_key are left out when empty. */
export interface CommentInput {
  item_id: string
  content: string
  parent_id: number
  user_name?: string
  guest_key?: string
}
export interface CommentIDInput {
  comment_id: number
  guest_key?: string
}
export interface RatingInput {
  map_id: string
  rating: number
  rater_key?: string
}
export interface FavItemInput {
  folder_id: number
  map_id: string
}
export interface FolderNameInput {
  name: string
}
export interface ShareCreateInput {
  folder_ids: number[] | null
}
export interface ServerFavItemInput {
  folder_id: number
  server_id: string
}
export interface ServerFavBulkInput {
  folder_id: number
  server_ids: string[] | null
  action: string
}
export interface FilterPresetInput {
  name: string
  sort_order: string
  show_online: boolean
  show_empty: boolean
  show_official: boolean
  show_third: boolean
  selected_modes: string[] | null
}

// ---- workshop proxy (answers without envelope) ----
export interface WorkshopMiniItem {
  id: string
  title: string
  preview: string
  file_url: string | null
  time_updated: number
}
export interface WorkshopItemsAnswer {
  items: WorkshopMiniItem[] | null
  total_count: number
  page: number
  per_page: number
}
export interface WsFavFolder {
  id: number
  name: string
  items: string[] | null
}
export interface WsShareInfo {
  id: number
  code: string
  created_at: string
  folders: { name: string; count: number }[] | null
}
export interface ShareResolveResult {
  v: number
  f: { n: string; i: string[] | null }[] | null
}
export interface FavImportResult {
  added_count: number
  total_found: number
}
/** Query, detail, comments, user info and user files: passed on as the service sends them. */
export type WorkshopAnswer = Record<string, unknown>
