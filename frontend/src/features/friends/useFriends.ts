// The friends page's state: the friends list for the chosen filter (or the friends in a game,
// for the servers view), the addresses of the member's favourite servers (to mark friends on
// them), and the Steam user card of the account or of a chosen friend.
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { SteamFriendsData, SteamUserData } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { codeState, friendServers, friendsOnFavorites, sortFriends } from './friends'

export type FriendFilter = 'all' | 'online' | 'ingame'
export const FILTERS: { id: FriendFilter; label: string }[] = [
  { id: 'all', label: '全部' },
  { id: 'online', label: '在线' },
  { id: 'ingame', label: '游戏中' },
]

export function useFriends() {
  const data = shallowRef<SteamFriendsData | null>(null)
  const loading = ref(false)
  const error = ref('')
  const filter = ref<FriendFilter>('all')
  const favourites = shallowRef<string[]>([])
  const user = shallowRef<SteamUserData | null>(null)
  const userID = ref('')
  const userLoading = ref(false)
  const userError = ref('')
  let asked = 0

  const state = computed(() => (data.value ? codeState(data.value.code, data.value.message) : null))
  const friends = computed(() => sortFriends(data.value?.friends ?? []))
  const onFavourite = computed(() => friendsOnFavorites(friends.value, favourites.value))
  const servers = computed(() => friendServers(friends.value))

  async function load(refresh = false, which: FriendFilter = filter.value) {
    const ticket = ++asked
    loading.value = true
    error.value = ''
    try {
      const d = unwrapEnvelope(await api.GetFriends(which, refresh))
      if (ticket !== asked) return
      data.value = d
      if (!userID.value && d?.code === 'ok' && d.steamid) void openUser(d.steamid)
    } catch (err) {
      if (ticket === asked) error.value = errorText(err)
    } finally {
      if (ticket === asked) loading.value = false
    }
  }

  // Marking friends on favourite servers is a bonus: without the folders nothing is marked.
  async function loadFavourites() {
    try {
      const folders = unwrapEnvelope(await api.GetServerFavorites())?.folders ?? []
      favourites.value = folders.flatMap((f) => f.servers ?? [])
    } catch {
      favourites.value = []
    }
  }

  async function openUser(steamid: string) {
    userID.value = steamid
    userLoading.value = true
    userError.value = ''
    try {
      const d = unwrapEnvelope(await api.GetSteamUser(steamid))
      if (userID.value !== steamid) return
      if (d?.code && d.code !== 'ok') {
        user.value = null
        userError.value = d.message || '未找到该 Steam 用户'
      } else user.value = d
    } catch (err) {
      if (userID.value === steamid) {
        user.value = null
        userError.value = errorText(err)
      }
    } finally {
      if (userID.value === steamid) userLoading.value = false
    }
  }

  return { data, loading, error, filter, state, friends, onFavourite, servers, user, userID, userLoading, userError, load, loadFavourites, openUser }
}
