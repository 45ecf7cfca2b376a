// Server groups: names without their markup, searching the group list, the followed groups'
// list edits, the group page's stored choices, links and the group map panel's choices.
// Plain functions, no Vue and no bridge.
import type { KeyValueStore } from '@/lib/storage'
import { readText, writeText } from '@/lib/storage'
import type { GroupSubscription } from '@/bridge/types/servers'
import { groupMapKey, type ServerRow } from '../servers'

// --- Names -------------------------------------------------------------------------------

// Colour, bold, italic and underline markup as group owners write it: forum tags
// ([color=#f33]…[/color], [b], [i], [u]), HTML tags (<b>, <strong>, <i>, <em>, <u>, <font …>,
// <span style=…>) and the game's colour bytes \x01–\x08. Only whole tags are removed: a
// bracket that opens nothing of these stays as written.
const BB_TAG = /\[\s*\/?\s*(?:colou?r(?:\s*=\s*[^\]]*)?|b|i|u)\s*\]/gi
const HTML_TAG = /<\s*\/?\s*(?:b|strong|i|em|u|font|span)(?:\s+[^<>]*)?\s*\/?\s*>/gi
// eslint-disable-next-line no-control-regex
const COLOUR_BYTES = /[\x01-\x08]/g
const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' }

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]{1,6}|#\d{1,7}|[a-z]+);/gi, (whole, body: string) => {
    if (body[0] === '#') {
      const code = body[1] === 'x' || body[1] === 'X' ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10)
      return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole
    }
    return ENTITIES[body.toLowerCase()] ?? whole
  })
}

/** A group's name or title as shown: without colour, bold, italic and underline markup. */
export function stripGroupMarkup(text: string | null | undefined): string {
  const plain = (text ?? '').replace(BB_TAG, '').replace(HTML_TAG, '').replace(COLOUR_BYTES, '')
  return decodeEntities(plain).replace(/\s+/g, ' ').trim()
}

/** What a group is called on screen: its page title, else its name, both without markup. */
export function groupTitle(g: { group_name: string; page_title?: string | null }): string {
  return stripGroupMarkup(g.page_title) || stripGroupMarkup(g.group_name) || g.group_name
}

export const sameGroup = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase()

// --- The group list -----------------------------------------------------------------------

export interface GroupLike {
  group_name: string
  page_title?: string
  group_intro?: string
  creator_name?: string
  group_type?: string
}

/** Groups whose name, title, intro or creator hold the search text (any case); order kept. */
export function searchGroups<T extends GroupLike>(groups: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...groups]
  return groups.filter((g) =>
    [g.group_name, groupTitle(g), stripGroupMarkup(g.group_intro), g.creator_name ?? ''].some((t) => t.toLowerCase().includes(q)),
  )
}

/** A public group is the public server list; it has no group page of its own. */
export function isPublicGroup(g: { group_type?: string }): boolean {
  return (g.group_type ?? '').trim().toLowerCase() === 'public'
}

// --- Followed groups ------------------------------------------------------------------------

/** The list to save after following a checked group: a group already followed keeps its place. */
export function withSubscription(list: readonly GroupSubscription[], sub: GroupSubscription): GroupSubscription[] {
  const i = list.findIndex((s) => sameGroup(s.group_name, sub.group_name))
  const entry = { group_name: sub.group_name.trim(), page_title: sub.page_title.trim() }
  if (i < 0) return [...list.map(stored), entry]
  return list.map((s, k) => (k === i ? { group_name: s.group_name, page_title: entry.page_title || s.page_title } : stored(s)))
}

/** The list to save after unfollowing a group. */
export function withoutSubscription(list: readonly GroupSubscription[], name: string): GroupSubscription[] {
  return list.filter((s) => !sameGroup(s.group_name, name)).map(stored)
}

const stored = (s: GroupSubscription): GroupSubscription => ({ group_name: s.group_name, page_title: s.page_title })

// --- The group page ---------------------------------------------------------------------------

export const DETAIL_OPEN_PREFIX = 'l4d2_group_detail_open_'

/** Whether the group's details are shown ("open"/"close"; open until the user closes them). */
export function loadDetailOpen(group: string, s?: KeyValueStore): boolean {
  return readText(DETAIL_OPEN_PREFIX + group, s) !== 'close'
}

export function saveDetailOpen(group: string, open: boolean, s?: KeyValueStore): void {
  writeText(DETAIL_OPEN_PREFIX + group, open ? 'open' : 'close', s)
}

/** The group's share link on the service: the form the "检测" check reads back. */
export function groupLink(serviceBase: string, group: string): string {
  return `${serviceBase.replace(/\/+$/, '')}/servers/groups/${encodeURIComponent(group)}/`
}

/** Only web addresses leave the program through a group's buttons; anything else is refused. */
export function webLink(url: string | null | undefined): string {
  const u = (url ?? '').trim()
  try {
    const p = new URL(u)
    return p.protocol === 'http:' || p.protocol === 'https:' ? p.href : ''
  } catch {
    return ''
  }
}

/**
 * The rows of a group's list: the group's servers (player lists left out when the group hides
 * its players), or, for the local data source, one row per address of the address list,
 * taking what the group list knows about each.
 */
export function groupRows(servers: readonly ServerRow[] | null, hidePlayers: boolean, addresses?: readonly string[] | null): ServerRow[] {
  const rows = (servers ?? []).map((s) => (hidePlayers ? { ...s, player_list: [] } : s))
  if (!addresses) return rows
  const known = new Map(rows.map((r) => [r.server_address, r]))
  return addresses
    .filter((a) => typeof a === 'string' && a.trim() !== '')
    .map((a) => known.get(a) ?? { server_address: a, online: false, name: a, map: '', players_online: 0, players_max: 0, ping: 0, game_desc: '', player_list: [] })
}

// --- The group map panel ---------------------------------------------------------------------

export interface MapChoice {
  /** The map as the filter compares it (before " [", lower-case). */
  key: string
  /** The map as servers show it (the first spelling met). */
  label: string
  servers: number
  players: number
}

/** The maps of a group's online servers: most players first, then most servers, then name. */
export function mapChoices(servers: readonly ServerRow[]): MapChoice[] {
  const by = new Map<string, MapChoice>()
  for (const s of servers) {
    if (!s.online) continue
    const key = groupMapKey(s.map)
    if (!key) continue
    const c = by.get(key) ?? { key, label: (s.map ?? '').split(' [')[0]!.trim(), servers: 0, players: 0 }
    c.servers++
    c.players += Math.max(0, s.players_online)
    by.set(key, c)
  }
  return [...by.values()].sort((a, b) => b.players - a.players || b.servers - a.servers || a.key.localeCompare(b.key))
}

/** Picking a map again removes it. */
export function togglePick(picked: readonly string[], key: string): string[] {
  return picked.includes(key) ? picked.filter((k) => k !== key) : [...picked, key]
}
