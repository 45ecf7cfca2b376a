// The connection history: newest first, remove one, clear all, connect from an entry.
import { ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { HistoryEntry } from '@/bridge/types/servers'
import { errorText } from '@/lib/errors'
import { connectNow } from './useConnect'

export function useHistory() {
  const entries = shallowRef<HistoryEntry[]>([])
  const loading = ref(false)
  const error = ref('')
  const busy = ref('')
  const actionError = ref('')

  async function load() {
    loading.value = true
    error.value = ''
    try {
      entries.value = [...((await api.GetHistory()) ?? [])].sort((a, b) => b.timestamp - a.timestamp)
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  async function act(key: string, fn: () => Promise<unknown>) {
    busy.value = key
    actionError.value = ''
    try {
      await fn()
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  const remove = (address: string) =>
    act('remove:' + address, async () => {
      await api.RemoveHistory(address)
      entries.value = entries.value.filter((e) => e.address !== address)
    })
  const clear = () =>
    act('clear', async () => {
      await api.ClearHistory()
      entries.value = []
    })
  const connect = (address: string) =>
    act('connect:' + address, async () => {
      await connectNow(address)
      await load()
    })

  return { entries, loading, error, busy, actionError, load, remove, clear, connect }
}
