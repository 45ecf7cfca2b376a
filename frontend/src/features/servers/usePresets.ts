// Saved filter presets ("方案配置"): in the cloud for members, in local storage for guests.
import { ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { FilterPreset, FilterPresetInput } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { readJSON, writeJSON } from '@/lib/storage'
import { useSessionStore } from '@/stores/session'
import { useServerFiltersStore } from '@/stores/serverFilters'
import { PRESETS_KEY, SORTS, type FilterState, type SortOrder } from './servers'

/** The preset record of the current filters. */
export function presetInput(name: string, f: FilterState): FilterPresetInput {
  return {
    name,
    sort_order: f.sort,
    show_online: f.showOnline,
    show_empty: f.showEmpty,
    show_official: f.showOfficial,
    show_third: f.showThird,
    selected_modes: [...f.modes],
  }
}

/** Applies a preset's choices to the filters (the search text stays). */
export function applyPreset(p: FilterPresetInput, f: FilterState): void {
  f.sort = (SORTS as string[]).includes(p.sort_order) ? (p.sort_order as SortOrder) : 'none'
  f.showOnline = p.show_online !== false
  f.showEmpty = p.show_empty !== false
  f.showOfficial = p.show_official !== false
  f.showThird = p.show_third !== false
  f.modes = Array.isArray(p.selected_modes) ? p.selected_modes.filter((m) => typeof m === 'string') : []
}

function localPresets(): FilterPreset[] {
  const v = readJSON(PRESETS_KEY)
  return Array.isArray(v) ? (v.filter((p) => p && typeof p === 'object' && typeof p.id === 'number' && typeof p.name === 'string') as FilterPreset[]) : []
}

export function usePresets() {
  const session = useSessionStore()
  const store = useServerFiltersStore()
  const presets = shallowRef<FilterPreset[]>([])
  const loading = ref(false)
  const busy = ref(false)
  const error = ref('')
  const cloud = () => session.signedIn

  async function load() {
    loading.value = true
    error.value = ''
    try {
      presets.value = cloud() ? (unwrapEnvelope(await api.GetFilterPresets()) ?? []) : localPresets()
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  async function run(action: () => Promise<void>) {
    busy.value = true
    error.value = ''
    try {
      await action()
    } catch (err) {
      error.value = errorText(err)
    } finally {
      busy.value = false
    }
  }

  const save = (name: string) =>
    run(async () => {
      const input = presetInput(name.trim(), store.filters)
      if (!input.name) throw new Error('请输入方案名称')
      if (cloud()) {
        const p = unwrapEnvelope(await api.CreateFilterPreset(input))
        presets.value = [...presets.value, p]
      } else {
        const list = localPresets()
        const p = { ...input, id: Math.max(0, ...list.map((x) => x.id)) + 1 }
        writeJSON(PRESETS_KEY, [...list, p])
        presets.value = [...list, p]
      }
    })

  const update = (p: FilterPreset) =>
    run(async () => {
      const input = presetInput(p.name, store.filters)
      const next = cloud() ? unwrapEnvelope(await api.UpdateFilterPreset(p.id, input)) : { ...input, id: p.id }
      presets.value = presets.value.map((x) => (x.id === p.id ? next : x))
      if (!cloud()) writeJSON(PRESETS_KEY, presets.value)
    })

  const remove = (p: FilterPreset) =>
    run(async () => {
      if (cloud()) unwrapEnvelope(await api.DeleteFilterPreset(p.id))
      presets.value = presets.value.filter((x) => x.id !== p.id)
      if (!cloud()) writeJSON(PRESETS_KEY, presets.value)
    })

  return { presets, loading, busy, error, load, save, update, remove, apply: (p: FilterPreset) => applyPreset(p, store.filters) }
}
