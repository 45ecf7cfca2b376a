import { describe, expect, it, vi } from 'vitest'
import type { Router } from 'vue-router'

const listeners = new Map<string, (v: unknown) => void>()
vi.mock('@/bridge', () => ({
  on: (name: string, cb: (v: unknown) => void) => {
    listeners.set(name, cb)
    return () => listeners.delete(name)
  },
}))

const { routePackageDrops, takePendingPackages, VPK_TOOL_PATH } = await import('./drop')

function fakeRouter(path: string) {
  const pushed: string[] = []
  const router = { currentRoute: { value: { path } }, push: (p: string) => (pushed.push(p), Promise.resolve()) }
  return { router: router as unknown as Router, pushed }
}

describe('routePackageDrops', () => {
  it.each([
    ['/servers', ['/a/x.vpk', '/a/readme.txt', '/a/Y.VPK'], [VPK_TOOL_PATH], ['/a/x.vpk', '/a/Y.VPK']],
    ['/servers', ['/a/folder'], [], []],
    // On the tool its own listener handles the drop.
    [VPK_TOOL_PATH, ['/a/x.vpk'], [], []],
  ])('on %s, dropping %j', (path, files, routes, packages) => {
    const { router, pushed } = fakeRouter(path)
    const stop = routePackageDrops(router)
    listeners.get('window:file-drop')!({ files })
    expect(pushed).toEqual(routes)
    expect(takePendingPackages()).toEqual(packages)
    expect(takePendingPackages()).toEqual([])
    stop()
  })
})
