// Rules of the local add-on list: paths of packages, moving rows, unsaved changes, the
// filter box, and who wins a file that several add-ons carry.
import type { AddonConflict, AddonEntry } from '@/bridge/types/addons'

export type { AddonEntry, AddonConflict }

/** "解析模组信息 i/n" while the catalogue reads the packages. */
export function progressText(current: number, total: number): string {
  return `解析模组信息 ${current}/${total}`
}

/** The folder of the game executable (backslashes read as separators). */
export function gameDir(gamePath: string): string {
  const s = gamePath.replace(/\\/g, '/')
  const slash = s.lastIndexOf('/')
  if (slash < 0) return ''
  return slash === 0 ? '/' : s.slice(0, slash)
}

/** The full path of an add-on list name ("workshop\\1.vpk") for the package readers. */
export function addonPath(gamePath: string, name: string): string {
  const dir = gameDir(gamePath)
  if (!dir) return ''
  return `${dir === '/' ? '' : dir}/left4dead2/addons/${name.replace(/\\/g, '/')}`
}

/** Whether the package came from the game's own workshop folder. */
export function isWorkshopName(name: string): boolean {
  return /^workshop[\\/]/i.test(name)
}

/** The list with the row at from moved to index to (both clamped); the input is kept. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const out = list.slice()
  if (from < 0 || from >= out.length) return out
  const [row] = out.splice(from, 1)
  const at = Math.max(0, Math.min(to, out.length))
  out.splice(at, 0, row as T)
  return out
}

/** Whether the shown list differs from the one last read or saved (order or on/off). */
export function isDirty(saved: readonly AddonEntry[], shown: readonly AddonEntry[]): boolean {
  if (saved.length !== shown.length) return true
  return saved.some((a, i) => a.name !== shown[i]!.name || a.enabled !== shown[i]!.enabled)
}

/** Names of the rows that differ: moved, switched on or off. */
export function changedNames(saved: readonly AddonEntry[], shown: readonly AddonEntry[]): Set<string> {
  const before = new Map(saved.map((a, i) => [a.name, { i, enabled: a.enabled }]))
  const out = new Set<string>()
  shown.forEach((a, i) => {
    const b = before.get(a.name)
    if (!b || b.i !== i || b.enabled !== a.enabled) out.add(a.name)
  })
  return out
}

export type EnabledFilter = 'all' | 'enabled' | 'disabled'
export type SourceFilter = 'all' | 'workshop' | 'local'

export interface AddonFilter {
  query: string
  enabled: EnabledFilter
  source: SourceFilter
  conflictsOnly: boolean
}

export const EMPTY_FILTER: AddonFilter = { query: '', enabled: 'all', source: 'all', conflictsOnly: false }

export function isFiltering(f: AddonFilter): boolean {
  return f.query.trim() !== '' || f.enabled !== 'all' || f.source !== 'all' || f.conflictsOnly
}

/**
 * The rows the filter lets through, in list order, each with its index in the full list.
 * The query matches the title or the file name, case-insensitively; several words must all
 * match.
 */
export function filterAddons(
  rows: readonly AddonEntry[],
  f: AddonFilter,
  conflicted: ReadonlySet<string> = new Set(),
): { row: AddonEntry; index: number }[] {
  const words = f.query.toLowerCase().split(/\s+/).filter(Boolean)
  const out: { row: AddonEntry; index: number }[] = []
  rows.forEach((row, index) => {
    if (f.enabled === 'enabled' && !row.enabled) return
    if (f.enabled === 'disabled' && row.enabled) return
    if (f.source === 'workshop' && !isWorkshopName(row.name)) return
    if (f.source === 'local' && isWorkshopName(row.name)) return
    if (f.conflictsOnly && !conflicted.has(row.name)) return
    if (words.length) {
      const hay = `${row.title}\n${row.name}`.toLowerCase()
      if (!words.every((w) => hay.includes(w))) return
    }
    out.push({ row, index })
  })
  return out
}

/** One pair of add-ons that carry the same files, and which of them the game uses. */
export interface ConflictPair {
  /** Earlier in the list. */
  first: string
  second: string
  files: string[]
  /** The add-on whose copy the game loads, or "" when neither is enabled. */
  winner: string
}

/**
 * Pairs of conflicting add-ons in list order. The game mounts enabled add-ons in list order
 * and the first one that has a file provides it, so the earlier enabled add-on wins; a
 * disabled add-on never wins. Names missing from the list come last.
 */
export function conflictPairs(conflicts: Record<string, AddonConflict[]> | null, rows: readonly AddonEntry[]): ConflictPair[] {
  if (!conflicts) return []
  const pos = new Map(rows.map((r, i) => [r.name, i]))
  const enabled = new Map(rows.map((r) => [r.name, r.enabled]))
  const at = (n: string) => pos.get(n) ?? Number.MAX_SAFE_INTEGER
  const seen = new Map<string, ConflictPair>()
  for (const [a, others] of Object.entries(conflicts)) {
    for (const o of others ?? []) {
      if (o.name === a) continue
      const [first, second] = at(a) <= at(o.name) ? [a, o.name] : [o.name, a]
      const key = `${first}\u0000${second}`
      const prev = seen.get(key)
      const files = [...new Set([...(prev?.files ?? []), ...(o.files ?? [])])].sort()
      const winner = enabled.get(first) ? first : enabled.get(second) ? second : ''
      seen.set(key, { first, second, files, winner })
    }
  }
  return [...seen.values()].sort((x, y) => at(x.first) - at(y.first) || at(x.second) - at(y.second))
}

/** Names that take part in at least one conflict. */
export function conflictedNames(pairs: readonly ConflictPair[]): Set<string> {
  const out = new Set<string>()
  for (const p of pairs) {
    out.add(p.first)
    out.add(p.second)
  }
  return out
}

/**
 * The list after making loser win against winner: loser is moved to just before winner.
 * Unchanged when either name is missing or loser already comes first.
 */
export function letWin(rows: readonly AddonEntry[], loser: string, winner: string): AddonEntry[] {
  const from = rows.findIndex((r) => r.name === loser)
  const to = rows.findIndex((r) => r.name === winner)
  if (from < 0 || to < 0 || from < to) return rows.slice()
  return moveItem(rows, from, to)
}

/** Text of the delete confirmation of one add-on. */
export function deleteConfirmText(row: Pick<AddonEntry, 'name' | 'title'>, cloudRecord: boolean): string {
  const base = `将删除 left4dead2\\addons 下的 ${row.name}（及同名预览图）并从 addonlist.txt 中移除`
  return cloudRecord ? `${base}，同时取消这条云同步记录。` : `${base}。`
}
