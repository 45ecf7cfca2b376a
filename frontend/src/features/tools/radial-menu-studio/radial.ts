// Rules of the radial menu studio: sector geometry on the canvas, dragging points, the
// canvas limits, scheme colours and presets, and the configuration sent to the back end.
import type { RadialMenuConfig, RadialMenuState, RadialPoint, RadialSectorState, RadialTheme } from '@/bridge/types/gamefiles'

export const DEFAULT_WIDTH = 640
export const DEFAULT_HEIGHT = 480

/** The canvas the back end writes: 320–1024 × 240–768, even numbers; 0 or less means the default. */
export function clampCanvas(width: number, height: number): { width: number; height: number } {
  const fix = (v: number, def: number, lo: number, hi: number) => {
    let n = Math.trunc(Number.isFinite(v) ? v : 0)
    if (n < 1) n = def
    n = Math.min(hi, Math.max(lo, n))
    return n - (n % 2)
  }
  return { width: fix(width, DEFAULT_WIDTH, 320, 1024), height: fix(height, DEFAULT_HEIGHT, 240, 768) }
}

// --- Geometry --------------------------------------------------------------------------------

const clamp01 = (v: number) => Math.min(1, Math.max(0, v))

/** SVG polygon points of a shape (fractions of the panel) on a width × height canvas. */
export function polygonPoints(shape: readonly RadialPoint[], width: number, height: number): string {
  return shape.map((p) => `${round(clamp01(p.x) * width)},${round(clamp01(p.y) * height)}`).join(' ')
}

const round = (v: number) => Math.round(v * 100) / 100

/** Where a sector's label goes: the centroid of its polygon (the vertex mean when flat). */
export function labelPoint(shape: readonly RadialPoint[], width: number, height: number): { x: number; y: number } {
  const pts = shape.map((p) => ({ x: clamp01(p.x) * width, y: clamp01(p.y) * height }))
  if (pts.length === 0) return { x: width / 2, y: height / 2 }
  let a = 0
  let cx = 0
  let cy = 0
  for (let i = 0; i < pts.length; i++) {
    const p = pts[i]
    const q = pts[(i + 1) % pts.length]
    const cross = p.x * q.y - q.x * p.y
    a += cross
    cx += (p.x + q.x) * cross
    cy += (p.y + q.y) * cross
  }
  if (Math.abs(a) < 1e-9) {
    return { x: pts.reduce((s, p) => s + p.x, 0) / pts.length, y: pts.reduce((s, p) => s + p.y, 0) / pts.length }
  }
  return { x: round(cx / (3 * a)), y: round(cy / (3 * a)) }
}

/** A pointer position over the canvas element as panel fractions (clamped to 0–1, 4 decimals). */
export function toFraction(clientX: number, clientY: number, rect: { left: number; top: number; width: number; height: number }): RadialPoint {
  const f = (v: number) => Math.round(clamp01(v) * 10000) / 10000
  return { x: f((clientX - rect.left) / rect.width), y: f((clientY - rect.top) / rect.height) }
}

/** The shape with one point moved (clamped into the panel). */
export function movePoint(shape: readonly RadialPoint[], index: number, to: RadialPoint): RadialPoint[] {
  return shape.map((p, i) => (i === index ? { x: clamp01(to.x), y: clamp01(to.y) } : p))
}

/** A new point halfway between point index and the next one, inserted after it. */
export function insertPointAfter(shape: readonly RadialPoint[], index: number): RadialPoint[] {
  if (shape.length === 0) return [{ x: 0.5, y: 0.5 }]
  const a = shape[index]
  const b = shape[(index + 1) % shape.length]
  const mid = { x: round((a.x + b.x) / 2), y: round((a.y + b.y) / 2) }
  return [...shape.slice(0, index + 1), mid, ...shape.slice(index + 1)]
}

/** The shape without point index; a triangle keeps its three points. */
export function removePoint(shape: readonly RadialPoint[], index: number): RadialPoint[] {
  return shape.length <= 3 ? [...shape] : shape.filter((_, i) => i !== index)
}

/** The back end's clean-up: clamp, drop repeated points and a closing point equal to the first. */
export function sanitizeShape(shape: readonly RadialPoint[]): RadialPoint[] {
  const eps = 0.000001
  const out: RadialPoint[] = []
  for (const p of shape) {
    const q = { x: clamp01(p.x), y: clamp01(p.y) }
    const last = out[out.length - 1]
    if (last && Math.abs(last.x - q.x) < eps && Math.abs(last.y - q.y) < eps) continue
    out.push(q)
  }
  if (out.length > 1) {
    const f = out[0]
    const l = out[out.length - 1]
    if (Math.abs(f.x - l.x) < eps && Math.abs(f.y - l.y) < eps) out.pop()
  }
  return out
}

/** Whether a sector is drawn by the game: enabled with a polygon of three or more points. */
export function drawsPolygon(sector: Pick<RadialSectorState, 'enabled' | 'shape'>): boolean {
  return sector.enabled && sanitizeShape(sector.shape).length > 2
}

// --- Colours ---------------------------------------------------------------------------------

export interface Rgba {
  r: number
  g: number
  b: number
  a: number
}

/** Scheme colour names the game's own scheme uses for the wheel. */
const NAMED: Record<string, Rgba> = {
  white: { r: 255, g: 255, b: 255, a: 255 },
  black: { r: 0, g: 0, b: 0, a: 255 },
  blank: { r: 0, g: 0, b: 0, a: 0 },
  transparentblack: { r: 0, g: 0, b: 0, a: 128 },
  orange: { r: 255, g: 155, b: 0, a: 255 },
  red: { r: 255, g: 0, b: 0, a: 255 },
}

