// One group's page: the group record and its servers, the address list for the local data
// source, the details switch kept per group, and copying the group's share link.
import { computed, ref, shallowRef, watch, type Ref } from 'vue'
import { api } from '@/bridge'
import type { GroupServersData } from '@/bridge/types/service-records'
import { serviceUrl } from '@/app/deploy'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { useServerFiltersStore } from '@/stores/serverFilters'
import type { ServerRow } from '../servers'
import { groupLink, groupRows, loadDetailOpen, saveDetailOpen } from './groups'

export function useGroupServers(name: Ref<string>) {
  const store = useServerFiltersStore()
  const group = shallowRef<GroupServersData | null>(null)
  const loading = ref(false)
  const error = ref('')
  const addresses = shallowRef<string[] | null>(null)
  const addressError = ref('')
  const detailOpen = ref(loadDetailOpen(name.value))
  const copied = ref(false)
  const copyError = ref('')

  async function load() {
    loading.value = true
    error.value = ''
    const asked = name.value
    try {
      const d = unwrapEnvelope(await api.GetGroupServers(asked))
      if (asked === name.value) group.value = d
    } catch (err) {
      if (asked === name.value) error.value = errorText(err)
    } finally {
      loading.value = false
    }
    if (store.dataSource === 'local') await loadAddresses()
  }

  /** The local data source queries every address the service lists for the group. */
  async function loadAddresses() {
    addressError.value = ''
    try {
      addresses.value = (await api.GetGroupServerAddresses(name.value)) ?? []
    } catch (err) {
      addresses.value = null
      addressError.value = errorText(err)
    }
  }

  watch(
    () => store.dataSource,
    (src) => {
      if (src === 'local' && addresses.value === null) void loadAddresses()
    },
  )

  const rows = computed<ServerRow[]>(() =>
    groupRows((group.value?.servers ?? null) as ServerRow[] | null, group.value?.hide_players === true, store.dataSource === 'local' ? addresses.value : null),
  )
  /** The list fails with the source it shows: the group record (cloud) or the address list (local). */
  const listError = computed(() => {
    if (store.dataSource !== 'local') return error.value
    return addresses.value === null ? addressError.value || error.value : ''
  })

  function setDetailOpen(open: boolean) {
    detailOpen.value = open
    saveDetailOpen(name.value, open)
  }

  let copyTimer: ReturnType<typeof setTimeout> | undefined
  async function copyLink() {
    copyError.value = ''
    try {
      await navigator.clipboard.writeText(groupLink(serviceUrl(), name.value))
      copied.value = true
      clearTimeout(copyTimer)
      copyTimer = setTimeout(() => (copied.value = false), 2000)
    } catch (err) {
      copyError.value = `复制失败：${errorText(err)}`
    }
  }

  return { group, loading, error, listError, rows, detailOpen, setDetailOpen, copied, copyError, copyLink, load, link: computed(() => groupLink(serviceUrl(), name.value)) }
}
