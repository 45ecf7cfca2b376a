// The map pages' rules as plain functions: display names, the catalogue view (search, sort,
// marks, tags, folders, paging), download lines, install state from the local scan, and the
// texts of the installed-campaign page. No Vue, no bridge.
import type { MapEntry, MapStatusEntry, FavFolder, RatingInfo } from '@/bridge/types/service-records'
import type { MyCampaignItem } from '@/bridge/types/mymaps'
import type { KeyValueStore, LaunchMode } from '@/lib/storage'
import { readText, writeText, store } from '@/lib/storage'

/** A map's display name: without a trailing "[…]"/"【…】" part or a trailing "12: …" part. */
export function mapDisplayName(name: string): string {
  let out = name.trim()
  const bracket = out.replace(/\s*[[【][^[【]*$/, '')
  if (bracket.trim() !== '') out = bracket.trim()
  const numbered = out.replace(/\s+\d+\s*[:：].*$/, '')
  if (numbered.trim() !== '') out = numbered.trim()
  return out
}

// ---------------------------------------------------------------------------------------------
// Guest key

export const GUEST_KEY = 'l4d2QuivletGuestKey'
const GUEST_KEY_RE = /^g[0-9a-f]{24}$/

/** "g" + 24 lower-case hexadecimal digits from 12 random bytes. */
export function makeGuestKey(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(12))
  return 'g' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
}

/** The kept guest key; made and stored on first need (a damaged value is replaced). */
export function guestKey(s: KeyValueStore = store(), make: () => string = makeGuestKey): string {
  const kept = readText(GUEST_KEY, s)
  if (kept && GUEST_KEY_RE.test(kept)) return kept
  const made = make()
  writeText(GUEST_KEY, made, s)
  return made
}

// ---------------------------------------------------------------------------------------------
// Marks

export type MarkKind = 'played' | 'liked' | 'interested' | 'disliked'
export const MARK_KINDS: readonly MarkKind[] = ['played', 'liked', 'interested', 'disliked']
export const MARK_LABELS: Record<MarkKind, string> = { played: '玩过', liked: '喜欢', interested: '想玩', disliked: '不喜欢' }

/** Map id → its mark, from the service's kind → ids answer (a later kind wins a conflict). */
export function markIndex(marks: Record<string, string[] | null> | null | undefined): Map<string, MarkKind> {
  const out = new Map<string, MarkKind>()
  if (!marks) return out
  for (const kind of MARK_KINDS) for (const id of marks[kind] ?? []) out.set(String(id), kind)
  return out
}

/** Choosing the mark a map already has clears it. */
export function nextMark(current: MarkKind | undefined, chosen: MarkKind): MarkKind | 'none' {
  return current === chosen ? 'none' : chosen
}

export interface MarkFilter {
  /** Marks whose maps are shown; empty: every mark. */
  kinds: MarkKind[]
  /** "不喜欢" maps are left out unless included. */
  includeDisliked: boolean
  showUnmarked: boolean
}
export const DEFAULT_MARK_FILTER: MarkFilter = { kinds: [], includeDisliked: true, showUnmarked: true }

export function passesMarkFilter(mark: MarkKind | undefined, f: MarkFilter): boolean {
  if (!mark) return f.showUnmarked
  if (mark === 'disliked' && !f.includeDisliked) return false
  return f.kinds.length === 0 || f.kinds.includes(mark)
}

/** Maps shown with any of the chosen tags; no chosen tag shows all. */
export function passesTagFilter(tags: readonly string[], chosen: readonly string[]): boolean {
  return chosen.length === 0 || chosen.some((t) => tags.includes(t))
}

// ---------------------------------------------------------------------------------------------
// Catalogue cards

export interface MapCard {
  id: string
  /** Chinese name as given ("" when none). */
  cn: string
  /** English name as given. */
  en: string
  /** Title shown on the card: the Chinese display name, else the English one, else the id. */
  title: string
  codes: string[]
  links: string[]
  workshopIDs: string[]
  image: string
  tags: string[]
  /** Catalogue position (the order the service added them). */
  order: number
  heat: number
  rating: RatingInfo | null
  /** Everything the search looks at, lower-cased. */
  hay: string
}

export function splitList(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(/[,，\s]+/)
    .map((s) => s.trim())
    .filter(Boolean)
}

/** Workshop ids of a link field: the digits of each "id" query value, digits only, once each. */
export function workshopIDs(linkField: string): string[] {
  const out: string[] = []
  for (const link of splitList(linkField)) {
    for (const m of link.matchAll(/[?&]id=(\d+)/gi)) {
      const id = m[1]!
      if (!out.includes(id)) out.push(id)
    }
  }
  return out
}

/** Heat by normalised name (lower-cased display name). */
export function heatIndex(stats: unknown): Map<string, number> {
  const out = new Map<string, number>()
  if (!Array.isArray(stats)) return out
  for (const s of stats) {
    if (!s || typeof s !== 'object') continue
    const name = (s as { stat_value?: unknown }).stat_value
    const count = (s as { total_count?: unknown }).total_count
    if (typeof name !== 'string' || typeof count !== 'number') continue
    const key = mapDisplayName(name).toLowerCase()
    out.set(key, (out.get(key) ?? 0) + count)
  }
  return out
}

export function buildCards(
  list: readonly MapEntry[],
  tagsMap: Record<string, string[] | null> | null | undefined,
  heat: Map<string, number>,
  ratings: Record<string, RatingInfo> | null | undefined,
): MapCard[] {
  return list.map((m, order) => {
    const cn = (m.chinese_name ?? '').trim()
    const en = (m.display_name ?? '').trim()
    const id = m.identifier ?? ''
    const names = [cn, en].filter(Boolean).map((n) => mapDisplayName(n).toLowerCase())
    const codes = splitList(m.codes)
    const ids = workshopIDs(m.download_link ?? '')
    const tags = tagsMap?.[id] ?? []
    return {
      id,
      cn,
      en,
      title: mapDisplayName(cn || en || id),
      codes,
      links: splitList(m.download_link),
      workshopIDs: ids,
      image: m.image_url ?? '',
      tags,
      order,
      heat: names.reduce((best, n) => Math.max(best, heat.get(n) ?? 0), 0),
      rating: ratings?.[id] ?? null,
      hay: [cn, en, id, ...codes, ...ids, ...tags].join('\n').toLowerCase(),
    }
  })
}

/** Every word of the query appears in the names, id, codes or workshop ids (any case). */
export function searchWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter(Boolean)
}

