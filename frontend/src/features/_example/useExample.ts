// State of the page: the loaded entries, the query, loading and error, and the bridge calls.
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import type { HistoryEntry } from '@/bridge/types/servers'
import { errorText } from '@/lib/errors'
import { filterEntries } from './example'

export function useExample() {
  const entries = ref<HistoryEntry[]>([])
  const query = ref('')
  const loading = ref(false)
  const error = ref('')
  const shown = computed(() => filterEntries(entries.value, query.value))

  async function load() {
    loading.value = true
    error.value = ''
    try {
      entries.value = (await api.GetHistory()) ?? []
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  return { entries, query, loading, error, shown, load }
}
