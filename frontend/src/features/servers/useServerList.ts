// The list view's state: which rows the filters keep on the current page, the figures of the
// whole list, and the local data source when the list is switched to it.
import { computed, onBeforeUnmount, onMounted, shallowRef, watch, type Ref } from 'vue'
import { api, on } from '@/bridge'
import { errorText } from '@/lib/errors'
import { useServerFiltersStore } from '@/stores/serverFilters'
import { keepServer } from './customRules'
import { counterText, createLocalSource, type LocalState } from './localSource'
import { filterAndSort, filterByMaps, listFigures, paginate, type ServerRow } from './servers'

export interface ListInput {
  servers: Ref<readonly ServerRow[]>
  /** Public servers only: the user's white and black lists apply. */
  customRules: Ref<boolean>
  /** The list is always queried locally (friends' servers). */
  localOnly: Ref<boolean>
  /** The group map panel's picked maps. */
  mapFilter: Ref<readonly string[]>
}

export function useServerList(input: ListInput) {
  const store = useServerFiltersStore()
  const local = shallowRef<LocalState>({ rows: [], answered: 0, total: 0, online: 0, error: '', running: false })
  const source = createLocalSource(
    {
      query: (id, addresses) => api.QueryServersLocally(id, addresses),
      subscribe: (name, cb) => on(name, cb),
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      failure: (err) => (err instanceof Error && err.message ? errorText(err) : ''),
    },
    (s) => (local.value = s),
  )

  const isLocal = computed(() => input.localOnly.value || store.dataSource === 'local')

  watch(
    [isLocal, () => input.servers.value],
    ([localMode, servers]) => {
      if (localMode) source.start(servers.map((s) => s.server_address))
      else source.stop()
    },
    { immediate: true },
  )
  onBeforeUnmount(() => source.stop())
  onMounted(() => void store.ensureLocalMaps())

  const rows = computed<readonly ServerRow[]>(() => (isLocal.value ? local.value.rows : input.servers.value))
  const filtered = computed(() => {
    const compiled = input.customRules.value ? store.compiled : null
    return filterAndSort(filterByMaps(rows.value, input.mapFilter.value), store.filters, {
      localMaps: store.localMaps,
      gamePathSet: store.gamePath() !== '',
      keep: compiled ? (s) => keepServer(compiled, s) : null,
    })
  })
  const slice = computed(() => paginate(filtered.value, store.page))
  // Keep the stored page inside the range when the list shrinks.
  watch(
    () => slice.value.page,
    (p) => {
      if (p !== store.page) store.page = p
    },
  )
  const figures = computed(() => listFigures(rows.value))
  const counters = computed(() => (isLocal.value && local.value.total > 0 ? counterText(local.value) : ''))

  return {
    store,
    isLocal,
    local,
    rows,
    filtered,
    slice,
    figures,
    counters,
    requery: () => {
      source.stop()
      source.start(input.servers.value.map((s) => s.server_address))
    },
  }
}
