// The server lists' shared state while the interface runs: the filters, the page, the stored
// view and data-source choices, the custom rules, the installed map names and the shared
// fetches (the public list kept 30 s, one campaign scan at a time).
import { defineStore } from 'pinia'
import { computed, reactive, ref, shallowRef, watch } from 'vue'
import { api } from '@/bridge'
import { loadLaunchConfig, readJSON, writeJSON } from '@/lib/storage'
import {
  CUSTOM_RULES_KEY,
  defaultFilters,
  loadDataSource,
  loadViewMode,
  saveDataSource,
  saveViewMode,
  type DataSource,
  type FilterState,
  type ViewMode,
} from '@/features/servers/servers'
import { compileRules, normalizeRules, rulesEmpty, type CustomRules } from '@/features/servers/customRules'
import { createPublicListCache, createSharedScan, localMapNames } from '@/features/servers/shared'

export const useServerFiltersStore = defineStore('serverFilters', () => {
  const filters = reactive<FilterState>(defaultFilters())
  const page = ref(1)
  const viewMode = ref<ViewMode>(loadViewMode())
  const dataSource = ref<DataSource>(loadDataSource())
  const rules = shallowRef<CustomRules>(normalizeRules(readJSON(CUSTOM_RULES_KEY)))
  const compiled = computed(() => (rulesEmpty(rules.value) ? null : compileRules(rules.value)))
  const localMaps = shallowRef<Set<string>>(new Set())
  const scanning = ref(false)

  watch(viewMode, (v) => saveViewMode(v))
  watch(dataSource, (v) => saveDataSource(v))
  // Any change of search, sort, shows or modes goes back to the first page.
  watch(
    () => [filters.search, filters.sort, filters.showOnline, filters.showEmpty, filters.showOfficial, filters.showThird, filters.includeLocalMaps, filters.modes.join(',')],
    () => {
      page.value = 1
    },
  )

  function setRules(r: CustomRules) {
    rules.value = normalizeRules(r)
    writeJSON(CUSTOM_RULES_KEY, rules.value)
    page.value = 1
  }

  const publicList = createPublicListCache((p) => api.GetPublicServers(p))
  const scan = createSharedScan((path) => api.ScanMyMaps(path))

  function gamePath(): string {
    return loadLaunchConfig().gamePath.trim()
  }

  /** Fills the installed map names once (while a game path is set and the set is empty). */
  async function ensureLocalMaps(): Promise<void> {
    const path = gamePath()
    if (!path || localMaps.value.size > 0 || scanning.value) return
    scanning.value = true
    try {
      localMaps.value = localMapNames(await scan(path))
    } catch (err) {
      console.warn('[servers] campaign scan failed', err)
    } finally {
      scanning.value = false
    }
  }

  function resetFilters() {
    Object.assign(filters, defaultFilters())
  }

  return {
    filters,
    page,
    viewMode,
    dataSource,
    rules,
    compiled,
    localMaps,
    scanning,
    setRules,
    publicList,
    scan,
    gamePath,
    ensureLocalMaps,
    resetFilters,
  }
})
