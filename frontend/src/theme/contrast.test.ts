// @vitest-environment node
// Every theme keeps WCAG AA: 4.5:1 for text on the surfaces it appears on, 3:1 for the borders
// of controls and the focus ring. A new colour that breaks this fails here.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { contrastRatio, parseHex, themeVariables } from './contrast'
import { THEME_MODES as MODES, THEME_VISUALS as VISUALS } from './theme'

const css = readFileSync(fileURLToPath(new URL('./themes.css', import.meta.url)), 'utf8')
const themes = themeVariables(css)
const SURFACES = ['bg', 'surface', 'surface-raised', 'sidebar-bg', 'titlebar-bg', 'hover']

// [foreground, backgrounds, minimum]
const PAIRS: [string, string[], number][] = [
  ['text', SURFACES, 4.5],
  ['muted', SURFACES, 4.5],
  ['accent', ['bg', 'surface', 'surface-raised'], 4.5],
  ['danger', ['bg', 'surface', 'surface-raised'], 4.5],
  ['accent-text', ['accent', 'accent-hover'], 4.5],
  ['danger-text', ['danger'], 4.5],
  ['control-border', ['bg', 'surface', 'surface-raised', 'sidebar-bg'], 3],
  ['accent', ['sidebar-bg', 'hover'], 3],
]

describe('contrastRatio', () => {
  it.each([
    ['#000000', '#ffffff', 21],
    ['#ffffff', '#ffffff', 1],
    ['#777777', '#ffffff', 4.48],
    ['#fff', '#000', 21],
  ])('%s on %s is %d:1', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 1)
  })
  it('refuses what is not a hexadecimal colour', () => {
    expect(() => parseHex('rgb(1, 2, 3)')).toThrow('not a hexadecimal colour')
  })
})

describe.each(VISUALS.flatMap((v) => MODES.map((m) => `${v}-${m}`)))('theme %s', (theme) => {
  const vars = themes.get(theme)!
  it('is defined', () => expect(vars).toBeDefined())
  const cases = PAIRS.flatMap(([fg, bgs, min]) => bgs.map((bg) => [fg, bg, min] as const))
  it.each(cases)('%s on %s reaches %d:1', (fg, bg, min) => {
    expect(contrastRatio(vars[fg], vars[bg])).toBeGreaterThanOrEqual(min)
  })
})
