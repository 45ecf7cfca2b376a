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

/** The catalogue by its Chinese and English names (normalised, lower-case); the first entry wins. */
export function catalogueByName(entries: readonly MapEntry[]): Map<string, MapEntry> {
  const index = new Map<string, MapEntry>()
  for (const e of entries) {
    for (const n of [e.chinese_name, e.display_name]) {
      const k = key(n ?? '')
      if (k && !index.has(k)) index.set(k, e)
    }
  }
  return index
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
export function boardRows(maps: readonly TopMapStat[] | null | undefined, index: ReadonlyMap<string, MapEntry>): BoardRow[] {
  return (maps ?? []).map((m, i) => {
    const e = index.get(key(m.stat_value))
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
