// The update offer: checked once at start; shown when a newer version exists that the user
// has not chosen to ignore. Settings can reopen it with the last result.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import { errorText } from '@/lib/errors'
import { KEYS, readText, writeText } from '@/lib/storage'
import type { UpdateInfo } from '@/bridge/types/service'

export type UpdatePhase = 'offer' | 'updating' | 'done'

export const useUpdateStore = defineStore('update', () => {
  const info = ref<UpdateInfo | null>(null)
  const open = ref(false)
  const phase = ref<UpdatePhase>('offer')
  const error = ref('')
  /** False for a package-managed installation: the offer then points to the package manager. */
  const selfUpdate = computed(() => !info.value?.packageManaged)

  async function check(): Promise<void> {
    try {
      info.value = await api.CheckUpdate()
    } catch (err) {
      console.warn('[update] check failed', err)
      return
    }
    const i = info.value
    if (i?.hasUpdate && i.remoteVersion !== readText(KEYS.skippedUpdate)) show()
  }

  function show(): void {
    phase.value = 'offer'
    error.value = ''
    open.value = true
  }

  function skip(): void {
    if (info.value) writeText(KEYS.skippedUpdate, info.value.remoteVersion)
    open.value = false
  }

  function later(): void {
    open.value = false
  }

  async function updateNow(): Promise<void> {
    phase.value = 'updating'
    error.value = ''
    try {
      await api.DoUpdate()
      phase.value = 'done'
    } catch (err) {
      error.value = errorText(err)
      phase.value = 'offer'
    }
  }

  return { info, open, phase, error, selfUpdate, check, show, skip, later, updateNow }
})
