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
