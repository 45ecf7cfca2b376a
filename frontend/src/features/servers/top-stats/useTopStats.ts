// The hot-maps board: the public boards of the last three days, with covers from the map
// catalogue (loaded once by the interface; the board does not wait for it).
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { TopServerStat, TopStatsAnswer } from '@/bridge/types/servers'
import type { MapEntry } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { useMapsStore } from '@/stores/maps'
import { boardRows, catalogueByName } from './topStats'

export function useTopStats() {
  const maps = useMapsStore()
  const answer = shallowRef<TopStatsAnswer['data'] | null>(null)
  const loading = ref(false)
  const error = ref('')

  async function load() {
    loading.value = true
    error.value = ''
    void maps.preload()
    try {
      answer.value = unwrapEnvelope(await api.GetTopStats(''))
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  const index = computed(() => catalogueByName(Array.isArray(maps.list) ? (maps.list as MapEntry[]) : []))
  const rows = computed(() => boardRows(answer.value?.top_maps, index.value))
  const servers = computed<TopServerStat[]>(() => answer.value?.top_servers ?? [])

  return { rows, servers, loading, error, load }
}
