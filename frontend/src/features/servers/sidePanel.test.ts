import { describe, expect, it } from 'vitest'
import type { KeyValueStore } from '@/lib/storage'
import { guestKey, makeGuestKey, serversOnMap, threadComments } from './sidePanel'
import type { ServerRow } from './servers'

const mem = (v: Record<string, string> = {}): KeyValueStore => ({
  getItem: (k) => v[k] ?? null,
  setItem: (k, x) => void (v[k] = x),
  removeItem: (k) => void delete v[k],
})

describe('guest key', () => {
  it('is g and 24 hex digits, made once and kept', () => {
    expect(makeGuestKey(Uint8Array.from([0, 1, 0xab, 255, 16, 2, 3, 4, 5, 6, 7, 8]))).toBe('g0001abff1002030405060708')
    const s = mem()
    const a = guestKey(s)
    expect(a).toMatch(/^g[0-9a-f]{24}$/)
    expect(guestKey(s)).toBe(a)
  })
  it('replaces a damaged stored key', () => {
    const s = mem({ l4d2QuivletGuestKey: 'nope' })
    expect(guestKey(s, () => new Uint8Array(12))).toBe('g' + '0'.repeat(24))
  })
})

describe('servers on a map', () => {
  const row = (a: string, map: string, players: number, online = true) => ({ server_address: a, map, players_online: players, online }) as ServerRow
  it('keeps online servers on the same map, most players first, without the server itself', () => {
    const all = [row('a', 'dbd1_mall', 1), row('b', 'DBD1_Mall [v2]', 5), row('c', 'dbd1_mall', 9, false), row('d', 'c1m1_hotel', 3), row('self', 'dbd1_mall', 4)]
    expect(serversOnMap(all, 'dbd1_mall', 'self').map((s) => s.server_address)).toEqual(['b', 'a'])
    expect(serversOnMap(all, '', 'self')).toEqual([])
  })
  it('keeps at most 50', () => {
    const all = Array.from({ length: 80 }, (_, i) => row('h' + i, 'm', i))
    const got = serversOnMap(all, 'm')
    expect(got).toHaveLength(50)
    expect(got[0]!.server_address).toBe('h79')
  })
})

describe('comment threads', () => {
  it('puts replies under their comment and orphans at the top level', () => {
    const c = (id: number, parent_id: number, created_at: string) => ({ id, parent_id, created_at })
    const t = threadComments([c(1, 0, '2026-01-01'), c(2, 1, '2026-01-02'), c(3, 0, '2026-01-03'), c(4, 99, '2026-01-00')])
    expect(t.map((x) => [x.comment.id, x.replies.map((r) => r.id)])).toEqual([[3, []], [1, [2]], [4, []]])
  })
})
