import { describe, expect, it } from 'vitest'
import { loadClosePrefs, loadLaunchConfig, loadRandomBgUrls, loadRoute, readEnabled, readFlag, type KeyValueStore } from './storage'

function mem(entries: Record<string, string>): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(entries))
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  }
}

describe('close preferences', () => {
  it.each([
    [{}, { closeToTray: true, askBeforeClose: true }],
    [{ window_close_preferences: '{"closeToTray":false,"askBeforeClose":false}' }, { closeToTray: false, askBeforeClose: false }],
    [{ window_minimize_preferences: '{"trayEnabled":false,"askBeforeMinimize":false}' }, { closeToTray: false, askBeforeClose: false }],
    [
      {
        window_close_preferences: '{"closeToTray":true,"askBeforeClose":false}',
        window_minimize_preferences: '{"trayEnabled":false,"askBeforeMinimize":true}',
      },
      { closeToTray: true, askBeforeClose: false },
    ],
    [{ window_close_preferences: 'not json', window_minimize_preferences: '{"trayEnabled":false}' }, { closeToTray: false, askBeforeClose: true }],
    [{ window_close_preferences: '{"closeToTray":"no"}' }, { closeToTray: true, askBeforeClose: true }],
  ])('%j', (entries, want) => {
    expect(loadClosePrefs(mem(entries))).toEqual(want)
  })
})

describe('launch configuration', () => {
  it.each([
    [undefined, { gamePath: '', anyPath: '', mode: 'steam', args: '' }],
    ['[]', { gamePath: '', anyPath: '', mode: 'steam', args: '' }],
    ['{"gamePath":"/g/left4dead2.exe","mode":"local","args":"-novid"}', { gamePath: '/g/left4dead2.exe', anyPath: '', mode: 'local', args: '-novid' }],
    ['{"anyPath":"/x","mode":"any"}', { gamePath: '', anyPath: '/x', mode: 'any', args: '' }],
    ['{"mode":"weird","gamePath":5}', { gamePath: '', anyPath: '', mode: 'steam', args: '' }],
  ])('%s', (text, want) => {
    expect(loadLaunchConfig(mem(text === undefined ? {} : { launch_config: text }))).toEqual(want)
  })
})

describe('flags, routes and lists', () => {
  it('reads true/false flags with their default', () => {
    expect(readFlag('k', true, mem({}))).toBe(true)
    expect(readFlag('k', true, mem({ k: 'false' }))).toBe(false)
    expect(readFlag('k', false, mem({ k: 'true' }))).toBe(true)
    expect(readFlag('k', true, mem({ k: '0' }))).toBe(true)
  })
  it('treats only "0" as disabled', () => {
    expect(readEnabled('k', mem({}))).toBe(true)
    expect(readEnabled('k', mem({ k: '0' }))).toBe(false)
    expect(readEnabled('k', mem({ k: 'false' }))).toBe(true)
  })
  it('falls back to the cf route', () => {
    expect(loadRoute('ws_img_route', mem({}))).toBe('cf')
    expect(loadRoute('ws_img_route', mem({ ws_img_route: 'la2' }))).toBe('la2')
    expect(loadRoute('ws_img_route', mem({ ws_img_route: 'LA' }))).toBe('cf')
  })
  it('reads the random background list as JSON or lines', () => {
    expect(loadRandomBgUrls(mem({ 'random-main-bg-urls': '["a", " ", "b ", 3]' }))).toEqual(['a', 'b'])
    expect(loadRandomBgUrls(mem({ 'random-main-bg-urls': 'https://x/1.jpg\n\nhttps://x/2.jpg' }))).toEqual(['https://x/1.jpg', 'https://x/2.jpg'])
    expect(loadRandomBgUrls(mem({}))).toEqual([])
  })
})
