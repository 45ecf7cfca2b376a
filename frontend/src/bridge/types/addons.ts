// Add-on records: the catalogue's rows, load progress, conflicts, package listings and
// workshop install fingerprints.

/** One row of the add-on list (addonlist.txt order). */
export interface AddonEntry {
  /** As written in addonlist.txt (e.g. "workshop\\123.vpk"). */
  name: string
  title: string
  /** "data:image/...;base64,..." or "". */
  image: string
  enabled: boolean
}

/** "addon:load-progress" */
export interface LoadProgress {
  current: number
  total: number
  name: string
}

export interface AddonConflict {
  name: string
  files: string[]
}

/** GetAddonConflicts: package name → the other packages it shares files with. */
export type ConflictMap = Record<string, AddonConflict[]>

export interface VPKFileEntry {
  path: string
  size: number
}

export interface FileFingerprint {
  hash: string
  size: number
}

/** A cloud install record as MatchWorkshopInstalls takes it. */
export interface WorkshopRecord {
  item_id: string
  content_hash: string
  size_bytes: number
}

/** MatchWorkshopInstalls: add-on file name → workshop item id. */
export type WorkshopMatches = Record<string, string>
