import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closeEvents } from '@/bridge/events'
import { methodId } from '@/bridge/fnv'
import NotificationApp from './NotificationApp.vue'
import { displayTime, normalise, windowHeight } from './display'

type Listener = (e: MessageEvent) => void

class FakeEventSource {
  static CLOSED = 2
  static last: FakeEventSource
  readyState = 1
  listeners = new Map<string, Listener[]>()
  constructor(readonly url: string) {
    FakeEventSource.last = this
  }
  addEventListener(name: string, fn: Listener) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn])
  }
  removeEventListener(name: string, fn: Listener) {
    this.listeners.set(name, (this.listeners.get(name) ?? []).filter((f) => f !== fn))
  }
  close() {}
  emit(name: string, value: unknown) {
    for (const fn of this.listeners.get(name) ?? []) fn(new MessageEvent(name, { data: JSON.stringify(value) }))
  }
}

/** The back end as the page sees it: records calls by method name and answers them. */
function fakeBridge(queued: unknown[] = []) {
  const names = new Map<number, string>()
  for (const n of [
    'DesktopNotificationReady',
    'ResizeDesktopNotification',
    'HideDesktopNotification',
    'OpenNotificationTarget',
    'NotifyDesktopNotificationDismissed',
  ])
    names.set(methodId(n), n)
  const calls: [string, ...unknown[]][] = []
  vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
    const body = JSON.parse(String(init.body)) as { id: number; args: unknown[] }
    const name = names.get(body.id) ?? `#${body.id}`
    calls.push([name, ...body.args])
    const result = name === 'DesktopNotificationReady' ? queued : null
    return new Response(JSON.stringify({ result }), { status: 200 })
  })
  return calls
}

const incoming = (over: Record<string, unknown>) => ({
  id: 'n1',
  kind: 'info',
  title: '下载完成',
  message: 'c1m1.zip',
  source: 'downloads',
  createdAt: 1,
  ...over,
})

const titles = (w: ReturnType<typeof mount>) => w.findAll('.toast__title').map((t) => t.text())

beforeEach(() => {
  vi.useFakeTimers()
  vi.stubGlobal('EventSource', FakeEventSource)
})

afterEach(() => {
  closeEvents()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('display rules', () => {
  it.each([
    ['info', undefined, 6000],
    ['success', 0, 6000],
    ['error', undefined, 10000],
    ['error', -5, 10000],
    ['warning', 2500, 3000],
    ['info', 1000, 3000],
    ['info', 60000, 30000],
  ] as const)('%s with %s ms → %i ms', (kind, durationMs, ms) => {
    expect(displayTime({ kind, durationMs })).toBe(ms)
  })

  it('needs a text id and a title; unknown kinds and sources fall back', () => {
    expect(normalise({ id: 'a', title: '' })).toBeNull()
    expect(normalise({ id: 7, title: 't' })).toBeNull()
    expect(normalise(null)).toBeNull()
    expect(normalise({ id: 'a', title: 't', kind: 'panic', source: 'aliens' })).toMatchObject({
      kind: 'info',
      source: 'system',
      message: '',
    })
  })

  it('asks for the stack height rounded up plus 2', () => {
    expect(windowHeight(120.2)).toBe(123)
    expect(windowHeight(0)).toBe(2)
  })
})

describe('notification page', () => {
  it('announces itself after subscribing and shows what was queued', async () => {
    const calls = fakeBridge([incoming({ id: 'q1', title: '排队的通知' })])
    const wrapper = mount(NotificationApp, { attachTo: document.body })
    await flushPromises()
    expect(FakeEventSource.last.listeners.has('notification:incoming')).toBe(true)
    expect(calls[0]).toEqual(['DesktopNotificationReady'])
    expect(titles(wrapper)).toEqual(['排队的通知'])
    expect(calls.some(([n]) => n === 'ResizeDesktopNotification')).toBe(true)
    wrapper.unmount()
  })

  it('shows three cards at once, the fourth waits, duplicates are dropped', async () => {
    const calls = fakeBridge()
    const wrapper = mount(NotificationApp)
    await flushPromises()
    const es = FakeEventSource.last
    for (const id of ['a', 'b', 'c', 'd', 'a']) es.emit('notification:incoming', incoming({ id, title: id }))
    es.emit('notification:incoming', incoming({ id: 'e', title: '' }))
    await flushPromises()
    expect(titles(wrapper)).toEqual(['c', 'b', 'a'])

    await wrapper.get('button[aria-label="关闭"]').trigger('click') // closes "c", the newest
    await flushPromises()
    expect(titles(wrapper)).toEqual(['d', 'b', 'a'])
    expect(calls).toContainEqual(['NotifyDesktopNotificationDismissed', 'c'])
    expect(calls.some(([n]) => n === 'OpenNotificationTarget')).toBe(false)
    wrapper.unmount()
  })

  it('a card leaves after its time, hovering pauses it, and a click opens its target', async () => {
    const calls = fakeBridge()
    const wrapper = mount(NotificationApp)
    await flushPromises()
    const es = FakeEventSource.last
    es.emit('notification:incoming', incoming({ id: 'a', title: 'short', durationMs: 1000 }))
    es.emit('notification:incoming', incoming({ id: 'b', title: 'target', actionTarget: '/downloads', durationMs: 20000 }))
    await flushPromises()
    const short = wrapper.findAll('article').find((a) => a.text().includes('short'))!
    await short.trigger('mouseenter')
    vi.advanceTimersByTime(5000)
    await flushPromises()
    expect(titles(wrapper)).toContain('short')
    await short.trigger('mouseleave')
    vi.advanceTimersByTime(3000)
    await flushPromises()
    expect(titles(wrapper)).toEqual(['target'])

    await wrapper.get('article').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(calls).toContainEqual(['OpenNotificationTarget', '/downloads'])
    expect(calls).toContainEqual(['NotifyDesktopNotificationDismissed', 'b'])
    expect(titles(wrapper)).toEqual([])

    vi.advanceTimersByTime(259)
    await flushPromises()
    expect(calls.some(([n]) => n === 'HideDesktopNotification')).toBe(false)
    vi.advanceTimersByTime(2)
    await flushPromises()
    expect(calls.filter(([n]) => n === 'HideDesktopNotification')).toHaveLength(1)
    wrapper.unmount()
  })
})
