import type { NotificationPayload } from '@/bridge'

export const MAX_VISIBLE = 3
export const MIN_DISPLAY_MS = 3000
export const MAX_DISPLAY_MS = 30000
/** Wait after the last card went before the window is hidden. */
export const HIDE_DELAY_MS = 260

const KINDS = ['info', 'success', 'warning', 'error'] as const
const SOURCES = ['friends', 'downloads', 'system'] as const

/** Display time of a card: its own (kept within 3 to 30 s), else 10 s for errors and 6 s otherwise. */
export function displayTime(n: Pick<NotificationPayload, 'kind' | 'durationMs'>): number {
  const own = n.durationMs && n.durationMs > 0 ? n.durationMs : n.kind === 'error' ? 10000 : 6000
  return Math.min(MAX_DISPLAY_MS, Math.max(MIN_DISPLAY_MS, own))
}

/** A payload the page can show, or null: it needs a text id and a title. Unknown kinds and sources fall back. */
export function normalise(value: unknown): NotificationPayload | null {
  if (!value || typeof value !== 'object') return null
  const p = value as Partial<NotificationPayload>
  if (typeof p.id !== 'string' || !p.id || typeof p.title !== 'string' || !p.title) return null
  return {
    ...p,
    id: p.id,
    title: p.title,
    message: typeof p.message === 'string' ? p.message : '',
    kind: (KINDS as readonly string[]).includes(p.kind as string) ? p.kind! : 'info',
    source: (SOURCES as readonly string[]).includes(p.source as string) ? p.source! : 'system',
    createdAt: typeof p.createdAt === 'number' ? p.createdAt : Date.now(),
  }
}

/** The window height the page asks for: the stack's rendered height rounded up, plus 2. */
export function windowHeight(stackHeight: number): number {
  return Math.ceil(stackHeight) + 2
}
