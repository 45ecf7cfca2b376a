// The server lists' rules: filtering, fuzzy search spans, sorting, paging, the group map
// filter and the stored choices of the list view. Plain functions, no Vue and no bridge.
import type { KeyValueStore } from '@/lib/storage'
import { readText, writeText } from '@/lib/storage'

/** One row of any server list (the public list, a group, a local query). */
export interface ServerRow {
  server_address: string
  online: boolean
  name: string
  map: string
  players_online: number
  players_max: number
  ping: number
  game_desc: string
  keywords?: string
  bots?: number
  server_key?: string
  player_list: { name: string; score: number; duration: unknown }[] | null
}

export const PAGE_SIZE = 200
export type SortOrder = 'none' | 'players_desc' | 'players_asc'
export const SORTS: SortOrder[] = ['none', 'players_desc', 'players_asc']
export const ALL_MODES = ['versus', 'realism', 'coop', 'survival', 'scavenge', 'unknown'] as const
export const MODE_LABELS: Record<string, string> = {
  versus: '对抗',
  realism: '写实',
  coop: '战役',
  survival: '生存',
  scavenge: '清道夫',
  unknown: '其他',
}

export interface FilterState {
  search: string
  sort: SortOrder
  showOnline: boolean
  showEmpty: boolean
  showOfficial: boolean
  showThird: boolean
  modes: string[]
  includeLocalMaps: boolean
}

export function defaultFilters(): FilterState {
  return {
    search: '',
    sort: 'none',
    showOnline: true,
    showEmpty: true,
    showOfficial: true,
    showThird: true,
    modes: [...ALL_MODES],
    includeLocalMaps: true,
  }
}

// --- Official maps -----------------------------------------------------------------------

const OFFICIAL_MAPS = `c1m1_hotel c1m2_streets c1m3_mall c1m4_atrium c2m1_highway c2m2_fairgrounds c2m3_coaster
c2m4_barns c2m5_concert c3m1_plankcountry c3m2_swamp c3m3_shantytown c3m4_plantation c4m1_milltown_a
c4m2_sugarmill_a c4m3_sugarmill_b c4m4_milltown_b c4m5_milltown_escape c5m1_waterfront c5m2_park
c5m3_cemetery c5m4_quarter c5m5_bridge c6m1_riverbank c6m2_bedlam c6m3_port c7m1_docks c7m2_barge
c7m3_port c8m1_apartment c8m2_subway c8m3_sewers c8m4_interior c8m5_rooftop c9m1_alleys c9m2_lots
c10m1_caves c10m2_drainage c10m3_ranchhouse c10m4_mainstreet c10m5_houseboat c11m1_greenhouse
c11m2_offices c11m3_garage c11m4_terminal c11m5_runway c12m1_hilltop c12m2_traintunnel c12m3_bridge
c12m4_barn c12m5_cornfield c13m1_alpinecreek c13m2_southpinestream c13m3_memorialbridge
c13m4_cutthroatcreek c14m1_junkyard c14m2_lighthouse`.split(/\s+/)
const CAMPAIGNS_ZH = ['死亡中心', '黑色狂欢节', '沼泽激战', '暴风骤雨', '教区', '短暂时刻', '牺牲', '毫不留情', '坠机险途', '死亡丧钟', '静寂时分', '血腥收获', '刺骨寒溪', '临死一搏']
const CAMPAIGNS_EN = ['Dead Center', 'Dark Carnival', 'Swamp Fever', 'Hard Rain', 'The Parish', 'The Passing', 'The Sacrifice', 'No Mercy', 'Crash Course', 'Death Toll', 'Dead Air', 'Blood Harvest', 'Cold Stream', 'The Last Stand']
const OFFICIAL = new Set([...OFFICIAL_MAPS, ...CAMPAIGNS_ZH, ...CAMPAIGNS_EN])
const OFFICIAL_MAP_NAMES = new Set(OFFICIAL_MAPS)

/** A name of the official list, lower-cased or as given (English campaign names only as written). */
export function isOfficialMap(name: string): boolean {
  return OFFICIAL.has(name.toLowerCase()) || OFFICIAL.has(name)
}

/** Only the 57 official map file names, compared lower-case (the list view's map origin). */
export function isOfficialMapFile(name: string): boolean {
  return OFFICIAL_MAP_NAMES.has(name.toLowerCase())
}

