// Rules of the workshop browser and the item detail: the page's keys, query choices, the
// routes of downloads, numeric id and profile parsing, the preview history, the marks of
// an item and the download plan of an item or a whole collection. The naming of the files
// and the install states come from the install-record rules (features/addons/cloud.ts).
import {
  companionImageName,
  workshopFileName,
  type ItemState,
} from '@/features/addons/cloud'
import type { DownloadKind, DownloadTask, Registry } from '@/features/downloads/downloads'
import { IMAGE_ROUTES, KEYS, type ImageRoute, type KeyValueStore, readFlag, readJSON, store, writeJSON, writeText } from '@/lib/storage'

export const WS_KEYS = {
  /** Also download the preview picture next to the item ("true"/"false", default true). */
  imageCompanion: 'ws_image_companion',
  /** Name files after the title and id ("true"/"false", default false). */
  nameTakeover: 'ws_name_takeover',
  /** JSON list of the items opened lately (newest first). */
  previewHistory: 'ws_preview_history',
  /** A search text that is an item id or an item address opens that item ("true"/"false", default true). */
  numericIdSearch: 'ws_numeric_id_search',
  imageRoute: KEYS.imageRoute,
  downloadRoute: KEYS.downloadRoute,
} as const

export const ROUTE_LABELS: Record<ImageRoute, string> = {
  cf: 'CF 加速',
  la: 'LA 线路',
  la2: 'LA2 线路',
  steam: 'Steam 直连',
}
export const ROUTES = IMAGE_ROUTES

// --- Query choices ---------------------------------------------------------------------------

export const SORTS = [
  { id: 'trend', label: '热门趋势' },
  { id: 'mostrecent', label: '最新发布' },
  { id: 'lastupdated', label: '最近更新' },
  { id: 'toprated', label: '最高评分' },
] as const

export const DAYS = [
  { value: 1, label: '今天' },
  { value: 7, label: '一周' },
  { value: 30, label: '一个月' },
  { value: 90, label: '三个月' },
  { value: 365, label: '一年' },
  { value: -1, label: '全部时间' },
] as const

export const TAGS: readonly { tag: string; label: string }[] = [
  { tag: 'Campaigns', label: '战役' },
  { tag: 'Co-op', label: '合作' },
  { tag: 'Versus', label: '对抗' },
  { tag: 'Survival', label: '生存' },
  { tag: 'Scavenge', label: '清道夫' },
  { tag: 'Realism', label: '写实' },
  { tag: 'Mutations', label: '突变' },
  { tag: 'Survivors', label: '幸存者' },
  { tag: 'Infected', label: '感染者' },
  { tag: 'Weapons', label: '武器' },
  { tag: 'Melee', label: '近战' },
  { tag: 'Items', label: '物品' },
  { tag: 'Models', label: '模型' },
  { tag: 'Textures', label: '材质' },
  { tag: 'Sounds', label: '声音' },
  { tag: 'Scripts', label: '脚本' },
  { tag: 'UI', label: '界面' },
  { tag: 'Miscellaneous', label: '其他' },
]

export const PAGE_SIZE = 20

export type TagMode = 'include' | 'exclude'

export interface QueryState {
  page: number
  search: string
  sort: string
  days: number
  tags: Record<string, TagMode>
}

export function defaultQuery(): QueryState {
  return { page: 1, search: '', sort: 'trend', days: -1, tags: {} }
}

/** Off → included → excluded → off. */
export function cycleTag(tags: Record<string, TagMode>, tag: string): Record<string, TagMode> {
  const next = { ...tags }
  const cur = next[tag]
  if (cur === undefined) next[tag] = 'include'
  else if (cur === 'include') next[tag] = 'exclude'
  else delete next[tag]
  return next
}

