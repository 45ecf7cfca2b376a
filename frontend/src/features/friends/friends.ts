// The friend watcher's comparison: which friends started playing the game or came online
// since the last good list.
import type { FriendsAnswer, SteamFriend } from '@/bridge/types/friends'

export type { FriendsAnswer, SteamFriend }

export const GAME_ID = '550'
export const FRIEND_POLL_MS = 60_000
/** Codes after which the watcher forgets its state (the account is not usable as it is). */
export const RESET_CODES = new Set(['not_bound', 'friendlist_private', 'steamid_invalid'])

export interface FriendNotice {
  kind: 'success' | 'info'
  title: string
  message: string
  iconUrl?: string
}

const playing = (f: SteamFriend) => f.in_game === true && f.game_id === GAME_ID
const offline = (f: SteamFriend) => (f.personastate ?? 0) === 0 && f.in_game !== true

export function friendNotices(prev: Map<string, SteamFriend>, next: SteamFriend[]): FriendNotice[] {
  const out: FriendNotice[] = []
  for (const f of next) {
    const before = prev.get(f.steamid)
    if (!before) continue
    const title = f.persona || f.steamid
    const icon = f.avatar ? { iconUrl: f.avatar } : {}
    if (!playing(before) && playing(f)) out.push({ kind: 'success', title, message: '开始玩求生之路2', ...icon })
    else if (offline(before) && !offline(f)) out.push({ kind: 'info', title, message: '已上线', ...icon })
  }
  return out
}

export type FriendStep =
  | { action: 'ignore' }
  | { action: 'reset' }
  | { action: 'prime'; friends: Map<string, SteamFriend> }
  | { action: 'notify'; friends: Map<string, SteamFriend>; notices: FriendNotice[] }

/** What one answer does to the watcher with state `prev` (null: not primed yet). */
export function friendStep(prev: Map<string, SteamFriend> | null, answer: FriendsAnswer | null | undefined): FriendStep {
  const code = answer?.data?.code ?? ''
  if (RESET_CODES.has(code)) return { action: 'reset' }
  if (code !== 'ok' || answer?.success === false) return { action: 'ignore' }
  const list = answer?.data?.friends ?? []
  const friends = new Map(list.map((f) => [f.steamid, f]))
  if (prev === null) return { action: 'prime', friends }
  return { action: 'notify', friends, notices: friendNotices(prev, list) }
}

// --- The friends page ---------------------------------------------------------------------

/** What the page shows for a GetFriends code other than "ok". */
export interface CodeState {
  title: string
  hint: string
}

/** The state shown for an answer's code; null when the list itself is shown ("ok"). */
export function codeState(code: string | undefined, message = ''): CodeState | null {
  switch (code ?? '') {
    case 'ok':
      return null
    case 'not_bound':
      return { title: '尚未绑定 Steam 账号', hint: '在站点的个人资料中绑定 Steam 账号后，即可在这里看到好友。' }
    case 'friendlist_private':
      return { title: '好友列表未公开', hint: '请在 Steam 隐私设置中把“好友列表”设为公开，稍后再刷新。' }
    case 'steamid_invalid':
      return { title: '绑定的 Steam ID 无效', hint: '请在站点的个人资料中重新绑定 Steam 账号。' }
    default:
      return { title: '好友数据暂不可用', hint: message || `服务返回：${code || '空'}` }
  }
}

const PERSONA_STATES = ['离线', '在线', '忙碌', '离开', '打盹', '想交易', '想玩游戏']

/** A friend's or user's state as shown: in a game first, then the Steam persona state. */
export function stateText(p: { personastate?: number; in_game?: boolean; game_name?: string }): string {
  if (p.in_game) return p.game_name ? `游戏中：${p.game_name}` : '游戏中'
  return PERSONA_STATES[p.personastate ?? 0] ?? '在线'
}

/** A state's colour class: "game" (playing this game), "ingame", "online", "offline". */
export function stateKind(p: { personastate?: number; in_game?: boolean; game_id?: string }): 'game' | 'ingame' | 'online' | 'offline' {
  if (p.in_game) return p.game_id === GAME_ID ? 'game' : 'ingame'
  return (p.personastate ?? 0) === 0 ? 'offline' : 'online'
}

