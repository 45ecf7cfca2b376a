// Rules of the map side panel: the guest key of the map community and the servers that play
// the same map.
import { readText, writeText, type KeyValueStore } from '@/lib/storage'
import { groupMapKey, type ServerRow } from './servers'

export const GUEST_KEY = 'l4d2QuivletGuestKey'
export const RELATED_LIMIT = 50

/** "g" and 24 lower-case hexadecimal digits from 12 random bytes. */
export function makeGuestKey(bytes: Uint8Array): string {
  return 'g' + Array.from(bytes.slice(0, 12), (b) => b.toString(16).padStart(2, '0')).join('')
}

/** The stored guest key, made and kept on first need. */
export function guestKey(s?: KeyValueStore, random: (n: number) => Uint8Array = (n) => crypto.getRandomValues(new Uint8Array(n))): string {
  const have = readText(GUEST_KEY, s)
  if (have && /^g[0-9a-f]{24}$/.test(have)) return have
  const key = makeGuestKey(random(12))
  writeText(GUEST_KEY, key, s)
  return key
}

/** Online servers on the same map (the server itself excluded), most players first, at most 50. */
export function serversOnMap(all: readonly ServerRow[], map: string, except = ''): ServerRow[] {
  const key = groupMapKey(map)
  if (!key) return []
  return all
    .filter((s) => s.online && s.server_address !== except && groupMapKey(s.map) === key)
    .sort((a, b) => b.players_online - a.players_online)
    .slice(0, RELATED_LIMIT)
}

/** A comment tree: top-level comments, newest first, each with its replies oldest first. */
export function threadComments<T extends { id: number; parent_id: number; created_at: string }>(list: readonly T[]): { comment: T; replies: T[] }[] {
  const top = list.filter((c) => !c.parent_id || !list.some((p) => p.id === c.parent_id))
  return top
    .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : b.id - a.id))
    .map((comment) => ({ comment, replies: list.filter((r) => r.parent_id === comment.id && r !== comment).sort((a, b) => a.id - b.id) }))
}
