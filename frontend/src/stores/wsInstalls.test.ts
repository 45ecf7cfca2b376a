import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { beforeEach, describe, expect, it, vi } from 'vitest'

const calls: string[] = []
let list: unknown[] = []
let matchFails = false
let hash: { hash: string; size: number } | null = { hash: 'abc', size: 5 }
let releaseOrder: (() => void)[] = []
const failOrder = new Set<string>()

vi.mock('@/bridge', () => ({
  api: {
    WsInstallList: vi.fn(async () => {
      calls.push('list')
      await Promise.resolve()
      return list
    }),
    MatchWorkshopInstalls: vi.fn(async (_game: string, recs: { item_id: string }[]) => {
      calls.push('match:' + recs.map((r) => r.item_id).join(','))
      if (matchFails) throw new Error('boom')
      return Object.fromEntries(recs.map((r) => [r.item_id + '.vpk', r.item_id]))
    }),
    WsInstallSaveOrder: vi.fn(async (ids: string[]) => {
      calls.push('save:' + ids.join(','))
      await new Promise<void>((r) => releaseOrder.push(r))
      calls.push('saved:' + ids.join(','))
      if (failOrder.has(ids.join(','))) throw new Error('refused')
    }),
    WsInstallForget: vi.fn(async (id: string) => void calls.push('forget:' + id)),
    HashFile: vi.fn(async () => hash),
    WsInstallRecord: vi.fn(async (id: string, h: string, size: number, url: string) => void calls.push(`record:${id}:${h}:${size}:${url}`)),
  },
}))

const { useWsInstallsStore } = await import('./wsInstalls')
const { useSessionStore } = await import('./session')

function rec(id: string, sort: number) {
  return { item_id: id, content_hash: 'h', size_bytes: 1, sort_order: sort, installed_ts: 10, installed_at: '', updated_at: '' }
}

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  localStorage.setItem('launch_config', JSON.stringify({ gamePath: '/g/left4dead2.exe', anyPath: '', mode: 'local', args: '' }))
  calls.length = 0
  list = [rec('b', 2), rec('a', 1), rec('c', 3)]
  matchFails = false
  hash = { hash: 'abc', size: 5 }
  releaseOrder = []
  failOrder.clear()
  const s = useSessionStore()
  s.loggedIn = true
  s.guest = false
})

async function flush() {
  for (let i = 0; i < 10; i++) await Promise.resolve()
}

describe('install records store', () => {
  it('loads once for concurrent callers, orders the records and matches local files', async () => {
    const st = useWsInstallsStore()
    await Promise.all([st.refresh(), st.reload(), st.refresh()])
    expect(calls.filter((c) => c === 'list')).toHaveLength(1)
    expect(st.ordered.map((r) => r.item_id)).toEqual(['a', 'b', 'c'])
    expect(st.localByName).toEqual({ 'b.vpk': 'b', 'a.vpk': 'a', 'c.vpk': 'c' })
    expect(st.loaded).toBe(true)
    expect(await st.installPosition('a')).toEqual(['b.vpk', 'c.vpk'])
  })

  it('a failed match leaves no local files; no records are not matched at all', async () => {
    matchFails = true
    const st = useWsInstallsStore()
    await st.reload()
    expect(st.localByName).toEqual({})
    list = []
    calls.length = 0
    await st.reload()
    expect(calls).toEqual(['list'])
  })

  it('saves orders one after another and renumbers from 1', async () => {
    const st = useWsInstallsStore()
    await st.reload()
    const first = st.saveOrder(['c', 'a', 'b'])
    const second = st.saveOrder(['b', 'c', 'a'])
    await flush()
    expect(calls.filter((c) => c.startsWith('save'))).toEqual(['save:c,a,b'])
    releaseOrder.shift()!()
    await first
    expect(st.ordered.map((r) => r.item_id)).toEqual(['c', 'a', 'b'])
    await flush()
    releaseOrder.shift()!()
    await second
    expect(calls.filter((c) => c.startsWith('save'))).toEqual(['save:c,a,b', 'saved:c,a,b', 'save:b,c,a', 'saved:b,c,a'])
    expect(st.ordered.map((r) => r.item_id)).toEqual(['b', 'c', 'a'])
  })

  it('a refused order keeps the old one and does not block the next', async () => {
    const st = useWsInstallsStore()
    await st.reload()
    failOrder.add('c,b,a')
    const bad = st.saveOrder(['c', 'b', 'a'])
    const good = st.saveOrder(['b', 'a', 'c'])
    await flush()
    releaseOrder.shift()!()
    await expect(bad).rejects.toThrow('refused')
    expect(st.ordered.map((r) => r.item_id)).toEqual(['a', 'b', 'c'])
    await flush()
    releaseOrder.shift()!()
    await good
    expect(st.ordered.map((r) => r.item_id)).toEqual(['b', 'a', 'c'])
  })

  it('recording an install puts a new item first and matches again', async () => {
    const st = useWsInstallsStore()
    await st.reload()
    await st.recordInstall('n', '/g/left4dead2/addons/n.vpk', 'http://127.0.0.1/n')
    expect(calls).toContain('record:n:abc:5:http://127.0.0.1/n')
    expect(st.ordered.map((r) => [r.item_id, r.sort_order])).toEqual([['n', 1], ['a', 2], ['b', 3], ['c', 4]])
    expect(st.records.n!.installed_ts).toBeGreaterThan(1_700_000_000)
    expect(calls.at(-1)).toBe('match:n,b,a,c')
    expect(st.stateOf('n', 0)).toBe('installed')
  })

  it('an unhashable file is not recorded', async () => {
    hash = null
    const st = useWsInstallsStore()
    await expect(st.recordInstall('n', '/x', 'u')).rejects.toThrow('无法计算文件哈希')
    expect(calls.some((c) => c.startsWith('record'))).toBe(false)
  })

  it('forgetting drops the record; signing out clears everything', async () => {
    const st = useWsInstallsStore()
    await st.reload()
    await st.forget('b')
    expect(Object.keys(st.records).sort()).toEqual(['a', 'c'])
    useSessionStore().loggedIn = false
    await nextTick()
    expect([st.records, st.localByName, st.loaded]).toEqual([{}, {}, false])
    await st.refresh()
    expect(calls.filter((c) => c === 'list')).toHaveLength(1)
  })
})
