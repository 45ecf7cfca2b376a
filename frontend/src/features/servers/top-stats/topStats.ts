// Hot maps: the label of a rank change against yesterday, the catalogue entry (cover and
// names) of a board name, and the figures the chart draws. Plain functions.
import type { MapEntry } from '@/bridge/types/service-records'
import type { TopMapStat } from '@/bridge/types/servers'
import { normalizeMapName } from '../servers'

export type RankTone = 'new' | 'up' | 'same' | 'down'

/** null (or nothing to compare with): new on the board; positive: moved up; negative: fell. */
export function rankTone(change: number | null | undefined): RankTone {
  if (typeof change !== 'number' || !Number.isFinite(change)) return 'new'
  if (change > 0) return 'up'
  if (change < 0) return 'down'
  return 'same'
}

export function rankChangeLabel(change: number | null | undefined): string {
  switch (rankTone(change)) {
    case 'new':
      return '新上榜'
    case 'up':
      return `较昨日上升 ${Math.trunc(change as number)} 位`
    case 'down':
      return `较昨日下降 ${Math.trunc(-(change as number))} 位`
    default:
      return '持平'
  }
}

const key = (name: string) => normalizeMapName(name).toLowerCase()
// The board counts a campaign's chapters under the name before "N:" ("Suicide Blitz 2: Stadium"
// is "Suicide Blitz"), so a catalogue name ending in a number is also found without it.
const looseKey = (name: string) => key(name).replace(/\s*\d+$/, '')

export interface CatalogueIndex {
  exact: Map<string, MapEntry>
  loose: Map<string, MapEntry>
}

/** The catalogue by its Chinese and English names (normalised, lower-case); the first entry wins. */
export function catalogueByName(entries: readonly MapEntry[]): CatalogueIndex {
  const exact = new Map<string, MapEntry>()
  const loose = new Map<string, MapEntry>()
  for (const e of entries) {
    for (const n of [e.chinese_name, e.display_name]) {
      const k = key(n ?? '')
      if (k && !exact.has(k)) exact.set(k, e)
      const l = looseKey(n ?? '')
      if (l && !loose.has(l)) loose.set(l, e)
    }
  }
  return { exact, loose }
}

/** The catalogue entry of a board name: the same name, else a name that only adds a number. */
export function findEntry(index: CatalogueIndex, name: string): MapEntry | undefined {
  return index.exact.get(key(name)) ?? index.loose.get(key(name))
}

export interface BoardRow {
  rank: number
  name: string
  /** The other name of the map (English beside Chinese), when the catalogue knows it. */
  alias: string
  image: string
  total: number
  change: string
  tone: RankTone
}

/** The board's rows in its order, with the catalogue's cover and names where it has the map. */
export function boardRows(maps: readonly TopMapStat[] | null | undefined, index: CatalogueIndex): BoardRow[] {
  return (maps ?? []).map((m, i) => {
    const e = findEntry(index, m.stat_value)
    const zh = e?.chinese_name?.trim() ?? ''
    const en = e?.display_name?.trim() ?? ''
    const name = zh || m.stat_value
    return {
      rank: i + 1,
      name,
      alias: en && en !== name ? en : '',
      image: e?.image_url ?? '',
      total: m.total_count,
      change: rankChangeLabel(m.rank_change),
      tone: rankTone(m.rank_change),
    }
  })
}

/** Activity with thousands separators ("12,345"). */
export function activityText(n: number): string {
  return Number.isFinite(n) ? Math.trunc(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',') : '-'
}
