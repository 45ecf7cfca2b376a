// Server favourites: reading addresses out of pasted text, the rows a folder shows in the list
// view, and folder-name checks. Plain functions, no Vue and no bridge.
import type { ServerRow } from '../servers'

/** Why a piece of pasted text did not become an address to add. */
export type SkipReason = 'no-address' | 'no-port' | 'bad-port' | 'bad-ip' | 'duplicate' | 'in-folder'

export const SKIP_TEXTS: Record<SkipReason, string> = {
  'no-address': '没有找到地址',
  'no-port': '缺少端口',
  'bad-port': '端口不在 1–65535 之间',
  'bad-ip': 'IP 地址无效',
  duplicate: '重复的地址',
  'in-folder': '已在收藏夹中',
}

export interface Skipped {
  /** 1-based line number in the pasted text. */
  line: number
  /** The address as found, or the whole line when none was found. */
  text: string
  reason: SkipReason
}

export interface PasteResult {
  /** New addresses in the order they appear, "host:port", host lower-cased. */
  addresses: string[]
  skipped: Skipped[]
}

// A host (four dotted numbers or a domain name) directly followed by a colon (also the
// full-width one) and digits. The host must not continue a longer word or number.
const PAIR =
  /(?<![\w.-])((?:\d{1,3}\.){3}\d{1,3}|(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z](?:[a-z0-9-]{0,61}[a-z0-9])?)[ \t]*[:：][ \t]*(\d+)(?!\d)/giu
const DOTTED = /^(?:\d{1,3}\.){3}\d{1,3}$/
const BARE_IPV4 = /(?<![\w.])(?:\d{1,3}\.){3}\d{1,3}(?![\w.])/

/** "1.2.3.4" with each part 0–255, written back without leading zeros; null otherwise. */
function ipv4(host: string): string | null {
  const parts = host.split('.').map(Number)
  if (parts.some((n) => n > 255)) return null
  return parts.join('.')
}

/**
 * Every "host:port" of the text with a port 1–65535, new ones only: repeats inside the text
 * and addresses already in the folder (`existing`) are skipped and said why, as are lines
 * without any address, addresses without a port, ports out of range and impossible IPs.
 */
export function extractAddresses(text: string, existing: Iterable<string> = []): PasteResult {
  const have = new Set([...existing].map((a) => a.trim().toLowerCase()))
  const seen = new Set<string>()
  const addresses: string[] = []
  const skipped: Skipped[] = []
  const lines = text.split(/\r\n|\r|\n/)
  lines.forEach((raw, i) => {
    const line = raw.trim()
    if (!line) return
    const n = i + 1
    let found = false
    for (const m of line.matchAll(PAIR)) {
      found = true
      const written = m[0].replace(/[ \t]/g, '').replace('：', ':')
      let host = m[1]!.toLowerCase()
      const port = Number(m[2])
      if (DOTTED.test(host)) {
        const ip = ipv4(host)
        if (ip === null) {
          skipped.push({ line: n, text: written, reason: 'bad-ip' })
          continue
        }
        host = ip
      }
      if (!(port >= 1 && port <= 65535)) {
        skipped.push({ line: n, text: written, reason: 'bad-port' })
        continue
      }
      const address = `${host}:${port}`
      if (have.has(address)) skipped.push({ line: n, text: address, reason: 'in-folder' })
      else if (seen.has(address)) skipped.push({ line: n, text: address, reason: 'duplicate' })
      else {
        seen.add(address)
        addresses.push(address)
      }
    }
    if (!found) skipped.push({ line: n, text: line, reason: BARE_IPV4.test(line) ? 'no-port' : 'no-address' })
  })
  return { addresses, skipped }
}

/** A row for an address the list does not know (yet): offline, named by its address. */
export function placeholderRow(address: string): ServerRow {
  return {
    server_address: address,
    online: false,
    name: address,
    map: '',
    players_online: 0,
    players_max: 0,
    ping: 0,
    game_desc: '',
    player_list: [],
  }
}

/** The folder's servers in its own order: the known row of each address, else a placeholder. */
export function folderRows(addresses: readonly string[] | null | undefined, known: readonly ServerRow[]): ServerRow[] {
  const byAddress = new Map(known.map((s) => [s.server_address.toLowerCase(), s]))
  const out: ServerRow[] = []
  const seen = new Set<string>()
  for (const a of addresses ?? []) {
    const key = a.trim().toLowerCase()
    if (!key || seen.has(key)) continue
    seen.add(key)
    out.push(byAddress.get(key) ?? placeholderRow(a.trim()))
  }
  return out
}

/** The message for a folder name that cannot be used, or "". */
export function folderNameError(name: string, others: readonly string[] = []): string {
  const t = name.trim()
  if (!t) return '请输入收藏夹名称'
  if ([...t].length > 40) return '收藏夹名称最多 40 个字'
  if (others.some((o) => o.trim() === t)) return '已有同名的收藏夹'
  return ''
}

/** The skipped entries grouped for display: one line per reason with its count. */
export function skipSummary(skipped: readonly Skipped[]): { reason: SkipReason; text: string; count: number }[] {
  const counts = new Map<SkipReason, number>()
  for (const s of skipped) counts.set(s.reason, (counts.get(s.reason) ?? 0) + 1)
  return [...counts].map(([reason, count]) => ({ reason, text: SKIP_TEXTS[reason], count }))
}
