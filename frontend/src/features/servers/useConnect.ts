// Joining a server from a list: the campaign check, the prompt when the map is missing or
// incomplete, the mirror downloads started from the prompt and the history entry.
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { MapEntry, MapStatusEntry } from '@/bridge/types/service-records'
import { errorText } from '@/lib/errors'
import { useMapsStore } from '@/stores/maps'
import { useServerFiltersStore } from '@/stores/serverFilters'
import { buildMapIndex, catalogueEntry, connectDecision, downloadLines, mapCode, PROMPT_TITLES, scanVerdict, type PromptKind } from './connectCheck'
import type { ServerRow } from './servers'

declare global {
  interface Window {
    /** Deployment value: the host of the map mirror ("直接下载" lines). */
    __OVNQ_MAP_MIRROR__?: string
  }
}

export interface ConnectPromptState {
  kind: PromptKind
  title: string
  server: ServerRow
  entry: MapEntry | undefined
}

/** Adds the history entry, then asks the back end to join. */
export async function connectNow(address: string): Promise<void> {
  await api.AddHistory(address)
  await api.ConnectServer(address)
}

export function useConnect() {
  const store = useServerFiltersStore()
  const maps = useMapsStore()
  const prompt = shallowRef<ConnectPromptState | null>(null)
  const busy = ref('')
  const error = ref('')
  const index = computed(() => buildMapIndex(Array.isArray(maps.list) ? (maps.list as MapEntry[]) : []))
  const status = computed(() => (maps.status ?? null) as Record<string, MapStatusEntry | null> | null)

  async function join(address: string) {
    error.value = ''
    try {
      await connectNow(address)
    } catch (err) {
      error.value = errorText(err)
    }
  }

  /** The list's "连接服务器": check the campaign first. */
  async function connect(s: ServerRow) {
    if (busy.value) return
    busy.value = s.server_address
    error.value = ''
    try {
      let verdict: 'connect' | PromptKind = 'connect'
      try {
        const d = connectDecision(s.map, index.value, store.gamePath())
        if (d.kind === 'scan') {
          // A scan that gives no result counts as "not found".
          const result = await store.scan(store.gamePath()).catch(() => null)
          verdict = scanVerdict(result, d.code, s.map)
        }
      } catch (err) {
        // The check itself failed unexpectedly: joining is still the user's wish.
        console.warn('[servers] connect check failed', err)
        verdict = 'connect'
      }
      if (verdict === 'connect') await join(s.server_address)
      else prompt.value = { kind: verdict, title: PROMPT_TITLES[verdict], server: s, entry: catalogueEntry(s.map, index.value) }
    } finally {
      busy.value = ''
    }
  }

  const lines = computed(() =>
    prompt.value ? downloadLines(prompt.value.entry, status.value, window.__OVNQ_MAP_MIRROR__ || undefined) : [],
  )

  return { prompt, busy, error, lines, connect, join, mapCode: (m: string) => mapCode(m, index.value), index }
}
