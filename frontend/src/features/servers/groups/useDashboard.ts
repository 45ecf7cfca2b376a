// The groups page: every group of the service (searchable) and the public group panel.
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { PublicGroupPanelItem, ServerGroupInfo } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { searchGroups } from './groups'

export function useDashboard() {
  const groups = shallowRef<ServerGroupInfo[]>([])
  const groupsLoading = ref(false)
  const groupsError = ref('')
  const search = ref('')
  const shown = computed(() => searchGroups(groups.value, search.value))

  const panel = shallowRef<PublicGroupPanelItem[]>([])
  const panelLoading = ref(false)
  const panelError = ref('')

  async function loadGroups() {
    groupsLoading.value = true
    groupsError.value = ''
    try {
      groups.value = unwrapEnvelope(await api.GetGroups()) ?? []
    } catch (err) {
      groupsError.value = errorText(err)
    } finally {
      groupsLoading.value = false
    }
  }

  async function loadPanel() {
    panelLoading.value = true
    panelError.value = ''
    try {
      panel.value = unwrapEnvelope(await api.GetPublicGroupPanel())?.groups ?? []
    } catch (err) {
      panelError.value = errorText(err)
    } finally {
      panelLoading.value = false
    }
  }

  return { groups, groupsLoading, groupsError, search, shown, loadGroups, panel, panelLoading, panelError, loadPanel }
}