export function matchesSearch(card: Pick<MapCard, 'hay'>, query: string | string[]): boolean {
  const words = typeof query === 'string' ? searchWords(query) : query
  return words.every((w) => card.hay.includes(w))
}

export type MapSort = 'hot' | 'added'
export const SORT_LABELS: Record<MapSort, string> = { hot: '全局热门', added: '收录顺序' }

export function sortCards(cards: readonly MapCard[], sort: MapSort): MapCard[] {
  const out = [...cards]
  if (sort === 'hot') out.sort((a, b) => b.heat - a.heat || a.order - b.order)
  else out.sort((a, b) => a.order - b.order)
  return out
}

export interface CatalogueQuery {
  search: string
  sort: MapSort
  marks: MarkFilter
  tags: string[]
  /** Only these map ids (an open favourites folder or share); null: all. */
  only: ReadonlySet<string> | null
}

export function viewCards(cards: readonly MapCard[], markOf: Map<string, MarkKind>, q: CatalogueQuery): MapCard[] {
  const words = searchWords(q.search)
  const kept = cards.filter(
    (c) =>
      (q.only === null || q.only.has(c.id)) &&
      passesMarkFilter(markOf.get(c.id), q.marks) &&
      passesTagFilter(c.tags, q.tags) &&
      matchesSearch(c, words),
  )
  return sortCards(kept, q.sort)
}

