import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'

let info: Record<string, unknown> = { hasUpdate: true, currentVersion: '2.0.3', remoteVersion: '2.1.0', notes: 'n' }
let updateError: Error | null = null
vi.mock('@/bridge', () => ({
  api: {
    CheckUpdate: vi.fn(async () => info),
    DoUpdate: vi.fn(async () => {
      if (updateError) throw updateError
    }),
  },
}))

const { useUpdateStore } = await import('./update')

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  info = { hasUpdate: true, currentVersion: '2.0.3', remoteVersion: '2.1.0', notes: 'n' }
  updateError = null
})

describe('update offer', () => {
  it.each([
    ['a newer version', true, null, true],
    ['no newer version', false, null, false],
    ['the skipped version', true, '2.1.0', false],
    ['a version newer than the skipped one', true, '2.0.9', true],
  ])('%s', async (_n, hasUpdate, skipped, shown) => {
    info.hasUpdate = hasUpdate
    if (skipped) localStorage.setItem('skipped_update_version', skipped)
    const up = useUpdateStore()
    await up.check()
    expect(up.open).toBe(shown)
  })

  it('"忽略此版本" stores the remote version', async () => {
    const up = useUpdateStore()
    await up.check()
    up.skip()
    expect(up.open).toBe(false)
    expect(localStorage.getItem('skipped_update_version')).toBe('2.1.0')
  })

  it('updating ends in "done", an error goes back to the offer with its text', async () => {
    const up = useUpdateStore()
    await up.check()
    await up.updateNow()
    expect(up.phase).toBe('done')
    updateError = new Error('更新文件校验失败')
    up.show()
    await up.updateNow()
    expect(up.phase).toBe('offer')
    expect(up.error).toBe('更新文件校验失败')
  })

  it.each([
    ['a user-writable install', undefined, true],
    ['a package-managed install', true, false],
  ])('%s: self-update offered %s', async (_n, packageManaged, selfUpdate) => {
    info.packageManaged = packageManaged
    const up = useUpdateStore()
    await up.check()
    expect(up.open).toBe(true)
    expect(up.selfUpdate).toBe(selfUpdate)
  })
})
