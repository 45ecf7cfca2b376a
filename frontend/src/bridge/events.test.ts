import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closeEvents, decodeEventData, off, on } from './events'
import { resetTokenForTests, TOKEN_STORAGE_KEY } from './token'

class FakeEventSource {
  static CLOSED = 2
  static made: FakeEventSource[] = []
  readyState = 1
  listeners = new Map<string, Set<(e: MessageEvent) => void>>()
  constructor(readonly url: string) {
    FakeEventSource.made.push(this)
  }
  addEventListener(name: string, fn: (e: MessageEvent) => void) {
    if (!this.listeners.has(name)) this.listeners.set(name, new Set())
    this.listeners.get(name)!.add(fn)
  }
  removeEventListener(name: string, fn: (e: MessageEvent) => void) {
    this.listeners.get(name)?.delete(fn)
  }
  close() {
    this.readyState = 2
  }
  emit(name: string, data: string) {
    for (const fn of this.listeners.get(name) ?? []) fn(new MessageEvent(name, { data }))
  }
  count(name: string) {
    return this.listeners.get(name)?.size ?? 0
  }
}

beforeEach(() => {
  FakeEventSource.made = []
  vi.stubGlobal('EventSource', FakeEventSource)
  resetTokenForTests()
  sessionStorage.setItem(TOKEN_STORAGE_KEY, 'a b&c')
})

afterEach(() => {
  closeEvents()
  vi.unstubAllGlobals()
  sessionStorage.clear()
})

describe('event data', () => {
  it.each([
    ['', undefined],
    ['null', null],
    ['42', 42],
    ['"文本"', '文本'],
    ['{"files":["/tmp/a.vpk"]}', { files: ['/tmp/a.vpk'] }],
    ['[1,"x"]', [1, 'x']],
  ])('%j → %j', (data, value) => {
    expect(decodeEventData(data)).toEqual(value)
  })
})

describe('event subscription', () => {
  it('opens one stream per page, with the token, on first use', () => {
    expect(FakeEventSource.made).toHaveLength(0)
    on('a2s:result:1', () => {})
    on('a2s:done:1', () => {})
    expect(FakeEventSource.made).toHaveLength(1)
    expect(FakeEventSource.made[0]!.url).toBe('/bridge/events?token=a%20b%26c')
  })

  it('delivers decoded values to every callback of the name and to no other name', () => {
    const a: unknown[] = []
    const b: unknown[] = []
    const other: unknown[] = []
    on('a2s:result:7', (v) => a.push(v))
    on('a2s:result:7', (v) => b.push(v))
    on('a2s:result:8', (v) => other.push(v))
    const es = FakeEventSource.made[0]!
    expect(es.count('a2s:result:7')).toBe(1) // one stream listener shared by both callbacks

    es.emit('a2s:result:7', '{"addr":"127.0.0.1:27015","ping":12}')
    es.emit('a2s:result:7', '')
    expect(a).toEqual([{ addr: '127.0.0.1:27015', ping: 12 }, undefined])
    expect(b).toEqual(a)
    expect(other).toEqual([])
  })

  it('stops delivering after off or the returned unsubscribe, and drops the stream listener', () => {
    const seen: unknown[] = []
    const keep: unknown[] = []
    const first = (v: unknown) => seen.push(v)
    const stop = on('window:tray-action', first)
    on('window:tray-action', (v: unknown) => keep.push(v))
    const es = FakeEventSource.made[0]!

    stop()
    es.emit('window:tray-action', '"launch"')
    expect(seen).toEqual([])
    expect(keep).toEqual(['launch'])

    off('window:tray-action')
    es.emit('window:tray-action', '"launch"')
    expect(keep).toEqual(['launch'])
    expect(es.count('window:tray-action')).toBe(0)
  })

  it('skips data that is not JSON and keeps going when a callback throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const seen: unknown[] = []
    on('x', () => {
      throw new Error('boom')
    })
    on('x', (v) => seen.push(v))
    const es = FakeEventSource.made[0]!
    es.emit('x', '{broken')
    es.emit('x', '1')
    expect(seen).toEqual([1])
  })
})
