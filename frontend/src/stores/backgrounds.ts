// Backgrounds: the user's own picture or video (served under "/custom-bg/" with a counter
// that changes on every change), the random main background and the group background switch.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import { KEYS, loadRandomBgUrls, readFlag, writeJSON, writeText } from '@/lib/storage'
import type { BgInfo } from '@/bridge/types/service'

export const useBackgroundsStore = defineStore('backgrounds', () => {
  const custom = ref<BgInfo | null>(null)
  const version = ref(0)
  const randomEnabled = ref(readFlag(KEYS.randomBgEnabled, false))
  const randomUrls = ref<string[]>(loadRandomBgUrls())
  const groupBgEnabled = ref(readFlag(KEYS.groupBgEnabled, true))
  /** The random background shown now, resolved. */
  const randomCurrent = ref('')
  const tried = new Set<string>()

  const customUrl = computed(() =>
    custom.value ? `/custom-bg/${encodeURIComponent(custom.value.filename)}?v=${version.value}` : '',
  )

  async function loadCustom(): Promise<void> {
    try {
      custom.value = (await api.GetBgImage()) ?? null
    } catch (err) {
      console.warn('[bg] custom background unknown', err)
      custom.value = null
    }
    version.value++
  }

  async function pickCustom(): Promise<void> {
    const info = await api.PickBgImage()
    if (!info) return
    custom.value = info
    version.value++
  }

  async function clearCustom(): Promise<void> {
    await api.ClearBgImage()
    custom.value = null
    version.value++
  }

  /** Picks an address not tried yet and resolves it; empty when none is left. */
  async function nextRandom(): Promise<string> {
    const left = randomUrls.value.filter((u) => !tried.has(u))
    if (left.length === 0) {
      randomCurrent.value = ''
      return ''
    }
    const pick = left[Math.floor(Math.random() * left.length)]!
    tried.add(pick)
    let resolved = pick
    try {
      resolved = (await api.ResolveLauncherBgURL(pick)) || pick
    } catch {
      // the address itself
    }
    randomCurrent.value = resolved
    return resolved
  }

  /** A new random background from the whole list. */
  function shuffle(): Promise<string> {
    tried.clear()
    return nextRandom()
  }

  function setRandomEnabled(on: boolean) {
    randomEnabled.value = on
    writeText(KEYS.randomBgEnabled, on ? 'true' : 'false')
  }
  function setRandomUrls(urls: string[]) {
    randomUrls.value = urls
    writeJSON(KEYS.randomBgUrls, urls)
    tried.clear()
  }
  function setGroupBgEnabled(on: boolean) {
    groupBgEnabled.value = on
    writeText(KEYS.groupBgEnabled, on ? 'true' : 'false')
  }

  return {
    custom, customUrl, version, randomEnabled, randomUrls, groupBgEnabled, randomCurrent,
    loadCustom, pickCustom, clearCustom, nextRandom, shuffle, setRandomEnabled, setRandomUrls, setGroupBgEnabled,
  }
})
