import { afterEach, describe, expect, it } from 'vitest'
import { applyTheme, loadTheme, parseTheme, saveTheme, THEME_STORAGE_KEY, themeAttribute } from './theme'

afterEach(() => localStorage.clear())

describe('theme choice', () => {
  it.each([
    [null, 'suzhi', 'light'],
    ['', 'suzhi', 'light'],
    ['not json', 'suzhi', 'light'],
    ['"dark"', 'suzhi', 'light'],
    ['{"visual":"suzhi","mode":"dark"}', 'suzhi', 'dark'],
    ['{"mode":"dark"}', 'suzhi', 'dark'],
    ['{"visual":"neon","mode":"dark"}', 'suzhi', 'dark'],
    ['{"visual":"suzhi","mode":"sepia"}', 'suzhi', 'light'],
    ['{"visual":7,"mode":null}', 'suzhi', 'light'],
    ['{"visual":"qinglan","mode":"dark"}', 'qinglan', 'dark'],
    ['{"visual":"mohe","mode":"light"}', 'mohe', 'light'],
  ])('%j → %s-%s', (stored, visual, mode) => {
    expect(parseTheme(stored)).toEqual({ visual, mode })
  })

  it('round-trips through local storage and marks the document', () => {
    saveTheme({ visual: 'suzhi', mode: 'dark' })
    expect(JSON.parse(localStorage.getItem(THEME_STORAGE_KEY)!)).toEqual({ visual: 'suzhi', mode: 'dark' })
    const choice = loadTheme()
    applyTheme(choice)
    expect(document.documentElement.getAttribute('data-theme')).toBe('suzhi-dark')
    expect(themeAttribute({ visual: 'suzhi', mode: 'light' })).toBe('suzhi-light')
  })
})