/** Minutes of play as hours with one decimal ("0 小时" for none). */
export function hoursText(minutes: number | null | undefined): string {
  const m = Number(minutes) || 0
  if (m <= 0) return '0 小时'
  return `${(m / 60).toFixed(1)} 小时`
}

// Order: playing this game, in another game, online, offline; then by name.
const RANK = { game: 0, ingame: 1, online: 2, offline: 3 } as const
export function sortFriends<T extends SteamFriend>(list: readonly T[]): T[] {
  return [...list].sort(
    (a, b) => RANK[stateKind(a)] - RANK[stateKind(b)] || (a.persona || a.steamid).localeCompare(b.persona || b.steamid, 'zh-CN'),
  )
}

/** The servers friends are on: address → the friends there, in the order first seen. */
export function friendServers<T extends SteamFriend>(list: readonly T[]): Map<string, T[]> {
  const out = new Map<string, T[]>()
  for (const f of list) {
    const a = (f.game_server_ip ?? '').trim()
    if (!f.in_game || !a) continue
    const at = out.get(a)
    if (at) at.push(f)
    else out.set(a, [f])
  }
  return out
}

/** Steam ids of friends on a server of one of the user's favourite folders. */
export function friendsOnFavorites(list: readonly SteamFriend[], favourites: Iterable<string>): Set<string> {
  const fav = new Set([...favourites].map((a) => a.trim().toLowerCase()))
  const out = new Set<string>()
  for (const f of list) {
    const a = (f.game_server_ip ?? '').trim().toLowerCase()
    if (f.in_game && a && fav.has(a)) out.add(f.steamid)
  }
  return out
}

// --- Steam id forms -----------------------------------------------------------------------

/** The 64-bit id of account 0 of an individual account in the public universe. */
const INDIVIDUAL_BASE = 76561197960265728n

export interface SteamIdForms {
  steam64: string
  steam32: string
  steam3: string
}

/**
 * The classic forms of an individual account's 64-bit id: "STEAM_0:Y:Z" (Y the low bit of the
 * account number, Z the rest) and "[U:1:N]". Null for anything else (not digits, another kind
 * of account, account number 0 or beyond 32 bits).
 */
export function steamIdForms(id64: string): SteamIdForms | null {
  const t = (id64 ?? '').trim()
  if (!/^\d{17}$/.test(t)) return null
  const account = BigInt(t) - INDIVIDUAL_BASE
  if (account <= 0n || account > 0xffffffffn) return null
  return { steam64: t, steam32: `STEAM_0:${account & 1n}:${account >> 1n}`, steam3: `[U:1:${account}]` }
}

/** The custom address name of a profile address ".../id/<name>/"; "" when it has none. */
export function customUrlOf(profileUrl: string | undefined): string {
  const m = /\/id\/([^/?#]+)/.exec(profileUrl ?? '')
  return m ? decodeURIComponent(m[1]!) : ''
}

export interface IdFormRow {
  label: '64 位 ID' | '32 位 ID' | '3 位 ID' | '自定义 URL'
  /** "" when the form is unknown (shown as "—", nothing to copy). */
  value: string
}

/**
 * The four rows of the user card. Forms worked out from a valid 64-bit id win; otherwise the
 * service's own texts are shown. The custom URL comes from the service, else the profile address.
 */
export function idFormRows(
  steamid: string,
  given: Partial<{ steam64: string; steam32: string; steam3: string; custom_url: string }> | null | undefined,
  profileUrl = '',
): IdFormRow[] {
  const g = given ?? {}
  const own = steamIdForms(g.steam64 || steamid) ?? steamIdForms(steamid)
  return [
    { label: '64 位 ID', value: own?.steam64 ?? (g.steam64 || steamid || '') },
    { label: '32 位 ID', value: own?.steam32 ?? (g.steam32 || '') },
    { label: '3 位 ID', value: own?.steam3 ?? (g.steam3 || '') },
    { label: '自定义 URL', value: g.custom_url || customUrlOf(profileUrl) },
  ]
}
