import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'

const calls: string[] = []
let failQuit = false
vi.mock('@/bridge', () => ({
  api: {
    CloseToTray: vi.fn(async () => void calls.push('CloseToTray')),
    QuitApp: vi.fn(async () => {
      calls.push('QuitApp')
      if (failQuit) throw new Error('[HTTP 503] down')
    }),
  },
}))

const { useCloseFlowStore } = await import('./closeFlow')

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  calls.length = 0
  failQuit = false
})

describe('close flow', () => {
  it.each([
    ['asks by default', null, null, true, []],
    ['hides at once when asking is off', '{"closeToTray":true,"askBeforeClose":false}', null, false, ['CloseToTray']],
    ['quits at once when asking is off', '{"closeToTray":false,"askBeforeClose":false}', null, false, ['QuitApp']],
    ['reads the older preferences', null, '{"trayEnabled":false,"askBeforeMinimize":false}', false, ['QuitApp']],
  ])('%s', async (_n, cur, old, asks, want) => {
    if (cur) localStorage.setItem('window_close_preferences', cur)
    if (old) localStorage.setItem('window_minimize_preferences', old)
    const flow = useCloseFlowStore()
    await flow.requestClose()
    expect(flow.dialogOpen).toBe(asks)
    expect(calls).toEqual(want)
  })

  it('"不再询问" with "关闭到托盘" makes later closes hide without asking', async () => {
    const flow = useCloseFlowStore()
    await flow.requestClose()
    await flow.choose(true, true)
    expect(JSON.parse(localStorage.getItem('window_close_preferences')!)).toEqual({ closeToTray: true, askBeforeClose: false })
    await flow.requestClose()
    expect(flow.dialogOpen).toBe(false)
    expect(calls).toEqual(['CloseToTray', 'CloseToTray'])
  })

  it('a choice without "不再询问" keeps asking', async () => {
    const flow = useCloseFlowStore()
    await flow.choose(true, false)
    expect(localStorage.getItem('window_close_preferences')).toBeNull()
    await flow.requestClose()
    expect(flow.dialogOpen).toBe(true)
  })

  it('an error reopens the dialog with the message', async () => {
    failQuit = true
    localStorage.setItem('window_close_preferences', '{"closeToTray":false,"askBeforeClose":false}')
    const flow = useCloseFlowStore()
    await flow.requestClose()
    expect(flow.dialogOpen).toBe(true)
    expect(flow.error).toBe('服务暂时不可用')
  })
})
