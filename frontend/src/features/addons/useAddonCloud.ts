// State of the cloud records page: workshop details of the recorded items, the check panel
// and its selection, installing, forgetting, removing, reordering and the order sync.
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import { errorText } from '@/lib/errors'
import { KEYS, loadLaunchConfig, readFlag } from '@/lib/storage'
import { useDownloadsStore } from '@/stores/downloads'
import { useSessionStore } from '@/stores/session'
import { useWsInstallsStore } from '@/stores/wsInstalls'
import { enqueueDownload, loadRegistry } from '@/features/downloads/autoInstall'
import { moveItem } from './addons'
import {
  buildRows,
  checkSelection,
  companionImageName,
  downloadable,
  listWithout,
  namesOf,
  planOrderSync,
  scanEntries,
  syncReport,
  unchangedReport,
  workshopFileName,
  type CloudRow,
  type WorkshopMiniItem,
} from './cloud'
import { NO_GAME_PATH } from './useMyAddons'

/** Page keys of the workshop downloads (shared with the workshop pages). */
export const WS_KEYS = { imageCompanion: 'ws_image_companion', nameTakeover: 'ws_name_takeover' } as const

export function useAddonCloud() {
  const installs = useWsInstallsStore()
  const session = useSessionStore()
  const downloads = useDownloadsStore()

  const details = shallowRef<Record<string, WorkshopMiniItem>>({})
  const notReturned = shallowRef<Set<string>>(new Set())
  const loading = ref(false)
  const error = ref('')
  const notice = ref('')
  const actionError = ref('')
  const checking = ref(false)
  const panelOpen = ref(false)
  const selected = ref<Set<string>>(new Set())
  const processing = ref(false)
  const syncing = ref(false)

  /** Items whose download is still going or whose installation runs. */
  const installingIDs = computed(() => {
    const reg = loadRegistry()
    const ids = new Set(installs.installing)
    for (const t of downloads.tasks) {
      const e = reg[t.id]
      if (e?.kind === 'workshop' && e.itemID && (t.status === 'pending' || t.status === 'running' || t.status === 'paused')) ids.add(e.itemID)
    }
    return ids
  })

  const rows = computed<CloudRow[]>(() =>
    buildRows({
      records: installs.records,
      local: installs.localByName,
      details: details.value,
      notReturned: notReturned.value,
      installing: installingIDs.value,
    }),
  )
  const autoInstallOn = computed(() => readFlag(KEYS.autoInstallWorkshop, true))

  async function fetchDetails(): Promise<void> {
    const ids = installs.ordered.map((r) => r.item_id)
    if (ids.length === 0) {
      details.value = {}
      notReturned.value = new Set()
      return
    }
    const res = await api.WorkshopGetItems(ids, 1, ids.length)
    const map: Record<string, WorkshopMiniItem> = {}
    for (const it of res?.items ?? []) map[it.id] = it
    details.value = map
    notReturned.value = new Set(ids.filter((id) => !map[id]))
  }

  async function open(): Promise<void> {
    error.value = ''
    if (!session.signedIn) {
      installs.clear()
      return
    }
    loading.value = true
    try {
      await installs.reload()
      await fetchDetails()
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  async function check(): Promise<void> {
    checking.value = true
    actionError.value = ''
    try {
      if (installs.loaded) await installs.refreshLocal()
      else await installs.reload()
      await fetchDetails()
      panelOpen.value = true
      selected.value = checkSelection(rows.value)
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      checking.value = false
    }
  }

  function toggle(id: string, on: boolean): void {
    const next = new Set(selected.value)
    if (on) next.add(id)
    else next.delete(id)
    selected.value = next
  }

  function selectAll(on: boolean): void {
    selected.value = on ? new Set(rows.value.map((r) => r.id)) : new Set()
  }

  async function download(list: CloudRow[]): Promise<void> {
    const takeover = readFlag(WS_KEYS.nameTakeover, false)
    const companion = readFlag(WS_KEYS.imageCompanion, true)
    for (const r of list) {
      await enqueueDownload(r.downloadURL, workshopFileName(r.title, r.id, takeover), 'workshop', r.id)
      if (companion && r.preview) {
        await enqueueDownload(r.preview, companionImageName(r.title, r.id, r.preview, takeover), 'workshop-image', r.id)
      }
    }
  }

  async function installSelected(): Promise<void> {
    actionError.value = ''
    notice.value = ''
    const list = downloadable(rows.value, selected.value)
    if (list.length === 0) {
      actionError.value = '选中项里没有可下载的物品'
      return
    }
    processing.value = true
    try {
      await download(list)
      notice.value = `已添加 ${list.length} 个下载任务，完成后自动安装`
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      processing.value = false
    }
  }

  async function installOne(row: CloudRow): Promise<void> {
    actionError.value = ''
    if (!row.downloadURL) {
      actionError.value = '该物品没有可用的下载地址'
      return
    }
    try {
      await download([row])
      notice.value = `已添加下载任务：${row.title}`
    } catch (err) {
      actionError.value = errorText(err)
    }
  }

  async function forgetSelected(): Promise<void> {
    processing.value = true
    actionError.value = ''
    const errors: string[] = []
    for (const id of [...selected.value]) {
      try {
        await installs.forget(id)
      } catch (err) {
        errors.push(`${id}：${errorText(err)}`)
      }
    }
    selected.value = new Set()
    if (errors.length) actionError.value = errors.join('；')
    processing.value = false
  }

  /** Removes one row with its local files; returns the message to show. */
  async function remove(row: CloudRow): Promise<{ ok: boolean; text: string }> {
    const game = loadLaunchConfig().gamePath
    try {
      if (game) {
        await installs.refreshLocal()
        const files = namesOf(row.id, installs.localByName)
        if (files.length) {
          const removed = (await api.DeleteAddonFilesAndImages(game, files)) ?? []
          let listNote = ''
          if (removed.length) {
            try {
              const entries = (await api.GetAddonList(game)) ?? []
              const next = listWithout(entries, removed)
              if (next) await api.SaveAddonList(game, next)
            } catch (err) {
              listNote = 'addonlist.txt 清理失败：' + errorText(err)
            }
          }
          const failed = files.filter((f) => !removed.includes(f))
          if (failed.length) {
            await installs.refreshLocal()
            const text = '以下文件删除失败（游戏可能正在运行）：' + failed.join('、')
            return { ok: false, text: listNote ? `${text}；${listNote}` : text }
          }
          if (listNote) actionError.value = listNote
        }
      }
      await installs.forget(row.id)
      const d = { ...details.value }
      delete d[row.id]
      details.value = d
      return { ok: true, text: `已移除「${row.title}」` }
    } catch (err) {
      await installs.refreshLocal().catch(() => undefined)
      return { ok: false, text: errorText(err) }
    }
  }

  async function reorder(from: number, to: number): Promise<void> {
    actionError.value = ''
    const ids = moveItem(
      installs.ordered.map((r) => r.item_id),
      from,
      to,
    )
    try {
      await installs.saveOrder(ids)
    } catch (err) {
      actionError.value = errorText(err)
      await installs.reload().catch(() => undefined)
    }
  }

  async function syncOrder(): Promise<void> {
    const game = loadLaunchConfig().gamePath
    notice.value = ''
    actionError.value = ''
    if (!game) {
      actionError.value = NO_GAME_PATH
      return
    }
    syncing.value = true
    try {
      await installs.refreshLocal()
      const orderBefore = installs.ordered.map((r) => r.item_id).join(',')
      const entries = (await api.GetAddonList(game)) ?? []
      const scan = scanEntries(
        entries.map((e) => e.name),
        installs.localByName,
        installs.records,
      )
      let removed: string[] = []
      if (scan.duplicates.length) {
        removed = (await api.DeleteAddonFiles(game, scan.duplicates)) ?? []
        if (removed.length) await installs.refreshLocal()
      }
      const failed = scan.duplicates.filter((n) => !removed.includes(n))
      const ids = installs.ordered.map((r) => r.item_id)
      const plan = planOrderSync(entries, removed, ids, scan.entryOf)
      if (!plan.changed && removed.length === 0) {
        notice.value = unchangedReport(plan, failed)
        return
      }
      await api.SaveAddonList(game, plan.list)
      const meanwhile = installs.ordered.map((r) => r.item_id).join(',') !== orderBefore
      notice.value = syncReport({ plan, removedDuplicates: removed, failedDuplicates: failed, orderChangedMeanwhile: meanwhile })
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      syncing.value = false
    }
  }

  return {
    rows,
    loading,
    error,
    notice,
    actionError,
    checking,
    panelOpen,
    selected,
    processing,
    syncing,
    autoInstallOn,
    installingIDs,
    open,
    check,
    toggle,
    selectAll,
    installSelected,
    installOne,
    forgetSelected,
    remove,
    reorder,
    syncOrder,
  }
}
