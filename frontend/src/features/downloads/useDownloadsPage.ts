// The download page's actions over the downloads store: each action's running state and its
// error, shown next to the control that failed; the folder typed by hand when no dialog can
// be opened.
import { reactive, ref } from 'vue'
import { errorText } from '@/lib/errors'
import { useDownloadsStore } from '@/stores/downloads'

export function useDownloadsPage() {
  const store = useDownloadsStore()
  /** Running actions: "dir", "open", "pending", "clear", or a task id. */
  const busy = reactive(new Set<string>())
  /** Errors by the same keys. */
  const errors = reactive<Record<string, string>>({})
  /** The folder field; shown for typing when picking is not possible. */
  const typedDir = ref('')
  const typing = ref(false)

  async function run(key: string, action: () => Promise<unknown>): Promise<boolean> {
    busy.add(key)
    delete errors[key]
    try {
      await action()
      return true
    } catch (err) {
      errors[key] = errorText(err)
      return false
    } finally {
      busy.delete(key)
    }
  }

  async function pickDir() {
    const ok = await run('dir', () => store.pickDir())
    if (!ok) {
      // Without native dialogs (browser mode) the folder is typed instead.
      typedDir.value = store.saveDir
      typing.value = true
    }
  }

  async function saveTypedDir() {
    const path = typedDir.value.trim()
    if (!path) {
      errors.dir = '请输入下载目录的完整路径'
      return
    }
    if (await run('dir', () => store.setDir(path))) typing.value = false
  }

  function startTyping() {
    typedDir.value = store.saveDir
    typing.value = true
    delete errors.dir
  }

  return {
    store,
    busy,
    errors,
    typedDir,
    typing,
    pickDir,
    saveTypedDir,
    startTyping,
    openDir: () => run('open', () => store.openDir()),
    cancel: (id: string) => run(id, () => store.cancel(id)),
    pause: (id: string) => run(id, () => store.pause(id)),
    resume: (id: string) => run(id, () => store.resume(id)),
    cancelPending: () => run('pending', () => store.cancelPending()),
    clearFinished: () => run('clear', () => store.clearFinished()),
  }
}