/** The arguments of WorkshopQuery (page, num, search, sort, days, tags, excludedTags). */
export function queryArgs(q: QueryState): [number, number, string, string, number, string, string] {
  const pick = (m: TagMode) =>
    Object.entries(q.tags)
      .filter(([, v]) => v === m)
      .map(([t]) => t)
      .join(',')
  return [Math.max(1, q.page), PAGE_SIZE, q.search.trim(), q.sort, q.days, pick('include'), pick('exclude')]
}

// --- Ids in pasted text ----------------------------------------------------------------------

/**
 * The item id a search text names: digits alone, or an item address with "id=<digits>".
 * Null for anything else (a search text).
 */
export function parseItemID(text: string): string | null {
  const t = text.trim()
  if (/^\d{1,20}$/.test(t)) return t.replace(/^0+(?=\d)/, '')
  const m = /^(?:https?:\/\/)?[^\s]*[?&]id=(\d{1,20})(?:[&#]|$)/i.exec(t)
  return m ? m[1]! : null
}

/** A 64-bit Steam id in the text (digits alone, or a profile address). */
export function parseSteamID(text: string): string | null {
  const m = /(?:^|\D)(7656\d{13})(?:\D|$)/.exec(text.trim())
  return m ? m[1]! : null
}

// --- Routes ----------------------------------------------------------------------------------

/**
 * A workshop download through the chosen route: "steam" (or an unknown accelerator) keeps
 * the address; the others hand it to the accelerator in its "url" query key.
 */
export function routedDownloadUrl(address: string, route: ImageRoute, hosts: readonly string[]): string {
  if (route === 'steam' || !/^https?:\/\//i.test(address)) return address
  const host = hosts[{ cf: 0, la: 1, la2: 2 }[route]]
  if (!host) return address
  return `https://${host}/?url=${encodeURIComponent(address)}`
}

// --- Preview history -------------------------------------------------------------------------

export interface HistoryItem {
  id: string
  title: string
  preview: string
  /** Unix milliseconds of the last opening. */
  at: number
}

export const HISTORY_LIMIT = 60

export function parseHistory(value: unknown): HistoryItem[] {
  if (!Array.isArray(value)) return []
  const seen = new Set<string>()
  const out: HistoryItem[] = []
  for (const v of value) {
    if (!v || typeof v !== 'object') continue
    const o = v as Record<string, unknown>
    const id = typeof o.id === 'string' ? o.id : typeof o.id === 'number' ? String(o.id) : ''
    if (!/^\d+$/.test(id) || seen.has(id)) continue
    seen.add(id)
    out.push({
      id,
      title: typeof o.title === 'string' ? o.title : '',
      preview: typeof o.preview === 'string' ? o.preview : '',
      at: typeof o.at === 'number' && Number.isFinite(o.at) ? o.at : 0,
    })
    if (out.length >= HISTORY_LIMIT) break
  }
  return out
}

/** The history with this item first (an earlier entry of it moves up); at most 60. */
export function addHistory(list: readonly HistoryItem[], item: HistoryItem): HistoryItem[] {
  return [item, ...list.filter((h) => h.id !== item.id)].slice(0, HISTORY_LIMIT)
}

export function loadHistory(s: KeyValueStore = store()): HistoryItem[] {
  return parseHistory(readJSON(WS_KEYS.previewHistory, s))
}

export function saveHistory(list: readonly HistoryItem[], s: KeyValueStore = store()): void {
  writeJSON(WS_KEYS.previewHistory, list, s)
}

export interface DownloadPrefs {
  companion: boolean
  takeover: boolean
}

export function loadDownloadPrefs(s: KeyValueStore = store()): DownloadPrefs {
  return { companion: readFlag(WS_KEYS.imageCompanion, true, s), takeover: readFlag(WS_KEYS.nameTakeover, false, s) }
}

export function saveFlag(key: string, on: boolean, s: KeyValueStore = store()): void {
  writeText(key, on ? 'true' : 'false', s)
}

// --- Marks -----------------------------------------------------------------------------------

export type Mark = 'downloading' | 'outdated' | 'installed'

export const MARK_LABELS: Record<Mark, string> = { downloading: '下载中', outdated: '可更新', installed: '已安装' }

/** A running download wins over the install state. */
export function markOf(state: ItemState, downloading: boolean): Mark | null {
  if (downloading) return 'downloading'
  return state === 'none' ? null : state
}

/** Items with a workshop download or its picture still pending, running or paused. */
export function downloadingIDs(tasks: readonly DownloadTask[], reg: Registry): Set<string> {
  const ids = new Set<string>()
  for (const t of tasks) {
    const e = reg[t.id]
    if (!e?.itemID || e.kind !== 'workshop') continue
    if (t.status === 'pending' || t.status === 'running' || t.status === 'paused') ids.add(e.itemID)
  }
  return ids
}

// --- Download plans --------------------------------------------------------------------------

export interface DownloadItem {
  id: string
  title: string
  file_url: string | null
  preview: string
}

export interface DownloadJob {
  url: string
  name: string
  kind: DownloadKind
  itemID: string
}

/**
 * The downloads of one item: its file named by the takeover choice, then, with the companion
 * choice and a preview picture, the picture. An item without a file address gives none.
 */
export function itemJobs(item: DownloadItem, prefs: DownloadPrefs, route: ImageRoute, hosts: readonly string[]): DownloadJob[] {
  if (!item.file_url) return []
  const jobs: DownloadJob[] = [
    {
      url: routedDownloadUrl(item.file_url, route, hosts),
      name: workshopFileName(item.title, item.id, prefs.takeover),
      kind: 'workshop',
      itemID: item.id,
    },
  ]
  if (prefs.companion && item.preview) {
    jobs.push({
      url: routedDownloadUrl(item.preview, route, hosts),
      name: companionImageName(item.title, item.id, item.preview, prefs.takeover),
      kind: 'workshop-image',
      itemID: item.id,
    })
  }
  return jobs
}

export interface CollectionPlan {
  /** Items to download, in the collection's order. */
  items: DownloadItem[]
  /** Already installed and current. */
  current: number
  downloading: number
  /** No file address (collections, removed files). */
  noFile: number
}

/** A whole collection: items installed and current or downloading now are skipped. */
export function collectionPlan(
  children: readonly (DownloadItem & { time_updated: number })[],
  stateOf: (id: string, updated: number) => ItemState,
  downloading: ReadonlySet<string>,
): CollectionPlan {
  const plan: CollectionPlan = { items: [], current: 0, downloading: 0, noFile: 0 }
  const seen = new Set<string>()
  for (const c of children) {
    if (seen.has(c.id)) continue
    seen.add(c.id)
    if (downloading.has(c.id)) plan.downloading++
    else if (stateOf(c.id, c.time_updated) === 'installed') plan.current++
    else if (!c.file_url) plan.noFile++
    else plan.items.push(c)
  }
  return plan
}

export function collectionReport(p: CollectionPlan): string {
  const parts = [`已加入下载 ${p.items.length} 个物品`]
  if (p.current) parts.push(`跳过已安装 ${p.current} 个`)
  if (p.downloading) parts.push(`下载中 ${p.downloading} 个`)
  if (p.noFile) parts.push(`无下载地址 ${p.noFile} 个`)
  return parts.join('，')
}

// --- Display ---------------------------------------------------------------------------------

/** "2026-03-04" from Unix seconds; "" when unknown. */
export function formatDate(seconds: number): string {
  if (!seconds || !Number.isFinite(seconds)) return ''
  const d = new Date(seconds * 1000)
  const p = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`
}

export function formatCount(n: number): string {
  if (!Number.isFinite(n) || n < 0) return '0'
  if (n >= 10000) return (n / 10000).toFixed(n >= 100000 ? 0 : 1) + ' 万'
  return String(Math.round(n))
}

/** Steam's score (0..1) as up to five stars. */
export function stars(score: number): number {
  if (!Number.isFinite(score) || score <= 0) return 0
  return Math.max(0, Math.min(5, Math.round(score * 5)))
}
