// The shell's services wired to a fake back end: events in, bridge calls out.
import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'

const handlers = new Map<string, (v: unknown) => void>()
const calls: Array<[string, unknown[]]> = []
const answers: Record<string, (...args: unknown[]) => unknown> = {}
vi.mock('@/bridge', () => ({
  on: (name: string, cb: (v: unknown) => void) => {
    handlers.set(name, cb)
    return () => handlers.delete(name)
  },
  api: new Proxy(
    {},
    {
      get: (_t, name: string) =>
        async (...args: unknown[]) => {
          calls.push([name, args])
          return answers[name]?.(...args) ?? null
        },
    },
  ),
}))

const { createAppRouter } = await import('@/router')
const { startShellServices } = await import('./services')
const { useSessionStore } = await import('@/stores/session')
const { useDownloadsStore } = await import('@/stores/downloads')
const { useNotificationsStore } = await import('@/stores/notifications')

const emit = (name: string, value?: unknown) => handlers.get(name)!(value)
const called = (name: string) => calls.filter(([n]) => n === name).map(([, a]) => a)

let stopServices: (() => void) | null = null
afterEach(() => {
  stopServices?.()
  stopServices = null
})

async function start(signedIn: boolean, path = '/') {
  setActivePinia(createPinia())
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  const session = useSessionStore()
  session.loggedIn = signedIn
  session.guest = !signedIn
  stopServices = startShellServices(router)
  await flushPromises()
  return { router, session }
}

beforeEach(() => {
  handlers.clear()
  calls.length = 0
  for (const k of Object.keys(answers)) delete answers[k]
  localStorage.clear()
})

describe('shell services', () => {
  it('syncs the tray menu once the tray is ready, and again on route changes', async () => {
    const { router } = await start(false, '/maps')
    expect(called('SyncTrayMenu')).toHaveLength(0)
    emit('window:tray-ready')
    await flushPromises()
    const [state] = called('SyncTrayMenu')[0] as [{ ready: boolean; items: Array<{ id: string }>; theme: Record<string, string> }]
    expect(state.ready).toBe(true)
    expect(state.items.map((i) => i.id)).not.toContain('/favorites')
    expect(state.items.at(-1)!.id).toBe('launch')
    for (const v of Object.values(state.theme).slice(0, 8)) expect(v).toMatch(/^#[0-9a-f]{6}$/)
    await router.push('/history')
    await flushPromises()
    expect(called('SyncTrayMenu').length).toBeGreaterThanOrEqual(2)
  })

  it.each([
    [true, 'launch', { call: 'LaunchGame' }],
    [true, '/friends?view=servers', { route: '/friends?view=servers' }],
    [false, '/friends?view=servers', { route: '/' }],
    [false, '/addons/my', { route: '/addons/my' }],
    [true, 'quit', { route: '/' }],
  ])('signed in %s: tray action %s', async (signedIn, id, want) => {
    const { router } = await start(signedIn)
    emit('window:tray-action', id)
    await flushPromises()
    if ('call' in want) expect(called(want.call!)).toHaveLength(1)
    else await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe(want.route), { timeout: 15000 })
  })

  it('launches through the launch settings', async () => {
    localStorage.setItem('launch_config', JSON.stringify({ gamePath: '/g/left4dead2.exe', mode: 'local', args: '-novid' }))
    await start(true)
    emit('window:tray-action', 'launch')
    await flushPromises()
    expect(called('LaunchGameLocal')).toEqual([['/g/left4dead2.exe', '-novid']])
  })

  it.each([
    [{ target: 'downloads' }, '/downloads', []],
    [{ target: 'friends' }, '/friends', []],
    [{ target: 'downloads-dir' }, '/', [[]]],
    [{ target: '/maps/my-maps' }, '/maps/my-maps', []],
    ['downloads', '/', []],
  ])('notification:navigate %j', async (payload, route, openDir) => {
    const { router } = await start(true)
    emit('notification:navigate', payload)
    await flushPromises()
    // A page's code is loaded on first use: the navigation ends once it has arrived.
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe(route), { timeout: 15000 })
    expect(called('OpenDownloadDir')).toEqual(openDir)
  })

  it('the close request asks first', async () => {
    await start(true)
    emit('window:request-close')
    await flushPromises()
    const { useCloseFlowStore } = await import('@/stores/closeFlow')
    expect(useCloseFlowStore().dialogOpen).toBe(true)
    expect(called('QuitApp')).toEqual([])
  })

  it('turns download changes into notifications and desktop toasts', async () => {
    await start(true)
    const downloads = useDownloadsStore()
    const notices = useNotificationsStore()
    const t = (status: string) => ({ id: '1', url: '', filename: 'a.zip', status, progress: 0, total_size: 0, downloaded_size: 0, speed: '', created_at: 1 })
    downloads.tasks = [t('running')] as never
    await flushPromises()
    downloads.tasks = [t('complete')] as never
    await flushPromises()
    expect(notices.entries.map((e) => [e.title, e.message, e.actionTarget])).toEqual([['下载完成', 'a.zip', 'downloads-dir']])
    expect(called('PushDesktopNotification')).toHaveLength(1)
  })

  it('watches friends while signed in: the first list primes, changes notify', async () => {
    vi.useFakeTimers()
    try {
      let list = [{ steamid: '1', persona: 'Zoey', personastate: 0 }]
      answers.GetFriends = () => ({ success: true, data: { code: 'ok', friends: list } })
      await start(true)
      expect(called('GetFriends')).toEqual([['all', true]])
      list = [{ steamid: '1', persona: 'Zoey', personastate: 1 }]
      await vi.advanceTimersByTimeAsync(60_000)
      expect(called('GetFriends')).toHaveLength(2)
      expect(useNotificationsStore().entries.map((e) => [e.title, e.message, e.source, e.actionTarget])).toEqual([
        ['Zoey', '已上线', 'friends', 'friends'],
      ])
    } finally {
      vi.useRealTimers()
    }
  })

  it('refreshes the window shape 100 ms after the last resize', async () => {
    vi.useFakeTimers()
    try {
      await start(false)
      for (let i = 0; i < 5; i++) {
        window.dispatchEvent(new Event('resize'))
        await vi.advanceTimersByTimeAsync(60)
      }
      expect(called('RefreshWindowShape')).toHaveLength(0)
      await vi.advanceTimersByTimeAsync(40)
      expect(called('RefreshWindowShape')).toHaveLength(1)
    } finally {
      vi.useRealTimers()
    }
  })

  it('a guest gets no friend watcher but the map catalogue', async () => {
    await start(false)
    expect(called('GetFriends')).toEqual([])
    expect(called('GetMapList')).toHaveLength(1)
    expect(called('GetTopStats')).toEqual([['']])
  })
})
