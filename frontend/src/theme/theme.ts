// Theme choice: a visual style and a light or dark mode, kept in local storage under
// "app-theme" as JSON {visual, mode}; the document carries data-theme="<visual>-<mode>"
// and the colours come from the CSS variables of that attribute (themes.css).
export const THEME_STORAGE_KEY = 'app-theme'

export const THEME_VISUALS = ['suzhi', 'qinglan', 'mohe'] as const
export const THEME_MODES = ['light', 'dark'] as const
export type ThemeVisual = (typeof THEME_VISUALS)[number]
export type ThemeMode = (typeof THEME_MODES)[number]

export interface ThemeChoice {
  visual: ThemeVisual
  mode: ThemeMode
}

/** Names shown where the theme is chosen. */
export const THEME_LABELS: Record<(typeof THEME_VISUALS)[number], string> = {
  suzhi: '素纸',
  qinglan: '晴岚',
  mohe: '墨荷',
}

export const DEFAULT_THEME: Readonly<ThemeChoice> = { visual: 'suzhi', mode: 'light' }

function isVisual(v: unknown): v is ThemeVisual {
  return typeof v === 'string' && (THEME_VISUALS as readonly string[]).includes(v)
}

function isMode(v: unknown): v is ThemeMode {
  return typeof v === 'string' && (THEME_MODES as readonly string[]).includes(v)
}

/** Reads the stored choice; each unknown or missing part falls back to its default. */
export function parseTheme(text: string | null): ThemeChoice {
  let value: unknown = null
  try {
    value = text ? JSON.parse(text) : null
  } catch {
    value = null
  }
  const obj = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {}
  return {
    visual: isVisual(obj.visual) ? obj.visual : DEFAULT_THEME.visual,
    mode: isMode(obj.mode) ? obj.mode : DEFAULT_THEME.mode,
  }
}

export function themeAttribute(choice: ThemeChoice): string {
  return `${choice.visual}-${choice.mode}`
}

export function loadTheme(storage: Pick<Storage, 'getItem'> | null = safeLocalStorage()): ThemeChoice {
  try {
    return parseTheme(storage?.getItem(THEME_STORAGE_KEY) ?? null)
  } catch {
    return { ...DEFAULT_THEME }
  }
}

export function saveTheme(choice: ThemeChoice, storage: Pick<Storage, 'setItem'> | null = safeLocalStorage()): void {
  try {
    storage?.setItem(THEME_STORAGE_KEY, JSON.stringify({ visual: choice.visual, mode: choice.mode }))
  } catch {
    // A full or refused storage keeps the choice for this session only.
  }
}

export function applyTheme(choice: ThemeChoice, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', themeAttribute(choice))
  root.style.colorScheme = choice.mode
}

function safeLocalStorage(): Storage | null {
  try {
    return window.localStorage
  } catch {
    return null
  }
}