/** A scheme colour: "R G B A" (alpha optional) or a known colour name; null when unknown. */
export function parseColor(value: string): Rgba | null {
  const v = value.trim()
  const named = NAMED[v.toLowerCase()]
  if (named) return { ...named }
  const parts = v.split(/\s+/)
  if (parts.length < 3 || parts.length > 4 || parts.some((p) => !/^\d{1,3}$/.test(p))) return null
  const n = parts.map(Number)
  if (n.some((x) => x > 255)) return null
  return { r: n[0], g: n[1], b: n[2], a: n.length === 4 ? n[3] : 255 }
}

export function formatColor(c: Rgba): string {
  return `${c.r} ${c.g} ${c.b} ${c.a}`
}

export function cssColor(value: string, fallback: string): string {
  const c = parseColor(value)
  return c ? `rgba(${c.r}, ${c.g}, ${c.b}, ${round(c.a / 255)})` : fallback
}

export function toHex(c: Rgba): string {
  return '#' + [c.r, c.g, c.b].map((x) => x.toString(16).padStart(2, '0')).join('')
}

/** A colour picker's #rrggbb with the alpha of the previous value. */
export function withHex(value: string, hex: string): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex)
  if (!m) return value
  const a = parseColor(value)?.a ?? 255
  return formatColor({ r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16), a })
}

export function withAlpha(value: string, alpha: number): string {
  const c = parseColor(value) ?? { r: 255, g: 255, b: 255, a: 255 }
  return formatColor({ ...c, a: Math.min(255, Math.max(0, Math.round(alpha))) })
}

/** Text the scheme may not hold: the back end refuses these too. */
export function themeValueProblem(value: string): string {
  if ([...value].length > 200) return '内容过长（最多 200 个字符）'
  if (/[\r\n"{}]/.test(value)) return '不能包含换行、引号或大括号'
  return ''
}

export const COLOR_FIELDS = [
  { key: 'defaultFg', scheme: 'DefaultFgColor', label: '文字颜色' },
  { key: 'defaultBg', scheme: 'DefaultBgColor', label: '扇区底色' },
  { key: 'armedBg', scheme: 'ArmedBgColor', label: '选中底色' },
  { key: 'disabledBg', scheme: 'DisabledBgColor', label: '禁用底色' },
  { key: 'lineColor', scheme: 'LineColor', label: '边线颜色' },
] as const

export interface ThemePreset {
  id: string
  name: string
  theme: RadialTheme
}

export const PRESETS: readonly ThemePreset[] = [
  { id: 'classic', name: '经典', theme: { defaultFg: '255 255 255 255', defaultBg: '0 0 0 128', armedBg: '200 80 0 192', disabledBg: '40 40 40 96', lineColor: '255 255 255 64', drawBorder: '1' } },
  { id: 'night', name: '夜幕', theme: { defaultFg: '220 228 255 255', defaultBg: '12 16 32 176', armedBg: '70 110 220 208', disabledBg: '30 30 40 110', lineColor: '120 150 255 96', drawBorder: '1' } },
  { id: 'jade', name: '青瓷', theme: { defaultFg: '236 255 246 255', defaultBg: '16 48 40 160', armedBg: '47 150 120 208', disabledBg: '30 40 36 100', lineColor: '150 230 200 90', drawBorder: '1' } },
  { id: 'ember', name: '余烬', theme: { defaultFg: '255 240 220 255', defaultBg: '40 16 8 168', armedBg: '220 70 30 214', disabledBg: '50 36 30 110', lineColor: '255 160 90 96', drawBorder: '1' } },
  { id: 'clean', name: '无边框', theme: { defaultFg: '255 255 255 255', defaultBg: '0 0 0 150', armedBg: '255 255 255 90', disabledBg: '0 0 0 60', lineColor: '0 0 0 0', drawBorder: '0' } },
]

export function applyPreset(preset: ThemePreset): RadialTheme {
  return { ...preset.theme }
}

/** The preset the theme equals, if any. */
export function matchingPreset(theme: RadialTheme): string {
  const norm = (v: string) => v.trim().replace(/\s+/g, ' ')
  const keys = Object.keys(theme) as (keyof RadialTheme)[]
  return PRESETS.find((p) => keys.every((k) => norm(p.theme[k]) === norm(theme[k])))?.id ?? ''
}

export const borderOn = (t: RadialTheme) => t.drawBorder.trim() !== '0' && t.drawBorder.trim() !== ''

// --- Configuration ---------------------------------------------------------------------------

/** What ApplyRadialMenu receives: the canvas, every sector, the theme; always layout mode. */
export function buildConfig(state: Pick<RadialMenuState, 'width' | 'height' | 'sectors' | 'theme'>): RadialMenuConfig {
  const c = clampCanvas(state.width, state.height)
  return {
    width: c.width,
    height: c.height,
    layoutOnly: true,
    lists: [],
    sectors: state.sectors.map((s) => ({ key: s.key, enabled: s.enabled, shape: sanitizeShape(s.shape) })),
    theme: { ...state.theme },
  }
}

/** The text a sector shows: the chosen list's text for its direction, else its label. */
export function sectorText(sector: RadialSectorState, list: { sectors: { key: string; text: string }[] } | undefined): string {
  const t = list?.sectors.find((s) => s.key === sector.key)?.text ?? ''
  return (t || sector.labelText).trim()
}

/** Localisation tokens are shown without their leading "#". */
export function displayText(text: string): string {
  return text.startsWith('#') ? text.slice(1) : text
}
