import { describe, expect, it, vi } from 'vitest'
import type { PublicServersAnswer } from '@/bridge/types/servers'
import type { MyMapsResult } from '@/bridge/types/mymaps'
import { createPublicListCache, createSharedScan, localMapNames, WHOLE_LIST } from './shared'

const answer = (n: number, success = true) =>
  ({ success, data: { servers: Array.from({ length: n }, (_, i) => ({ server_address: `h:${i}` })), pagination: {} } }) as unknown as PublicServersAnswer

describe('public list cache', () => {
  it('asks for the whole list, answers from the cache for 30 s, shares concurrent fetches', async () => {
    let t = 0
    const fetch = vi.fn(async () => answer(3))
    const cache = createPublicListCache(fetch, () => t)
    const [a, b] = await Promise.all([cache.get(), cache.get()])
    expect(fetch).toHaveBeenCalledTimes(1)
    expect(fetch.mock.calls[0]).toEqual([WHOLE_LIST])
    expect(a).toBe(b)
    t = 29_999
    await cache.get()
    expect(fetch).toHaveBeenCalledTimes(1)
    await cache.get(true)
    expect(fetch).toHaveBeenCalledTimes(2)
    t = 29_999 + 30_000
    await cache.get()
    expect(fetch).toHaveBeenCalledTimes(3)
  })

  it('fails with the envelope message and tries again next time', async () => {
    const fetch = vi.fn(async () => answer(0, false))
    const cache = createPublicListCache(fetch, () => 0)
    await expect(cache.get()).rejects.toThrow('服务端返回失败')
    fetch.mockResolvedValueOnce(answer(2))
    expect(await cache.get()).toHaveLength(2)
  })

  it('reads a null server list as empty', async () => {
    const cache = createPublicListCache(async () => ({ success: true, data: { servers: null } }) as unknown as PublicServersAnswer)
    expect(await cache.get()).toEqual([])
  })
})

describe('installed campaign scan', () => {
  it('shares one scan between concurrent callers and scans again afterwards', async () => {
    const result = { campaigns: [{ chapters: ['DBD1_Mall', 'dbd2_parking'] }, { chapters: ['c1m1_hotel'] }] } as unknown as MyMapsResult
    const scan = vi.fn(async () => result)
    const shared = createSharedScan(scan)
    const [a, b] = await Promise.all([shared('/g'), shared('/g')])
    expect(scan).toHaveBeenCalledTimes(1)
    expect(a).toBe(b)
    await shared('/g')
    expect(scan).toHaveBeenCalledTimes(2)
    expect([...localMapNames(a)]).toEqual(['dbd1_mall', 'dbd2_parking', 'c1m1_hotel'])
    expect(localMapNames(null).size).toBe(0)
  })
})
