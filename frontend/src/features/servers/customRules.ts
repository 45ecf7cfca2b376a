// The user's own white and black lists for the public server list: the stored record, the
// compiled rules, the keep/drop decision for one server and the share code.
import type { ServerRow } from './servers'

export type Priority = 'whitelist' | 'blacklist'
export interface RuleTexts {
  ip: string
  text: string
}
export interface CustomRules {
  priority: Priority
  whitelist: RuleTexts
  blacklist: RuleTexts
}

export const RULE_TEXT_LIMIT = 5000
export const SHARE_PREFIX = 'L4D2RULE1.'
export const BAD_SHARE_CODE = '解析码无效或格式不正确'

export function emptyRules(): CustomRules {
  return { priority: 'whitelist', whitelist: { ip: '', text: '' }, blacklist: { ip: '', text: '' } }
}

const obj = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {}
const text = (v: unknown) => (typeof v === 'string' ? v.slice(0, RULE_TEXT_LIMIT) : '')

/** Reads any value as a rules record: unknown priority is "whitelist", texts cut to 5000. */
export function normalizeRules(v: unknown): CustomRules {
  const o = obj(v)
  const w = obj(o.whitelist)
  const b = obj(o.blacklist)
  return {
    priority: o.priority === 'blacklist' ? 'blacklist' : 'whitelist',
    whitelist: { ip: text(w.ip), text: text(w.text) },
    blacklist: { ip: text(b.ip), text: text(b.text) },
  }
}

export function rulesEmpty(r: CustomRules): boolean {
  return [r.whitelist.ip, r.whitelist.text, r.blacklist.ip, r.blacklist.text].every((t) => t.trim() === '')
}

// --- Compiling ---------------------------------------------------------------------------

export interface IpRule {
  address: string
  ranges: [number, number][]
}
export type TextRule = { kind: 'text'; needle: string } | { kind: 'regex'; re: RegExp | null }
export interface CompiledList {
  ip: IpRule[]
  text: TextRule[]
  any: boolean
}
export interface CompiledRules {
  priority: Priority
  white: CompiledList
  black: CompiledList
}

const OCTET = /^(0|[1-9]\d{0,2})$/

function validAddress(a: string): boolean {
  const parts = a.split('.')
  return parts.length === 4 && parts.every((p) => OCTET.test(p) && Number(p) <= 255)
}

function portNumber(p: string): number | null {
  const t = p.trim()
  if (!/^\d+$/.test(t)) return null
  const n = Number(t)
  return n <= 65535 ? n : null
}

/** One "address:ports" line, or null when it is not a usable rule. */
export function parseIpRule(line: string): IpRule | null {
  const l = line.trim()
  const colon = l.indexOf(':')
  if (colon <= 0) return null
  const address = l.slice(0, colon).trim()
  if (!validAddress(address)) return null
  const ranges: [number, number][] = []
  for (const item of l.slice(colon + 1).split(',')) {
    const dash = item.indexOf('-')
    if (dash >= 0) {
      const a = portNumber(item.slice(0, dash))
      const b = portNumber(item.slice(dash + 1))
      if (a === null || b === null) continue
      ranges.push(a <= b ? [a, b] : [b, a])
    } else {
      const p = portNumber(item)
      if (p !== null) ranges.push([p, p])
    }
  }
  return ranges.length > 0 ? { address, ranges } : null
}

export function parseTextRule(line: string): TextRule | null {
  const l = line.trim()
  if (!l) return null
  const m = /^\/(.*)\/([A-Za-z]*)$/s.exec(l)
  if (m && l.length >= 2) {
    let re: RegExp | null = null
    try {
      re = new RegExp(m[1]!, m[2])
    } catch {
      re = null
    }
    return { kind: 'regex', re }
  }
  return { kind: 'text', needle: l.toLowerCase() }
}

function compileList(t: RuleTexts): CompiledList {
  const ip = t.ip.split(/\r?\n/).map(parseIpRule).filter((r): r is IpRule => r !== null)
  const text = t.text.split(/\r?\n/).map(parseTextRule).filter((r): r is TextRule => r !== null)
  return { ip, text, any: ip.length + text.length > 0 }
}

export function compileRules(r: CustomRules): CompiledRules {
  return { priority: r.priority, white: compileList(r.whitelist), black: compileList(r.blacklist) }
}

// --- Deciding ------------------------------------------------------------------------------

function ipMatches(rules: IpRule[], address: string): boolean {
  const i = address.lastIndexOf(':')
  if (i < 0) return false
  const host = address.slice(0, i)
  const port = Number(address.slice(i + 1))
  if (!Number.isInteger(port)) return false
  return rules.some((r) => r.address === host && r.ranges.some(([a, b]) => port >= a && port <= b))
}

function textMatches(rules: TextRule[], hay: string): boolean {
  const lower = hay.toLowerCase()
  return rules.some((r) => {
    if (r.kind === 'text') return lower.includes(r.needle)
    if (!r.re) return false
    r.re.lastIndex = 0
    return r.re.test(hay)
  })
}

function listMatches(l: CompiledList, s: ServerRow, hay: string): boolean {
  return ipMatches(l.ip, s.server_address) || textMatches(l.text, hay)
}

/** Whether a server stays under the compiled rules. */
export function keepServer(c: CompiledRules, s: ServerRow): boolean {
  if (!c.white.any && !c.black.any) return true
  const hay = [s.server_address, s.name, s.map, s.game_desc, s.keywords ?? ''].join('\n')
  const white = !c.white.any || listMatches(c.white, s, hay)
  if (!white) return false
  if (c.black.any && listMatches(c.black, s, hay)) return c.priority === 'whitelist' && c.white.any
  return true
}

// --- Share code ----------------------------------------------------------------------------

function toBase64Url(bytes: Uint8Array): string {
  let bin = ''
  for (const b of bytes) bin += String.fromCharCode(b)
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}

function fromBase64Url(s: string): Uint8Array {
  if (!/^[A-Za-z0-9_-]*$/.test(s)) throw new Error(BAD_SHARE_CODE)
  const b64 = s.replace(/-/g, '+').replace(/_/g, '/')
  const bin = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4))
  return Uint8Array.from(bin, (c) => c.charCodeAt(0))
}

export function encodeShareCode(r: CustomRules): string {
  const json = JSON.stringify({ v: 1, rules: r })
  return SHARE_PREFIX + toBase64Url(new TextEncoder().encode(json))
}

/** The rules of a share code; throws BAD_SHARE_CODE for anything else. */
export function decodeShareCode(code: string): CustomRules {
  const c = code.trim()
  if (!c.startsWith(SHARE_PREFIX)) throw new Error(BAD_SHARE_CODE)
  let parsed: unknown
  try {
    parsed = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(fromBase64Url(c.slice(SHARE_PREFIX.length))))
  } catch {
    throw new Error(BAD_SHARE_CODE)
  }
  const o = obj(parsed)
  if (o.v !== 1 || !('rules' in o)) throw new Error(BAD_SHARE_CODE)
  return normalizeRules(o.rules)
}
