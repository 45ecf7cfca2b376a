import { describe, expect, it } from 'vitest'
import type { RadialTheme } from '@/bridge/types/gamefiles'
import {
  applyPreset,
  buildConfig,
  clampCanvas,
  cssColor,
  drawsPolygon,
  insertPointAfter,
  labelPoint,
  matchingPreset,
  movePoint,
  parseColor,
  polygonPoints,
  PRESETS,
  removePoint,
  sanitizeShape,
  sectorText,
  themeValueProblem,
  toFraction,
  withAlpha,
  withHex,
} from './radial'

const square = [{ x: 0.4, y: 0.4 }, { x: 0.6, y: 0.4 }, { x: 0.6, y: 0.6 }, { x: 0.4, y: 0.6 }]
const north = [{ x: 0.3, y: 0 }, { x: 0.7, y: 0 }, { x: 0.5, y: 0.4 }]

describe('sector geometry', () => {
  it.each([
    [square, 640, 480, '256,192 384,192 384,288 256,288'],
    [north, 640, 480, '192,0 448,0 320,192'],
    [[{ x: 1.5, y: -0.2 }], 100, 100, '100,0'],
    [[], 640, 480, ''],
  ])('polygonPoints %#', (shape, w, h, points) => {
    expect(polygonPoints(shape, w, h)).toBe(points)
  })
  it.each([
    [square, 640, 480, { x: 320, y: 240 }],
    [north, 600, 300, { x: 300, y: 40 }],
    [[{ x: 0, y: 0 }, { x: 1, y: 1 }], 100, 100, { x: 50, y: 50 }],
    [[], 640, 480, { x: 320, y: 240 }],
  ])('labelPoint %#', (shape, w, h, at) => {
    expect(labelPoint(shape, w, h)).toEqual(at)
  })
  it.each([
    [{ x: 50, y: 25 }, { x: 0.25, y: 0.25 }],
    [{ x: -10, y: 500 }, { x: 0, y: 1 }],
    [{ x: 133.3333, y: 0 }, { x: 0.6667, y: 0 }],
  ])('toFraction %j', ({ x, y }, frac) => {
    expect(toFraction(x + 10, y + 20, { left: 10, top: 20, width: 200, height: 100 })).toEqual(frac)
  })
  it('moves, inserts and removes points', () => {
    expect(movePoint(north, 2, { x: 1.2, y: 0.5 })).toEqual([north[0], north[1], { x: 1, y: 0.5 }])
    expect(insertPointAfter(north, 0)).toEqual([north[0], { x: 0.5, y: 0 }, north[1], north[2]])
    expect(insertPointAfter(north, 2)).toEqual([...north, { x: 0.4, y: 0.2 }])
    expect(removePoint(square, 1)).toEqual([square[0], square[2], square[3]])
    expect(removePoint(north, 0)).toEqual(north)
  })
})

describe('sanitizeShape and drawsPolygon', () => {
  it.each([
    [[{ x: 1.5, y: -0.2 }, { x: 0, y: 1 }], [{ x: 1, y: 0 }, { x: 0, y: 1 }]],
    [[{ x: 0, y: 0 }, { x: 0.0000001, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 0 }], [{ x: 0, y: 0 }, { x: 1, y: 0 }]],
    [square, square],
  ])('%#', (shape, clean) => {
    expect(sanitizeShape(shape)).toEqual(clean)
  })
  it.each([
    [true, north, true],
    [false, north, false],
    [true, [...north.slice(0, 2), north[0]], false],
  ])('enabled %j → %j', (enabled, shape, draws) => {
    expect(drawsPolygon({ enabled, shape })).toBe(draws)
  })
})

describe('clampCanvas', () => {
  it.each([
    [0, 0, 640, 480],
    [333, 100, 332, 240],
    [5000, 5000, 1024, 768],
    [1920, 1080, 1024, 768],
    [801, 601, 800, 600],
    [Number.NaN, -5, 640, 480],
  ])('%d × %d → %d × %d', (w, h, W, H) => {
    expect(clampCanvas(w, h)).toEqual({ width: W, height: H })
  })
})

describe('colours', () => {
  it.each([
    ['0 0 0 128', { r: 0, g: 0, b: 0, a: 128 }],
    ['  200  80 0 ', { r: 200, g: 80, b: 0, a: 255 }],
    ['White', { r: 255, g: 255, b: 255, a: 255 }],
    ['256 0 0 0', null],
    ['1 2', null],
    ['SomeSchemeName', null],
  ])('parseColor %j', (v, c) => {
    expect(parseColor(v)).toEqual(c)
  })
  it('edits colour and alpha separately', () => {
    expect(withHex('0 0 0 128', '#ff8000')).toBe('255 128 0 128')
    expect(withHex('White', '#000000')).toBe('0 0 0 255')
    expect(withAlpha('10 20 30 40', 300)).toBe('10 20 30 255')
    expect(cssColor('0 0 0 128', 'x')).toBe('rgba(0, 0, 0, 0.5)')
    expect(cssColor('Unknown', 'fallback')).toBe('fallback')
  })
  it.each([
    ['0 0 0 128', ''],
    ['a"b', '不能包含换行、引号或大括号'],
    ['x'.repeat(201), '内容过长（最多 200 个字符）'],
  ])('themeValueProblem %#', (v, p) => {
    expect(themeValueProblem(v)).toBe(p)
  })
})

describe('presets', () => {
  it.each(PRESETS.map((p) => [p.name, p]))('%s sets every field to a valid colour and is recognised', (_, p) => {
    const t = applyPreset(p)
    for (const k of ['defaultFg', 'defaultBg', 'armedBg', 'disabledBg', 'lineColor'] as const) expect(parseColor(t[k])).not.toBeNull()
    expect(['0', '1']).toContain(t.drawBorder)
    expect(matchingPreset(t)).toBe(p.id)
  })
  it('does not share the preset object and spots an edited theme', () => {
    const t = applyPreset(PRESETS[0])
    t.defaultBg = '1 2 3 4'
    expect(PRESETS[0].theme.defaultBg).not.toBe('1 2 3 4')
    expect(matchingPreset(t)).toBe('')
    expect(matchingPreset({ ...PRESETS[1].theme, defaultBg: ' 12  16 32 176 ' } as RadialTheme)).toBe('night')
  })
})

describe('buildConfig and texts', () => {
  it('sends the clamped canvas, clean shapes and layout mode', () => {
    const theme = applyPreset(PRESETS[0])
    const config = buildConfig({
      width: 333,
      height: 0,
      theme,
      sectors: [
        { key: 'North', name: 'North（北）', enabled: true, labelText: '', shape: [...north, north[0]] },
        { key: 'East', name: 'East（东）', enabled: false, labelText: '', shape: [] },
      ],
    })
    expect(config).toEqual({
      width: 332,
      height: 480,
      layoutOnly: true,
      lists: [],
      sectors: [
        { key: 'North', enabled: true, shape: north },
        { key: 'East', enabled: false, shape: [] },
      ],
      theme,
    })
  })
  it.each([
    [{ sectors: [{ key: 'North', text: '#L4D_go' }] }, '#L4D_go'],
    [{ sectors: [{ key: 'North', text: '' }] }, '#label'],
    [undefined, '#label'],
  ])('sectorText %#', (list, text) => {
    expect(sectorText({ key: 'North', name: '', enabled: true, labelText: '#label', shape: [] }, list)).toBe(text)
  })
})
