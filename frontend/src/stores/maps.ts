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
    const results = await Promise.allSettled([
      api.GetMapList(),
      api.GetTagDefs(),
      api.GetMapStatus(),
      api.GetFavorites(),
      api.GetMarks(),
      api.GetTopStats(''),
      api.GetAllMapStats(),
    ])
    const [l, t, s, f, m, top, all] = results
    try {
      if (l.status === 'rejected') throw l.reason
      list.value = unwrapEnvelope(l.value)
    } catch (err) {
      const why = errorText(err)
      error.value = why === MAP_LIST_FAILED ? why : `${MAP_LIST_FAILED}：${why}`
    }
    const fill = (r: PromiseSettledResult<unknown>, into: { value: unknown }, envelope = true) => {
      if (r.status !== 'fulfilled') return
      try {
        into.value = envelope ? unwrapEnvelope(r.value as never) : r.value
      } catch {
        // a part that failed stays as it was
      }
    }
    fill(t, tagDefs)
    fill(s, status)
    fill(f, favorites)
    fill(m, marks)
    fill(top, topStats, false)
    fill(all, allStats, false)
    loading.value = false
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
