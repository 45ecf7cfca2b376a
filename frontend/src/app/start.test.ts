import { afterEach, describe, expect, it, vi } from 'vitest'
import { beginSignInBackground, signInBackground } from './start'

afterEach(() => {
  delete window.__OVNQ_UPDATE_BASE__
  vi.unstubAllGlobals()
})

describe('sign-in background at start', () => {
  it('is fetched once however often the start asks for it, and loads before the window is shown', async () => {
    window.__OVNQ_UPDATE_BASE__ = 'http://127.0.0.1:9/base/'
    const fetchMock = vi.fn(async () => new Response('{"url": ""}', { status: 200 }))
    vi.stubGlobal('fetch', fetchMock)
    const first = beginSignInBackground()
    const second = beginSignInBackground()
    expect(second).toBe(first)
    await first
    expect(fetchMock).toHaveBeenCalledTimes(1)
    expect(fetchMock.mock.calls[0]).toEqual([
      'http://127.0.0.1:9/base/Tovanel_Quivlet/bg-image.json',
      expect.objectContaining({ cache: 'no-store' }),
    ])
    expect(signInBackground.value).toBe('') // an empty record leaves the plain page
  })
})
