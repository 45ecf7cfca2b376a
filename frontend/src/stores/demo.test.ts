import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'

let answer: () => Promise<unknown> = async () => ({ success: true, data: { last_cron_run: '' } })
vi.mock('@/bridge', () => ({ api: { GetStatus: vi.fn(() => answer()) } }))

const { useDemoStore } = await import('./demo')
const { default: DemoBadge } = await import('@/components/DemoBadge.vue')

beforeEach(() => setActivePinia(createPinia()))

describe('demo badge', () => {
  it.each([
    ['the stand-in says demo', async () => ({ success: true, data: { last_cron_run: 'x', demo: true } }), true],
    ['a real service', async () => ({ success: true, data: { last_cron_run: 'x' } }), false],
    ['demo not exactly true', async () => ({ success: true, data: { demo: 'yes' } }), false],
    ['no data', async () => ({ success: false }), false],
    ['an unreachable service', async () => Promise.reject(new Error('连接错误')), false],
  ])('%s', async (_name, reply, shown) => {
    answer = reply
    const w = mount(DemoBadge)
    expect(w.find('.demo-badge').exists()).toBe(false) // nothing until the status is known
    await useDemoStore().check()
    await flushPromises()
    expect(w.find('.demo-badge').exists()).toBe(shown)
    if (shown) expect(w.text()).toBe('演示数据')
  })
})
