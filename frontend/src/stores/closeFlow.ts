// Closing the window (title bar, window manager): ask, or hide to the tray, or quit, as the
// close preferences say.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { api } from '@/bridge'
import { errorText } from '@/lib/errors'
import { loadClosePrefs, saveClosePrefs } from '@/lib/storage'

export const useCloseFlowStore = defineStore('closeFlow', () => {
  const dialogOpen = ref(false)
  const error = ref('')
  const busy = ref(false)

  async function act(toTray: boolean): Promise<void> {
    busy.value = true
    try {
      if (toTray) await api.CloseToTray()
      else await api.QuitApp()
      dialogOpen.value = false
      error.value = ''
    } catch (err) {
      error.value = errorText(err)
      dialogOpen.value = true
    } finally {
      busy.value = false
    }
  }

  async function requestClose(): Promise<void> {
    const prefs = loadClosePrefs()
    if (prefs.askBeforeClose) {
      error.value = ''
      dialogOpen.value = true
      return
    }
    await act(prefs.closeToTray)
  }

  /** The dialog's choice; with "不再询问" it becomes the stored action. */
  async function choose(toTray: boolean, dontAskAgain: boolean): Promise<void> {
    if (dontAskAgain) saveClosePrefs({ closeToTray: toTray, askBeforeClose: false })
    await act(toTray)
  }

  function cancel(): void {
    dialogOpen.value = false
  }

  return { dialogOpen, error, busy, requestClose, choose, cancel }
})
