// What the window frame shows for the current page: its refresh action and a counter that
// re-creates the page when it must be reloaded in place.
import { defineStore } from 'pinia'
import { onBeforeUnmount, ref, shallowRef } from 'vue'

export const useChromeStore = defineStore('chrome', () => {
  const refresh = shallowRef<(() => unknown) | null>(null)
  const refreshing = ref(false)
  const reloadKey = ref(0)

  async function runRefresh() {
    if (!refresh.value || refreshing.value) return
    refreshing.value = true
    try {
      await refresh.value()
    } finally {
      refreshing.value = false
    }
  }

  function reloadPage() {
    reloadKey.value++
  }

  return { refresh, refreshing, reloadKey, runRefresh, reloadPage }
})

/** A page offers "刷新" in the title bar while it is shown. */
export function usePageRefresh(action: () => unknown): void {
  const chrome = useChromeStore()
  chrome.refresh = action
  onBeforeUnmount(() => {
    if (chrome.refresh === action) chrome.refresh = null
  })
}
