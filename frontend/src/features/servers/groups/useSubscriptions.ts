// The followed groups (group_servers.json beside the program): the list, following a group by
// its share link ("检测", then "保存"), unfollowing, and the title a user gives a followed group.
import { ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { GroupSubscription } from '@/bridge/types/servers'
import { errorText } from '@/lib/errors'
import { sameGroup, withoutSubscription, withSubscription } from './groups'

export function useSubscriptions() {
  const list = shallowRef<GroupSubscription[]>([])
  const loading = ref(false)
  const error = ref('')
  const busy = ref('')
  const actionError = ref('')
  const savedPath = ref('')

  async function load() {
    loading.value = true
    error.value = ''
    try {
      list.value = (await api.GetGroupSubscriptions()) ?? []
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  // Runs one change with its busy mark, then reads the list again; the failure shows beside it.
  async function change(key: string, call: () => Promise<unknown>): Promise<boolean> {
    busy.value = key
    actionError.value = ''
    try {
      await call()
      await load()
      return true
    } catch (err) {
      actionError.value = errorText(err)
      return false
    } finally {
      busy.value = ''
    }
  }

  const save = (next: GroupSubscription[], key: string) =>
    change(key, async () => {
      savedPath.value = await api.SaveGroupSubscriptions(next)
    })

  const find = (name: string) => list.value.find((s) => sameGroup(s.group_name, name))
  const follow = (sub: GroupSubscription) => save(withSubscription(list.value, sub), 'save')
  const unfollow = (name: string) => save(withoutSubscription(list.value, name), 'remove:' + name)

  const rename = (name: string, title: string) => change('rename', () => api.UpdateGroupSubscriptionTitle(name, title))

  return { list, loading, error, busy, actionError, savedPath, load, find, follow, unfollow, rename }
}

/** "检测": reads the group from a pasted share link without saving anything. */
export function useLinkCheck() {
  const link = ref('')
  const checking = ref(false)
  const error = ref('')
  const found = ref<GroupSubscription | null>(null)

  async function check() {
    checking.value = true
    error.value = ''
    found.value = null
    try {
      found.value = await api.CheckGroupLink(link.value)
    } catch (err) {
      error.value = errorText(err)
    } finally {
      checking.value = false
    }
  }

  function reset() {
    link.value = ''
    found.value = null
    error.value = ''
  }

  return { link, checking, error, found, check, reset }
}
