// The area's rules: plain functions over plain records, no Vue and no bridge.
import type { HistoryEntry } from '@/bridge/types/servers'

/** Entries whose address contains the query, newest first; all of them for a blank query. */
export function filterEntries(entries: readonly HistoryEntry[], query: string): HistoryEntry[] {
  const q = query.trim().toLowerCase()
  return entries.filter((e) => !q || e.address.toLowerCase().includes(q)).sort((a, b) => b.timestamp - a.timestamp)
}