export const PAGE_SIZE = 24

export function pageCount(total: number, size = PAGE_SIZE): number {
  return Math.max(1, Math.ceil(total / size))
}

/** The page's slice; a page beyond the end is clamped to the last one. */
export function pageOf<T>(items: readonly T[], page: number, size = PAGE_SIZE): { items: T[]; page: number } {
  const last = pageCount(items.length, size)
  const p = Math.min(Math.max(1, Math.floor(page) || 1), last)
  return { items: items.slice((p - 1) * size, p * size), page: p }
}

// ---------------------------------------------------------------------------------------------
// Favourites folders and the address

export interface FolderRoute {
  folders: boolean
  folder: number | null
}

/** `view=folders` opens the folders; `folder=<id>` one folder. */
export function readFolderRoute(query: Record<string, unknown>): FolderRoute {
  const first = (v: unknown) => (Array.isArray(v) ? v[0] : v)
  const view = first(query.view)
  const raw = first(query.folder)
  const n = typeof raw === 'string' && /^\d+$/.test(raw) ? Number(raw) : null
  return { folders: view === 'folders' || n !== null, folder: n }
}

/** Folders holding the map. */
export function foldersWith(folders: readonly FavFolder[], mapID: string): FavFolder[] {
  return folders.filter((f) => (f.maps ?? []).includes(mapID))
}

/** Ids still to add to a folder (those already in it are skipped). */
export function idsToAdd(folder: FavFolder, ids: Iterable<string>): string[] {
  const have = new Set(folder.maps ?? [])
  const out: string[] = []
  for (const id of ids) if (!have.has(id) && !out.includes(id)) out.push(id)
  return out
}

/** A folder name: trimmed, 1 to 40 characters. */
export function folderNameError(name: string): string {
  const t = name.trim()
  if (!t) return '请输入收藏夹名称'
  if ([...t].length > 40) return '收藏夹名称最多 40 个字'
  return ''
}

// ---------------------------------------------------------------------------------------------
// Download lines

export interface DownloadLine {
  label: string
  url: string
  /** An archive fetched through the download registry; otherwise opened in the browser. */
  archive: boolean
}

export const MIRROR_LABELS = ['直接下载 [三网优化]', '直接下载 [Cloudflare]'] as const

export function cutLabel(text: string, max = 50): string {
  const chars = [...text]
  return chars.length > max ? chars.slice(0, max).join('') + '...' : text
}

function isArchiveLink(url: string): boolean {
  try {
    return /\.(zip|7z|rar|vpk)$/i.test(new URL(url).pathname)
  } catch {
    return false
  }
}

/**
 * The map's download lines: for the first workshop id whose status entry is "ok" with a
 * Chinese name, the two mirror lines (when a mirror host is known); otherwise each link of
 * the field, labelled by the link cut to 50 characters.
 */
export function downloadLines(
  linkField: string,
  status: Record<string, MapStatusEntry | null> | null | undefined,
  mirrorHost: string,
): DownloadLine[] {
  const host = mirrorHost.replace(/\/+$/, '')
  if (host) {
    for (const id of workshopIDs(linkField)) {
      const st = status?.[id]
      const cn = st?.chinese_name?.trim() ?? ''
      if (st && st.status === 'ok' && cn) {
        const name = encodeURIComponent(cn) + '.zip'
        return [
          { label: MIRROR_LABELS[0], url: `${host}/map/${name}`, archive: true },
          { label: MIRROR_LABELS[1], url: `${host}/get/${name}`, archive: true },
        ]
      }
    }
  }
  return splitList(linkField).map((url) => ({ label: cutLabel(url), url, archive: isArchiveLink(url) }))
}

