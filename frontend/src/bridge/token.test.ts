import { afterEach, describe, expect, it, vi } from 'vitest'
import { captureToken, getToken, resetTokenForTests, TOKEN_STORAGE_KEY, type TokenEnvironment } from './token'

function environment(href: string, stored: string | null, storageWorks = true) {
  const data = new Map<string, string>()
  if (stored !== null) data.set(TOKEN_STORAGE_KEY, stored)
  const replaceState = vi.fn()
  const env: TokenEnvironment = {
    location: { href },
    history: { state: { position: 3 }, replaceState },
    storage: storageWorks
      ? { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) }
      : null,
  }
  return { env, data, replaceState }
}

afterEach(() => {
  resetTokenForTests()
  sessionStorage.clear()
})

describe('token capture', () => {
  it.each([
    // [start address, stored token, expected token, address left (null: untouched), stored afterwards]
    ['http://127.0.0.1:4000/?token=abc', null, 'abc', '/', 'abc'],
    ['http://127.0.0.1:4000/?token=abc#/maps/collection?view=folders', null, 'abc', '/#/maps/collection?view=folders', 'abc'],
    ['http://127.0.0.1:4000/?lang=zh&token=abc#/tools', null, 'abc', '/?lang=zh#/tools', 'abc'],
    ['http://127.0.0.1:4000/notification.html?token=n1', null, 'n1', '/notification.html', 'n1'],
    ['http://127.0.0.1:4000/?token=new#/', 'old', 'new', '/#/', 'new'],
    ['http://127.0.0.1:4000/#/history', 'kept', 'kept', null, 'kept'],
    ['http://127.0.0.1:4000/?token=#/history', 'kept', 'kept', '/#/history', 'kept'],
    ['http://127.0.0.1:4000/#/?token=inhash', null, '', null, undefined],
    ['http://127.0.0.1:4000/', null, '', null, undefined],
  ])('%s (stored %s) → %j', (href, stored, token, address, after) => {
    const { env, data, replaceState } = environment(href, stored)
    expect(captureToken(env)).toBe(token)
    expect(getToken()).toBe(token)
    if (address === null) expect(replaceState).not.toHaveBeenCalled()
    else expect(replaceState).toHaveBeenCalledWith({ position: 3 }, '', address)
    expect(data.get(TOKEN_STORAGE_KEY)).toBe(after)
  })

  it('keeps the token for this page when storage is refused', () => {
    const { env } = environment('http://127.0.0.1:4000/?token=mem#/', null, false)
    expect(captureToken(env)).toBe('mem')
    expect(getToken()).toBe('mem')
  })

  it('takes the token out of the real address and survives a reload of the page state', () => {
    window.history.replaceState(null, '', '/?token=t-9#/downloads')
    expect(captureToken()).toBe('t-9')
    expect(window.location.search).toBe('')
    expect(window.location.hash).toBe('#/downloads')
    expect(sessionStorage.getItem(TOKEN_STORAGE_KEY)).toBe('t-9')

    resetTokenForTests() // as after a reload: only session storage remains
    expect(captureToken()).toBe('t-9')
  })
})