/** A map name without a trailing "[…]"/"【…】" part and without a trailing "12: …" part. */
export function normalizeMapName(text: string): string {
  let s = text.trim()
  const b = s.search(/[[【]/)
  if (b >= 0) s = s.slice(0, b)
  const d = s.search(/\d+:/)
  if (d >= 0) s = s.slice(0, d)
  return s.trim()
}

// --- Modes and fuzzy spans --------------------------------------------------------------

const MODE_KEYS = ['realismversus', 'teamversus', 'versus', 'realism', 'coop', 'survival', 'scavenge', 'mutation', 'mutations']

export function gameModeKey(keywords: string | undefined): string {
  const k = (keywords ?? '').trim()
  if (!k) return 'unknown'
  const tags = new Set(k.split(',').map((p) => p.toLowerCase().trim()).filter((p) => p !== ''))
  for (const key of MODE_KEYS) {
    if (!tags.has(key)) continue
    if (key === 'realismversus' || key === 'teamversus') return 'versus'
    if (key === 'mutation' || key === 'mutations') return 'unknown'
    return key
  }
  return 'unknown'
}

/** Greedy fuzzy subsequence match: last minus first matched position, -1 when no match. */
export function matchSpan(query: string, text: string): number {
  const q = Array.from(query.toLowerCase())
  const t = Array.from(text.toLowerCase())
  let qi = 0
  let first = -1
  let last = -1
  for (let i = 0; i < t.length && qi < q.length; i++) {
    if (t[i] === q[qi]) {
      if (first < 0) first = i
      last = i
      qi++
    }
  }
  if (qi < q.length) return -1
  return last - first
}

/** Smallest span over name, map and address; -1 when none matches. */
export function bestSpan(query: string, s: Pick<ServerRow, 'name' | 'map' | 'server_address'>): number {
  let best = -1
  for (const text of [s.name, s.map, s.server_address]) {
    const span = matchSpan(query, text ?? '')
    if (span >= 0 && (best < 0 || span < best)) best = span
  }
  return best
}

// --- Filtering and sorting ---------------------------------------------------------------

export interface FilterContext {
  /** Local map names (lower-case); used only when a game path is configured and it is not empty. */
  localMaps: ReadonlySet<string>
  gamePathSet: boolean
  /** The custom rules decision (public servers only); absent or null: no custom filter. */
  keep?: ((s: ServerRow) => boolean) | null
}

/**
 * Filters in order (state, map origin, mode, search, custom rules), keeping the input order
 * of the survivors, then sorts stably. With a search text the fuzzy span orders the result.
 */
export function filterAndSort<T extends ServerRow>(servers: readonly T[], f: FilterState, ctx: FilterContext): T[] {
  const q = f.search.trim().toLowerCase()
  const modes = new Set(f.modes.map((m) => m.trim().toLowerCase()))
  const localActive = ctx.gamePathSet && ctx.localMaps.size > 0
  const spans = new Map<T, number>()
  const out: T[] = []
  for (const s of servers) {
    if (f.showOnline !== f.showEmpty) {
      const busy = s.online && s.players_online !== 0
      if (f.showOnline ? !busy : busy) continue
    }
    const map = (s.map ?? '').trim().toLowerCase()
    if (isOfficialMapFile(map)) {
      if (!f.showOfficial) continue
    } else if (localActive && ctx.localMaps.has(map)) {
      if (!f.includeLocalMaps) continue
    } else if (!f.showThird) continue
    if (f.modes.length > 0 && !modes.has(gameModeKey(s.keywords))) continue
    if (q) {
      const span = bestSpan(q, s)
      if (span < 0) continue
      spans.set(s, span)
    }
    if (ctx.keep && !ctx.keep(s)) continue
    out.push(s)
  }
  const bySpan = (a: T, b: T) => (spans.get(a) ?? 0) - (spans.get(b) ?? 0)
  if (f.sort === 'players_desc') out.sort((a, b) => b.players_online - a.players_online || (q ? bySpan(a, b) : 0))
  else if (f.sort === 'players_asc') out.sort((a, b) => a.players_online - b.players_online || (q ? bySpan(a, b) : 0))
  else if (q) out.sort(bySpan)
  return out
}

/** The group map panel's choice: servers whose map (before " [", lower-cased) was picked. */
export function filterByMaps<T extends ServerRow>(servers: readonly T[], picked: readonly string[]): T[] {
  if (picked.length === 0) return [...servers]
  const set = new Set(picked.map((m) => m.trim().toLowerCase()))
  return servers.filter((s) => set.has(groupMapKey(s.map)))
}

export function groupMapKey(map: string): string {
  let m = (map ?? '').trim().toLowerCase()
  const i = m.indexOf(' [')
  if (i >= 0) m = m.slice(0, i)
  return m
}

// --- Paging -------------------------------------------------------------------------------

export interface PageSlice<T> {
  items: T[]
  page: number
  totalPages: number
  total: number
}

export function paginate<T>(items: readonly T[], page: number, size = PAGE_SIZE): PageSlice<T> {
  const totalPages = Math.max(1, Math.ceil(items.length / size))
  const p = Math.min(Math.max(1, Number.isFinite(page) ? Math.floor(page) : 1), totalPages)
  return { items: items.slice((p - 1) * size, p * size), page: p, totalPages, total: items.length }
}

// --- Figures of a list (the group monitor dashboard) ------------------------------------

export interface ListFigures {
  total: number
  online: number
  busy: number
  players: number
  maps: number
}

export function listFigures(servers: readonly ServerRow[]): ListFigures {
  const maps = new Set<string>()
  let online = 0
  let busy = 0
  let players = 0
  for (const s of servers) {
    if (!s.online) continue
    online++
    if (s.players_online > 0) busy++
    players += Math.max(0, s.players_online)
    const m = groupMapKey(s.map)
    if (m) maps.add(m)
  }
  return { total: servers.length, online, busy, players, maps: maps.size }
}

// --- Stored choices ----------------------------------------------------------------------

export const VIEW_MODE_KEY = 'l4d2_global_view_mode_v1'
export const DATA_SOURCE_KEY = 'l4d2_global_data_source_v1'
export const CUSTOM_RULES_KEY = 'l4d2_public_custom_rules_v1'
export const PRESETS_KEY = 'l4d2_filter_presets'

export type ViewMode = 'bar' | 'card'
export type DataSource = 'cloud' | 'local'

function readChoice<T extends string>(key: string, allowed: readonly T[], fallback: T, s?: KeyValueStore): T {
  const v = readText(key, s)
  return (allowed as readonly string[]).includes(v ?? '') ? (v as T) : fallback
}

export const loadViewMode = (s?: KeyValueStore) => readChoice<ViewMode>(VIEW_MODE_KEY, ['bar', 'card'], 'bar', s)
export const loadDataSource = (s?: KeyValueStore) => readChoice<DataSource>(DATA_SOURCE_KEY, ['cloud', 'local'], 'cloud', s)
export const saveViewMode = (v: ViewMode, s?: KeyValueStore) => writeText(VIEW_MODE_KEY, v, s)
export const saveDataSource = (v: DataSource, s?: KeyValueStore) => writeText(DATA_SOURCE_KEY, v, s)

// --- Presentation helpers -----------------------------------------------------------------

/** The first five player names and "+N" for the rest. */
export function playerPreview(list: ServerRow['player_list']): { names: string[]; more: number } {
  const all = (list ?? []).map((p) => p.name || '(连接中)')
  return { names: all.slice(0, 5), more: Math.max(0, all.length - 5) }
}

/** A ping level for colour and label: 0 good, 1 fair, 2 poor, 3 unknown. */
export function pingLevel(ping: number): 0 | 1 | 2 | 3 {
  if (!Number.isFinite(ping) || ping <= 0) return 3
  if (ping < 80) return 0
  if (ping < 160) return 1
  return 2
}

/** Seconds as "1:02:03" or "2:03". */
export function durationText(seconds: unknown): string {
  const n = typeof seconds === 'number' ? seconds : Number(seconds)
  if (!Number.isFinite(n) || n < 0) return typeof seconds === 'string' ? seconds : ''
  const t = Math.floor(n)
  const h = Math.floor(t / 3600)
  const m = Math.floor((t % 3600) / 60)
  const sec = String(t % 60).padStart(2, '0')
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`
}
