import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closeEvents } from '@/bridge/events'
import NotificationApp from './NotificationApp.vue'
import { displayTime } from './display'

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

const incoming = (over: Record<string, unknown>) => ({
  id: 'n1',
  kind: 'info',
  title: '下载完成',
  message: 'c1m1.zip',
  source: 'downloads',
  createdAt: 1,
  ...over,
})

beforeEach(() => {
  vi.useFakeTimers()
  vi.stubGlobal('EventSource', FakeEventSource)
})

afterEach(() => {
  closeEvents()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('display time', () => {
  it.each([
    ['info', undefined, 6000],
    ['success', 0, 6000],
    ['error', undefined, 10000],
    ['error', -5, 10000],
    ['warning', 2500, 2500],
  ] as const)('%s with %s ms → %i ms', (kind, durationMs, ms) => {
    expect(displayTime({ kind, durationMs })).toBe(ms)
  })
})

describe('notification page', () => {
  it('shows incoming notifications newest first and lets each go after its time', async () => {
    const wrapper = mount(NotificationApp)
    const es = FakeEventSource.last
    es.emit('notification:incoming', incoming({ id: 'a', title: '好友已上线', durationMs: 1000 }))
    es.emit('notification:incoming', incoming({ id: 'b', title: '下载失败', kind: 'error' }))
    es.emit('notification:incoming', incoming({ id: 'c', title: '' })) // no title: dropped
    await flushPromises()
    expect(wrapper.findAll('.toast__title').map((t) => t.text())).toEqual(['下载失败', '好友已上线'])

    vi.advanceTimersByTime(1000)
    await flushPromises()
    expect(wrapper.findAll('.toast__title').map((t) => t.text())).toEqual(['下载失败'])

    await wrapper.get('button[aria-label="关闭"]').trigger('click')
    await flushPromises()
    expect(wrapper.findAll('article')).toHaveLength(0)
    wrapper.unmount()
  })

  it('replaces a card that arrives again with the same id', async () => {
    const wrapper = mount(NotificationApp)
    FakeEventSource.last.emit('notification:incoming', incoming({ title: '旧' }))
    FakeEventSource.last.emit('notification:incoming', incoming({ title: '新' }))
    await flushPromises()
    expect(wrapper.findAll('.toast__title').map((t) => t.text())).toEqual(['新'])
    wrapper.unmount()
  })
})
