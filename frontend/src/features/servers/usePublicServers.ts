// The public list: the whole list from the shared 30 s cache; "刷新" fetches it again.
import { ref, shallowRef } from 'vue'
import { errorText } from '@/lib/errors'
import { useServerFiltersStore } from '@/stores/serverFilters'
import type { ServerRow } from './servers'

export function usePublicServers() {
  const store = useServerFiltersStore()
  const servers = shallowRef<ServerRow[]>([])
  const loading = ref(false)
  const error = ref('')

  async function load(force = false) {
    loading.value = true
    error.value = ''
    try {
      servers.value = await store.publicList.get(force)
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  return { servers, loading, error, load }
}
