// State of the map catalogue page: the preloaded catalogue plus tags and ratings, the query
// (search, sort, marks, tags, page), the open folder or share, the selection, and the local
// install state of each map.
import { computed, reactive, ref, shallowRef, watch } from 'vue'
import { api } from '@/bridge'
import type { RatingInfo, ShareFolderInfo } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { loadLaunchConfig } from '@/lib/storage'
import {
  DEFAULT_MARK_FILTER,
  PAGE_SIZE,
  buildCards,
  heatIndex,
  installState,
  pageCount,
  pageOf,
  viewCards,
  type CatalogueQuery,
  type InstallState,
  type MapCard,
  type MapSort,
  type MarkFilter,
} from './maps'
import { useMapCommunity } from './useMapCommunity'
import { useMyMapsScan } from './useMyMapsScan'

export interface OpenShare {
  code: string
  folders: ShareFolderInfo[]
}

export function useMapList() {
  const community = useMapCommunity()
  const scan = useMyMapsScan()
  const tagsMap = shallowRef<Record<string, string[] | null>>({})
  const tagColors = shallowRef<Record<string, string>>({})
  const ratings = shallowRef<Record<string, RatingInfo>>({})
  const extrasError = ref('')

  const search = ref('')
  const sort = ref<MapSort>('hot')
  const marks = reactive<MarkFilter>({ ...DEFAULT_MARK_FILTER, kinds: [] })
  const tags = ref<string[]>([])
  const page = ref(1)
  const folderID = ref<number | null>(null)
  const share = ref<OpenShare | null>(null)
  const selected = ref<Set<string>>(new Set())

  const cards = computed<MapCard[]>(() =>
    buildCards(community.entries.value, tagsMap.value, heatIndex(community.store.allStats), ratings.value),
  )
  const openFolder = computed(() => community.folders.value.find((f) => f.id === folderID.value) ?? null)
  const only = computed<Set<string> | null>(() => {
    if (share.value) return new Set(share.value.folders.flatMap((f) => f.maps ?? []))
    if (folderID.value !== null) return new Set(openFolder.value?.maps ?? [])
    return null
  })
  const query = computed<CatalogueQuery>(() => ({
    search: search.value,
    sort: sort.value,
    marks: { kinds: [...marks.kinds], includeDisliked: marks.includeDisliked, showUnmarked: marks.showUnmarked },
    tags: tags.value,
    only: only.value,
  }))
  const shown = computed(() => viewCards(cards.value, community.marks.value, query.value))
  const paged = computed(() => pageOf(shown.value, page.value, PAGE_SIZE))
  const pages = computed(() => pageCount(shown.value.length, PAGE_SIZE))
  const allTags = computed(() => {
    const names = new Set<string>(community.tagDefs.value.map((t) => t.tag_name))
    for (const list of Object.values(tagsMap.value)) for (const t of list ?? []) names.add(t)
    const colors = { ...Object.fromEntries(community.tagDefs.value.map((t) => [t.tag_name, t.color])), ...tagColors.value }
    return [...names].map((name) => ({ name, color: colors[name] ?? '' }))
  })
  const campaigns = computed(() => scan.result.value?.campaigns ?? null)
  const stateOf = (c: MapCard): InstallState => installState(c, campaigns.value)

  // Any change of the query starts again on the first page.
  watch([search, sort, () => [...marks.kinds, marks.includeDisliked, marks.showUnmarked], tags, only], () => {
    page.value = 1
  })

  async function loadExtras(): Promise<void> {
    const ids = community.entries.value.map((m) => m.identifier)
    if (ids.length === 0) return
    extrasError.value = ''
    const [t, r] = await Promise.allSettled([api.GetMapTags(ids), api.GetRatings(ids)])
    try {
      if (t.status === 'rejected') throw t.reason
      const d = unwrapEnvelope(t.value)
      tagsMap.value = d.tags_map ?? {}
      tagColors.value = d.tag_colors ?? {}
    } catch (err) {
      extrasError.value = '标签加载失败：' + errorText(err)
    }
    if (r.status === 'fulfilled') {
      try {
        ratings.value = unwrapEnvelope(r.value).ratings ?? {}
      } catch {
        // ratings stay as they were
      }
    }
  }

  async function load(force = false): Promise<void> {
    if (force || community.entries.value.length === 0) await (force ? community.store.reload() : community.store.preload())
    await loadExtras()
    // A refresh scans again (the user may have added or removed packages).
    if (loadLaunchConfig().gamePath) void (force ? scan.scan() : scan.known())
  }

  function toggleSelect(id: string): void {
    const next = new Set(selected.value)
    if (next.has(id)) next.delete(id)
    else next.add(id)
    selected.value = next
  }
  /** "全选本页": selects every map of the page, or clears them when all already are. */
  function selectPage(): void {
    const ids = paged.value.items.map((c) => c.id)
    const all = ids.length > 0 && ids.every((id) => selected.value.has(id))
    const next = new Set(selected.value)
    for (const id of ids) {
      if (all) next.delete(id)
      else next.add(id)
    }
    selected.value = next
  }

  return {
    community,
    scan,
    search,
    sort,
    marks,
    tags,
    page,
    pages,
    folderID,
    openFolder,
    share,
    selected,
    shown,
    paged,
    allTags,
    extrasError,
    stateOf,
    load,
    toggleSelect,
    selectPage,
  }
}
