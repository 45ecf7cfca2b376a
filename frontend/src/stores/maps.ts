// The map catalogue, loaded once the interface is usable (signed in or guest). The list must
// load; tags, status, favourites, marks and statistics fill in when they load.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import { errorText, unwrapEnvelope } from '@/lib/errors'

export const MAP_LIST_FAILED = '获取地图列表失败'

export const useMapsStore = defineStore('maps', () => {
  const list = shallowRef<unknown>(null)
  const tagDefs = shallowRef<unknown>(null)
  const status = shallowRef<unknown>(null)
  const favorites = shallowRef<unknown>(null)
  const marks = shallowRef<unknown>(null)
  const topStats = shallowRef<unknown>(null)
  const allStats = shallowRef<unknown>(null)
  const loading = ref(false)
  const error = ref('')
  let running: Promise<void> | null = null

  async function load(): Promise<void> {
    loading.value = true
    error.value = ''
    // Each part fills in as soon as it answers: the cards need only the list.
    const fill = async (p: Promise<unknown>, into: { value: unknown }, envelope = true) => {
      try {
        const r = await p
        into.value = envelope ? unwrapEnvelope(r as never) : r
      } catch {
        // a part that failed stays as it was
      }
    }
    const rest = Promise.all([
      fill(api.GetTagDefs(), tagDefs),
      fill(api.GetMapStatus(), status),
      fill(api.GetFavorites(), favorites),
      fill(api.GetMarks(), marks),
      fill(api.GetTopStats(''), topStats, false),
      fill(api.GetAllMapStats(), allStats, false),
    ])
    try {
      list.value = unwrapEnvelope(await api.GetMapList())
    } catch (err) {
      const why = errorText(err)
      error.value = why === MAP_LIST_FAILED ? why : `${MAP_LIST_FAILED}：${why}`
    } finally {
      loading.value = false
    }
    await rest
  }

  /** Starts the preload once; later calls share the running load. */
  function preload(): Promise<void> {
    running ??= load().finally(() => {
      running = null
    })
    return running
  }

  return { list, tagDefs, status, favorites, marks, topStats, allStats, loading, error, preload, reload: load }
})
