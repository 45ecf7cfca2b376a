import { describe, expect, it } from 'vitest'
import type { ServerQueryResult } from '@/bridge/types/servers'
import { counterText, createLocalSource, queryAddresses, runId, type LocalState } from './localSource'

function result(address: string, online = true, over: Partial<ServerQueryResult> = {}): ServerQueryResult {
  return {
    server_address: address,
    online,
    name: online ? 'srv ' + address : '',
    map: 'c1m1_hotel',
    players_online: online ? 2 : 0,
    players_max: 8,
    bots: 0,
    server_type: 'd',
    environment: 'l',
    vac: true,
    version: '1',
    game_desc: 'L4D2',
    keywords: 'coop',
    ping: 30,
    player_list: online ? [{ name: 'Ellis', score: 3, duration: 125.5 }] : null,
    ...over,
  }
}

/** A fake bridge: events delivered by hand, timers run by hand, the call settled by hand. */
function harness() {
  const subs = new Map<string, (v: unknown) => void>()
  const timers: (() => void)[] = []
  const calls: { id: string; addresses: string[]; resolve: (r: ServerQueryResult[]) => void; reject: (e: unknown) => void }[] = []
  const states: LocalState[] = []
  let tick = 0
  const src = createLocalSource(
    {
      query: (id, addresses) => new Promise((resolve, reject) => calls.push({ id, addresses, resolve, reject })),
      subscribe: (name, cb) => {
        subs.set(name, cb)
        return () => subs.delete(name)
      },
      setTimer: (fn) => (timers.push(fn), timers.length),
      clearTimer: () => {},
      now: () => 1_700_000_000_000,
      random: () => (tick = (tick + 0.137) % 1),
    },
    (s) => states.push(s),
  )
  const last = () => states[states.length - 1]!
  const runTimers = () => timers.splice(0).forEach((t) => t())
  const emit = (kind: 'result' | 'done', value: unknown, id = calls[calls.length - 1]!.id) => subs.get(`a2s:${kind}:${id}`)?.(value)
  const settle = () => new Promise((r) => setTimeout(r, 0))
  return { src, subs, calls, states, last, runTimers, emit, settle }
}

describe('local query run', () => {
  it('cleans the addresses: blank and repeated ones go, order stays', () => {
    expect(queryAddresses(['b:1', '', ' a:1 ', 'b:1', '  '])).toEqual(['b:1', 'a:1'])
    expect(queryAddresses(Array.from({ length: 20005 }, (_, i) => `h:${i}`))).toHaveLength(20000)
  })

  it('makes ids from the time in base 36 and six random characters', () => {
    expect(runId(1_700_000_000_000, () => 0.5)).toBe((1_700_000_000_000).toString(36) + 'iiiiii')
  })

  it('streams results in batches, counts each address once and ends when all answered', async () => {
    const h = harness()
    h.src.start(['a:1', 'b:1', 'c:1'])
    expect(h.last().rows.map((r) => r.name)).toEqual(['查询中…', '查询中…', '查询中…'])
    expect(h.calls[0]!.addresses).toEqual(['a:1', 'b:1', 'c:1'])
    h.emit('result', result('b:1'))
    h.emit('result', result('b:1'))
    h.emit('result', result('zz:9'))
    expect(h.last().answered).toBe(0)
    h.runTimers()
    expect(counterText(h.last())).toBe(' 已查询 1 / 3 · 在线 1')
    expect(h.last().rows[1]).toMatchObject({ name: 'srv b:1', online: true, player_list: [{ name: 'Ellis', duration: '2:05' }] })
    h.emit('result', result('a:1', false))
    h.emit('result', result('c:1'))
    h.emit('done', { total: 3, online: 2 })
    expect(counterText(h.last())).toBe(' 已查询 3 / 3 · 在线 2')
    expect(h.last().rows[0]).toMatchObject({ name: 'a:1', online: false })
    expect(h.last().running).toBe(false)
    expect(h.subs.size).toBe(0)
    // the call's own list after the run ended changes nothing
    h.calls[0]!.resolve([result('a:1', true)])
    await h.settle()
    expect(h.last().error).toBe('')
    expect(h.last().online).toBe(2)
  })

  it('a call that returns early shows the error and names the unanswered rows by address', async () => {
    const h = harness()
    h.src.start(['a:1', 'b:1'])
    h.calls[0]!.resolve([result('a:1')])
    await h.settle()
    expect(h.last().error).toBe('本地查询未完成，请重试')
    expect(h.last().rows.map((r) => [r.name, r.online])).toEqual([['srv a:1', true], ['b:1', false]])
    expect(h.subs.size).toBe(0)
  })

  it.each([
    [new Error('engine stopped'), 'engine stopped'],
    [new Error(''), '本地查询失败，请重试'],
  ])('a failed call shows %s', async (err, text) => {
    const h = harness()
    h.src.start(['a:1'])
    h.calls[0]!.reject(err)
    await h.settle()
    expect(h.last().error).toBe(text)
    expect(h.last().rows[0]).toMatchObject({ name: 'a:1', online: false })
  })

  it('the same set while running starts nothing; a new set ends the old run and keeps shown rows', async () => {
    const h = harness()
    h.src.start(['a:1', 'b:1'])
    h.emit('result', result('a:1'))
    h.runTimers()
    h.src.start(['a:1', 'b:1', ''])
    expect(h.calls).toHaveLength(1)
    const firstId = h.calls[0]!.id
    h.src.start(['b:1', 'a:1', 'c:1'])
    expect(h.calls).toHaveLength(2)
    expect(h.last().rows.map((r) => r.name)).toEqual(['b:1', 'srv a:1', '查询中…'])
    expect(h.last().total).toBe(3)
    expect(h.last().answered).toBe(0)
    // results of the old run are ignored, its events are gone
    expect(h.subs.has('a2s:result:' + firstId)).toBe(false)
    h.calls[0]!.resolve([result('c:1')])
    await h.settle()
    expect(h.last().rows[2]!.name).toBe('查询中…')
    expect(h.last().error).toBe('')
  })

  it('leaving the page ends the run; no addresses give an empty list', () => {
    const h = harness()
    h.src.start(['a:1'])
    h.emit('result', result('a:1'))
    h.src.stop()
    expect(h.last().rows[0]!.name).toBe('srv a:1')
    expect(h.subs.size).toBe(0)
    h.src.start([])
    expect(h.last().rows).toEqual([])
    expect(h.calls).toHaveLength(1)
  })
})
