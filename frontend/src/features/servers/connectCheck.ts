// Connecting from a list: before joining, check that the server's campaign is installed and
// complete, and otherwise offer its download lines.
import type { MapEntry, MapStatusEntry } from '@/bridge/types/service-records'
import type { MyMapsResult } from '@/bridge/types/mymaps'
import { isOfficialMap, normalizeMapName } from './servers'

export type PromptKind = 'no-map' | 'missing'
export const PROMPT_TITLES: Record<PromptKind, string> = {
  'no-map': '本机未检测到此地图',
  missing: '缺少运行必需组件（检测结果仅供参考）',
}

/** The map catalogue indexed by every name a server may show (lower-case). */
export type MapIndex = Map<string, MapEntry>

export function buildMapIndex(entries: readonly MapEntry[] | null | undefined): MapIndex {
  const idx: MapIndex = new Map()
  const add = (k: string, e: MapEntry) => {
    const key = k.trim().toLowerCase()
    if (key && !idx.has(key)) idx.set(key, e)
  }
  for (const e of entries ?? []) {
    add(e.identifier, e)
    add(e.display_name, e)
    add(e.chinese_name, e)
    for (const c of (e.codes ?? '').split(',')) add(c, e)
  }
  return idx
}

/** The lookup key of a server's map: the text before " [", lower-cased. */
export function mapLookupKey(map: string): string {
  let m = (map ?? '').trim()
  const i = m.indexOf(' [')
  if (i >= 0) m = m.slice(0, i)
  return m.trim().toLowerCase()
}

export function catalogueEntry(map: string, idx: MapIndex): MapEntry | undefined {
  return idx.get(mapLookupKey(map))
}

/** Empty for no map; the catalogue entry's identifier, or the map name itself. */
export function mapCode(map: string, idx: MapIndex): string {
  const m = (map ?? '').trim()
  if (!m || m === 'N/A' || m === '未知地图') return ''
  return catalogueEntry(m, idx)?.identifier || m
}

export type ConnectDecision = { kind: 'connect' } | { kind: 'scan'; code: string }

/** Whether a server can be joined at once or its campaign must be looked for first. */
export function connectDecision(map: string, idx: MapIndex, gamePath: string): ConnectDecision {
  const code = mapCode(map, idx)
  if (isOfficialMap(normalizeMapName(map ?? '')) || !code || !gamePath.trim()) return { kind: 'connect' }
  return { kind: 'scan', code }
}

/**
 * What the scan says: connect when a campaign with that identifier is complete, else the
 * prompt. A campaign whose chapters hold the server's map also counts as the map.
 */
export function scanVerdict(result: MyMapsResult | null | undefined, code: string, map = ''): 'connect' | PromptKind {
  const c = code.toLowerCase()
  const chapter = mapLookupKey(map)
  const found =
    (result?.campaigns ?? []).find((x) => (x.identifier ?? '').toLowerCase() === c) ??
    (chapter ? (result?.campaigns ?? []).find((x) => (x.chapters ?? []).some((ch) => ch.toLowerCase() === chapter)) : undefined)
  if (!found) return 'no-map'
  return found.missing ? 'missing' : 'connect'
}

// --- Download lines ------------------------------------------------------------------------

/** Workshop ids in a comma-separated link field, digits only, without repeats. */
export function workshopIds(field: string): string[] {
  const out: string[] = []
  for (const raw of (field ?? '').split(',')) {
    const link = raw.trim()
    if (!link) continue
    let id = ''
    try {
      const u = new URL(link)
      if (/(^|\.)steamcommunity\.com$/i.test(u.hostname)) id = (u.searchParams.get('id') ?? '').replace(/\D/g, '')
    } catch {
      // not an absolute address; the query pattern below may still find an id
    }
    if (!id) {
      const m = /[?&]id=(\d+)/i.exec(link)
      if (m) id = m[1]!
    }
    if (id && !out.includes(id)) out.push(id)
  }
  return out
}

export interface DownloadLine {
  label: string
  url: string
  /** Mirror lines download through the registry; others open in the system browser. */
  mirror: boolean
  /** File name of a mirror download. */
  file?: string
}

export const DEFAULT_MAP_MIRROR = 'https://mirror.quivlet.invalid'

export function downloadLines(
  entry: Pick<MapEntry, 'download_link'> | undefined,
  status: Record<string, MapStatusEntry | null> | null | undefined,
  mirrorHost: string = DEFAULT_MAP_MIRROR,
): DownloadLine[] {
  const field = entry?.download_link ?? ''
  const host = mirrorHost.replace(/\/+$/, '')
  for (const id of workshopIds(field)) {
    const st = status?.[id]
    if (st && st.status === 'ok' && st.chinese_name) {
      const name = encodeURIComponent(st.chinese_name)
      return [
        { label: '直接下载 [三网优化]', url: `${host}/map/${name}.zip`, mirror: true, file: st.chinese_name + '.zip' },
        { label: '直接下载 [Cloudflare]', url: `${host}/get/${name}.zip`, mirror: true, file: st.chinese_name + '.zip' },
      ]
    }
  }
  return field
    .split(',')
    .map((l) => l.trim())
    .filter((l) => l !== '')
    .map((l) => ({ label: l.length > 50 ? l.slice(0, 50) + '...' : l, url: l, mirror: false }))
}

/** "下载中 42%" with megabytes when the size is known. */
export function progressText(done: number, total: number): string {
  const pct = total > 0 ? Math.floor((done / total) * 100) : 0
  const mb = (n: number) => (n / 1048576).toFixed(1)
  return `下载中 ${pct}%` + (total > 0 ? ` (${mb(done)} / ${mb(total)} MB)` : '')
}
