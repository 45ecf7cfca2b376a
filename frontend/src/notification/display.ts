import type { NotificationPayload } from '@/bridge'

/** Display time of a card: its own when positive, else 10 s for errors and 6 s otherwise. */
export function displayTime(n: Pick<NotificationPayload, 'kind' | 'durationMs'>): number {
  if (n.durationMs && n.durationMs > 0) return n.durationMs
  return n.kind === 'error' ? 10000 : 6000
}
