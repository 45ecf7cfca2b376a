// The notification centre's entries: made by `notify`, newest first, at most 60, kept in
// local storage; the bell's badge text and the relative times of the panel.
import type { NotificationPayload } from '@/bridge/events'

export const MAX_ENTRIES = 60

export interface NoticeEntry extends NotificationPayload {
  read: boolean
}

export type NoticeInput = Pick<NotificationPayload, 'kind' | 'title'> &
  Partial<Pick<NotificationPayload, 'message' | 'source' | 'iconUrl' | 'actionTarget' | 'durationMs'>>

let counter = 0

export function makeEntry(input: NoticeInput, now: number = Date.now()): NoticeEntry {
  counter++
  const e: NoticeEntry = {
    id: `ovnq-${now}-${counter}`,
    kind: input.kind,
    title: input.title,
    message: input.message ?? '',
    source: input.source ?? '',
    createdAt: now,
    read: false,
  }
  if (input.iconUrl) e.iconUrl = input.iconUrl
  if (input.actionTarget) e.actionTarget = input.actionTarget
  if (input.durationMs) e.durationMs = input.durationMs
  return e
}

/** The new entry in front; the oldest ones beyond 60 leave. */
export function addEntry(list: NoticeEntry[], entry: NoticeEntry): NoticeEntry[] {
  return [entry, ...list].slice(0, MAX_ENTRIES)
}

const KINDS = new Set(['info', 'success', 'warning', 'error'])

/** Stored entries, keeping only well-formed ones (newest first, at most 60). */
export function parseEntries(value: unknown): NoticeEntry[] {
  if (!Array.isArray(value)) return []
  const out: NoticeEntry[] = []
  for (const v of value) {
    if (v === null || typeof v !== 'object') continue
    const r = v as Record<string, unknown>
    if (typeof r.id !== 'string' || typeof r.title !== 'string' || !KINDS.has(r.kind as string)) continue
    const e: NoticeEntry = {
      id: r.id,
      kind: r.kind as NoticeEntry['kind'],
      title: r.title,
      message: typeof r.message === 'string' ? r.message : '',
      source: typeof r.source === 'string' ? r.source : '',
      createdAt: typeof r.createdAt === 'number' ? r.createdAt : 0,
      read: r.read === true,
    }
    if (typeof r.iconUrl === 'string' && r.iconUrl) e.iconUrl = r.iconUrl
    if (typeof r.actionTarget === 'string' && r.actionTarget) e.actionTarget = r.actionTarget
    if (typeof r.durationMs === 'number') e.durationMs = r.durationMs
    out.push(e)
  }
  return out.slice(0, MAX_ENTRIES)
}

/** The bell's badge: nothing at 0, the count up to 99, "99+" above. */
export function badgeText(unread: number): string {
  if (unread <= 0) return ''
  return unread > 99 ? '99+' : String(unread)
}

/** "刚刚", "N 分钟前", "N 小时前", "N 天前", then the date. */
export function relativeTime(createdAt: number, now: number): string {
  const s = Math.max(0, Math.floor((now - createdAt) / 1000))
  if (s < 60) return '刚刚'
  const min = Math.floor(s / 60)
  if (min < 60) return `${min} 分钟前`
  const h = Math.floor(min / 60)
  if (h < 24) return `${h} 小时前`
  const d = Math.floor(h / 24)
  if (d < 30) return `${d} 天前`
  const t = new Date(createdAt)
  return `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}`
}
