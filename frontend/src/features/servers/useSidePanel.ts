// The map side panel's state: the live query of one server, the servers on its map, the map
// entry with comments, rating and download lines, and the user's server favourites.
import { computed, ref, shallowRef, watch, type Ref } from 'vue'
import { api } from '@/bridge'
import type { A2SPlayer } from '@/bridge/types/servers'
import type { Comment, MapEntry, MapStatusEntry, RatingInfo, ServerFavFolder } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { useMapsStore } from '@/stores/maps'
import { useSessionStore } from '@/stores/session'
import { useServerFiltersStore } from '@/stores/serverFilters'
import { buildMapIndex, catalogueEntry, downloadLines } from './connectCheck'
import { guestKey, serversOnMap, threadComments } from './sidePanel'
import { connectNow } from './useConnect'
import type { ServerRow } from './servers'

export interface LiveDetail {
  online: boolean
  name: string
  map: string
  players_online: number
  players_max: number
  ping: number
  game_desc: string
  version: string
  vac: number
  player_list: A2SPlayer[]
}

export function useSidePanel(server: Ref<ServerRow>) {
  const session = useSessionStore()
  const maps = useMapsStore()
  const store = useServerFiltersStore()
  const detail = shallowRef<LiveDetail | null>(null)
  const detailLoading = ref(false)
  const detailError = ref('')
  const related = shallowRef<ServerRow[]>([])
  const comments = shallowRef<Comment[]>([])
  const commentsError = ref('')
  const rating = shallowRef<RatingInfo | null>(null)
  const folders = shallowRef<ServerFavFolder[]>([])
  const busy = ref('')
  const actionError = ref('')

  // The live answer knows the map when the list's row does not (an offline row, a stale list).
  const mapOf = computed(() => detail.value?.map || server.value.map)
  const entry = computed<MapEntry | undefined>(() =>
    catalogueEntry(mapOf.value, buildMapIndex(Array.isArray(maps.list) ? (maps.list as MapEntry[]) : [])),
  )
  const lines = computed(() =>
    downloadLines(entry.value, (maps.status ?? null) as Record<string, MapStatusEntry | null> | null, window.__OVNQ_MAP_MIRROR__ || undefined),
  )
  const threads = computed(() => threadComments(comments.value.filter((c) => !c.deleted)))
  const key = () => (session.signedIn ? '' : guestKey())

  async function loadDetail() {
    detailLoading.value = true
    detailError.value = ''
    const address = server.value.server_address
    try {
      const live = await api.QueryServerDetailLocally(address)
      if (live?.success && live.data) detail.value = { ...live.data, player_list: live.data.player_list ?? [] }
      else throw new Error('服务器无响应')
    } catch (err) {
      try {
        const d = unwrapEnvelope(await api.GetServerDetail(address))
        detail.value = { ...d, player_list: (d.player_list ?? []).map((p) => ({ ...p, duration: Number(p.duration) || 0 })) }
      } catch {
        detail.value = null
        detailError.value = errorText(err)
      }
    } finally {
      detailLoading.value = false
    }
  }

  async function loadRelated() {
    try {
      related.value = serversOnMap(await store.publicList.get(), mapOf.value, server.value.server_address)
    } catch {
      related.value = []
    }
  }

  async function loadComments() {
    const id = entry.value?.identifier
    comments.value = []
    rating.value = null
    if (!id) return
    commentsError.value = ''
    try {
      comments.value = unwrapEnvelope(await api.GetComments(id, 50, key()))?.comments ?? []
    } catch (err) {
      commentsError.value = errorText(err)
    }
    try {
      rating.value = unwrapEnvelope(await api.GetRatings([id]))?.ratings?.[id] ?? null
    } catch {
      rating.value = null
    }
  }

  async function loadFolders() {
    folders.value = []
    if (!session.signedIn) return
    try {
      folders.value = unwrapEnvelope(await api.GetServerFavorites())?.folders ?? []
    } catch {
      folders.value = []
    }
  }

  async function act(name: string, fn: () => Promise<unknown>) {
    busy.value = name
    actionError.value = ''
    try {
      await fn()
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  const connect = () => act('connect', () => connectNow(server.value.server_address))
  const toggleFavorite = (f: ServerFavFolder) =>
    act('fav:' + f.id, async () => {
      const address = server.value.server_address
      const has = (f.servers ?? []).includes(address)
      unwrapEnvelope(has ? await api.RemoveServerFavItem(f.id, address) : await api.AddServerFavItem({ folder_id: f.id, server_id: address }))
      await loadFolders()
    })
  const postComment = (content: string, parent = 0) =>
    act('comment', async () => {
      const text = content.trim()
      if (!text) throw new Error('请输入评论内容')
      const g = key()
      unwrapEnvelope(await api.SubmitComment({ item_id: entry.value!.identifier, content: text, parent_id: parent, ...(g ? { guest_key: g } : {}) }))
      await loadComments()
    })
  const deleteComment = (c: Comment) =>
    act('del:' + c.id, async () => {
      const g = key()
      unwrapEnvelope(await api.DeleteComment({ comment_id: c.id, ...(g ? { guest_key: g } : {}) }))
      await loadComments()
    })
  const likeComment = (c: Comment) =>
    act('like:' + c.id, async () => {
      const g = key()
      unwrapEnvelope(await api.ToggleCommentLike({ comment_id: c.id, ...(g ? { guest_key: g } : {}) }))
      await loadComments()
    })
  const rate = (stars: number) =>
    act('rate', async () => {
      const g = key()
      unwrapEnvelope(await api.SetRating({ map_id: entry.value!.identifier, rating: stars, ...(g ? { rater_key: g } : {}) }))
      await loadComments()
    })

  watch(
    () => server.value.server_address,
    () => {
      detail.value = null
      void loadDetail().then(loadRelated)
      void loadFolders()
    },
    { immediate: true },
  )
  watch(() => entry.value?.identifier, () => void loadComments(), { immediate: true })

  return {
    mapOf, detail, detailLoading, detailError, related, entry, lines, threads, commentsError, rating, folders,
    busy, actionError, signedIn: computed(() => session.signedIn),
    loadDetail, connect, toggleFavorite, postComment, deleteComment, likeComment, rate,
  }
}
