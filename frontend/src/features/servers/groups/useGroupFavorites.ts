// The member's favourite groups: the list (signed-in members only) and adding or removing one.
import { computed, ref, shallowRef, watch } from 'vue'
import { api } from '@/bridge'
import type { GroupFavListItem } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { useSessionStore } from '@/stores/session'

export const SIGN_IN_FOR_FAVORITES = '登录站点账号后可收藏组服'

export function useGroupFavorites() {
  const session = useSessionStore()
  const names = shallowRef<string[]>([])
  const items = shallowRef<GroupFavListItem[]>([])
  const loading = ref(false)
  const error = ref('')
  /** The group whose star is being switched. */
  const busy = ref('')
  const actionError = ref('')
  const actionGroup = ref('')
  const keys = computed(() => new Set(names.value.map((n) => n.trim().toLowerCase())))

  async function load() {
    error.value = ''
    if (!session.signedIn) {
      names.value = []
      items.value = []
      return
    }
    loading.value = true
    try {
      const d = unwrapEnvelope(await api.GetGroupFavorites())
      names.value = d.groups ?? []
      items.value = d.items ?? []
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  const isFavorite = (name: string) => keys.value.has(name.trim().toLowerCase())

  /** Adds or removes the star; the list is read again so counts and order match the service. */
  async function toggle(name: string) {
    if (busy.value) return
    actionError.value = ''
    actionGroup.value = name
    if (!session.signedIn) {
      actionError.value = SIGN_IN_FOR_FAVORITES
      return
    }
    busy.value = name
    try {
      unwrapEnvelope(await (isFavorite(name) ? api.RemoveGroupFavorite(name) : api.AddGroupFavorite(name)))
      await load()
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  // Signing in or out while the page is open (or the start-up check finishing late) reads them again.
  watch(
    () => session.signedIn,
    () => void load(),
  )

  return { names, items, loading, error, busy, actionError, actionGroup, isFavorite, load, toggle, signedIn: computed(() => session.signedIn) }
}