/** The file name a map download is saved under. */
export function archiveName(url: string, fallback: string): string {
  try {
    const last = decodeURIComponent(new URL(url).pathname.split('/').pop() ?? '')
    if (/\.(zip|7z|rar|vpk)$/i.test(last)) return last.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_')
  } catch {
    // fall through
  }
  return fallback.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_') + '.zip'
}

// ---------------------------------------------------------------------------------------------
// Installed here?

export type InstallState = 'installed' | 'incomplete' | 'absent' | 'unknown'
export const INSTALL_LABELS: Record<InstallState, string> = {
  installed: '已安装',
  incomplete: '已安装 · 缺组件',
  absent: '未安装',
  unknown: '',
}

/** The scanned campaign for a catalogue map: identifier equal to one of its codes, or a chapter among them (any case). */
export function campaignFor(card: Pick<MapCard, 'codes'>, campaigns: readonly MyCampaignItem[]): MyCampaignItem | null {
  const codes = card.codes.map((c) => c.toLowerCase())
  if (codes.length === 0) return null
  return (
    campaigns.find((c) => !c.official && c.identifier && codes.includes(c.identifier.toLowerCase())) ??
    campaigns.find((c) => !c.official && c.chapters.some((ch) => codes.includes(ch.toLowerCase()))) ??
    null
  )
}

export function isIncomplete(c: MyCampaignItem): boolean {
  return c.missing || c.missingMaps.length > 0
}

export function installState(card: Pick<MapCard, 'codes'>, campaigns: readonly MyCampaignItem[] | null): InstallState {
  if (campaigns === null) return 'unknown'
  const c = campaignFor(card, campaigns)
  if (!c) return 'absent'
  return isIncomplete(c) ? 'incomplete' : 'installed'
}

// ---------------------------------------------------------------------------------------------
// Installed campaigns

export interface ScanProgress {
  current: number
  total: number
  name: string
}

export function progressText(p: ScanProgress): string {
  return `解析 VPK ${p.current}/${p.total} ${p.name}`.trimEnd()
}

export function changeMapCode(chapter: string): string {
  return `map ${chapter}`
}

export function campaignTitle(c: MyCampaignItem): string {
  return c.displayTitle || c.identifier || c.ownerVpks[0] || c.scriptPkg
}

/** Every word of the query appears in the title, identifier, chapters or packages. */
export function matchesCampaign(c: MyCampaignItem, query: string): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean)
  if (words.length === 0) return true
  const hay = [c.displayTitle, c.identifier, c.scriptPkg, ...c.chapters, ...c.missingMaps, ...c.ownerVpks, ...c.requiredVpks].join('\n').toLowerCase()
  return words.every((w) => hay.includes(w))
}

/** Packages the campaign needs that are not its own maps' packages. */
export function extraRequired(c: MyCampaignItem): string[] {
  return c.requiredVpks.filter((v) => !c.ownerVpks.includes(v))
}

/** Arguments for starting a local game on the campaign's first chapter; null when the mode cannot. */
export function localLaunchArgs(mode: LaunchMode, gamePath: string, baseArgs: string, c: MyCampaignItem): string | null {
  if (mode !== 'local' || !gamePath || c.chapters.length === 0) return null
  return [baseArgs.trim(), `+map ${c.chapters[0]}`].filter(Boolean).join(' ')
}

/** Servers per chapter name (lower case) from the public list's map names. */
export function serversByMap<T extends { map: string }>(servers: readonly T[]): Map<string, T[]> {
  const out = new Map<string, T[]>()
  for (const s of servers) {
    const key = (s.map ?? '').trim().toLowerCase()
    if (!key) continue
    const list = out.get(key) ?? []
    list.push(s)
    out.set(key, list)
  }
  return out
}

/** Servers currently on any chapter of the campaign. */
export function serversOn<T extends { map: string }>(c: MyCampaignItem, index: Map<string, T[]>): T[] {
  return c.chapters.flatMap((ch) => index.get(ch.toLowerCase()) ?? [])
}
