// Rules of the background installer: the game's media folder and background slots, the
// default mapping of a mod's videos onto the slots, and what is sent to the back end.
import type { BikCopyMapping, BikMapping } from '@/bridge/types/backgrounds'

/** Local-storage key of the chosen backup folder. */
export const BACKUP_DIR_KEY = 'bgmod_backup_dir'

/** The main-menu background videos of the game, in "left4dead2/media". */
export const SLOTS = [
  { name: 'background01.bik', label: '背景 1' },
  { name: 'background02.bik', label: '背景 2' },
  { name: 'background03.bik', label: '背景 3' },
  { name: 'background04.bik', label: '背景 4' },
  { name: 'background05.bik', label: '背景 5' },
  { name: 'background06.bik', label: '背景 6' },
] as const

export const SLOT_NAMES: readonly string[] = SLOTS.map((s) => s.name)

function lastSep(p: string): number {
  return Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'))
}

export function baseName(path: string): string {
  return path.slice(lastSep(path) + 1)
}

/** The game's media folder from its executable path: <game folder>/left4dead2/media. */
export function mediaDir(exePath: string): string {
  const p = exePath.trim()
  if (!p) return ''
  const cut = lastSep(p)
  const sep = p.includes('\\') && !p.includes('/') ? '\\' : '/'
  const dir = cut < 0 ? '.' : p.slice(0, cut)
  return [dir, 'left4dead2', 'media'].join(sep)
}

export function joinPath(dir: string, name: string): string {
  const sep = dir.includes('\\') && !dir.includes('/') ? '\\' : '/'
  return dir.endsWith(sep) ? dir + name : dir + sep + name
}

/** Slot name → chosen source ('' keeps the game's file). */
export type SlotMap = Record<string, string>

/**
 * The first mapping offered: a video whose file name is a slot's name (any case) goes to that
 * slot; when the mod has a single video it fills every slot; other slots keep the game's file.
 */
export function autoMap(sources: readonly string[]): SlotMap {
  const map: SlotMap = {}
  for (const slot of SLOT_NAMES) {
    const same = sources.find((s) => baseName(s).toLowerCase() === slot)
    map[slot] = same ?? (sources.length === 1 ? sources[0] : '')
  }
  return map
}

/** The slots that get a new video, in slot order. */
export function chosenSlots(map: SlotMap): string[] {
  return SLOT_NAMES.filter((s) => map[s])
}

/** Extraction from a package: each chosen slot written from its internal path. */
export function extractMappings(map: SlotMap): BikMapping[] {
  return chosenSlots(map).map((slot) => ({ source: map[slot], target: slot }))
}

/** Copies of loose files: each chosen slot written from its file on disk. */
export function copyMappings(map: SlotMap): BikCopyMapping[] {
  return chosenSlots(map).map((slot) => ({ source: map[slot], target: slot }))
}

/** Copies that put backed-up videos back: the slot files present in the backup folder. */
export function restoreMappings(backupDir: string, present: readonly string[]): BikCopyMapping[] {
  const have = new Map<string, string>()
  for (const p of present) if (!p.includes('/') && !have.has(p.toLowerCase())) have.set(p.toLowerCase(), p)
  return SLOT_NAMES.filter((s) => have.has(s)).map((s) => ({ source: joinPath(backupDir, have.get(s)!), target: s }))
}

/** Keeps only .bik paths (any case), each once. */
export function bikPaths(paths: readonly string[]): string[] {
  return [...new Set(paths.filter((p) => /\.bik$/i.test(p.trim())))]
}

/** The slot files a folder listing holds at its top level (exact names, as the back end backs them up). */
export function presentSlots(listing: readonly { path: string }[]): string[] {
  const names = new Set(listing.map((f) => f.path))
  return SLOT_NAMES.filter((s) => names.has(s))
}
