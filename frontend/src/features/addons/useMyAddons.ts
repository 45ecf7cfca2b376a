// State of the local add-on list. It lives at module level so that unsaved changes (order,
// on/off) survive leaving the page; the page reloads from disk only when nothing is pending.
import { computed, ref, shallowRef } from 'vue'
import { api, on } from '@/bridge'
import type { AddonConflict, VPKFileEntry } from '@/bridge/types/addons'
import { errorText } from '@/lib/errors'
import { loadLaunchConfig } from '@/lib/storage'
import { useSessionStore } from '@/stores/session'
import { useWsInstallsStore } from '@/stores/wsInstalls'
import {
  addonPath,
  changedNames,
  conflictedNames,
  conflictPairs,
  EMPTY_FILTER,
  filterAddons,
  isDirty,
  letWin,
  moveItem,
  type AddonEntry,
  type AddonFilter,
} from './addons'

export const NO_GAME_PATH = '未配置游戏路径，请先在启动页 → 菜单 → 本地路径中设置'
export const NO_ADDONINFO = '该模组没有 addoninfo.txt'

const rows = shallowRef<AddonEntry[]>([])
const saved = shallowRef<AddonEntry[]>([])
const loaded = ref(false)
const loading = ref(false)
const progress = ref<{ current: number; total: number } | null>(null)
const error = ref('')
const saving = ref(false)
const saveError = ref('')
const saveNote = ref('')
const conflicts = shallowRef<Record<string, AddonConflict[]> | null>(null)
const conflictsLoading = ref(false)
const conflictError = ref('')
const filter = ref<AddonFilter>({ ...EMPTY_FILTER })
const actionError = ref('')
let reading: Promise<void> | null = null

export interface AddonDetails {
  name: string
  title: string
  info: string
  infoMissing: boolean
  files: VPKFileEntry[]
  filesError: string
  loading: boolean
}

function gamePath(): string {
  return loadLaunchConfig().gamePath
}

export function useMyAddons() {
  const dirty = computed(() => loaded.value && isDirty(saved.value, rows.value))
  const changed = computed(() => changedNames(saved.value, rows.value))
  const pairs = computed(() => conflictPairs(conflicts.value, rows.value))
  const conflicted = computed(() => conflictedNames(pairs.value))
  const shown = computed(() => filterAddons(rows.value, filter.value, conflicted.value))
  const hasGame = computed(() => gamePath() !== '')

  // One reading at a time: a page mounted twice while the first reading runs (start-up can do
  // that) shares it, so a late second answer cannot overwrite edits made after the first.
  function load(force = false): Promise<void> {
    if (!force && loaded.value && dirty.value) return Promise.resolve()
    if (!reading) reading = readFromDisk().finally(() => (reading = null))
    return reading
  }

  async function readFromDisk(): Promise<void> {
    const game = gamePath()
    error.value = ''
    saveNote.value = ''
    if (!game) {
      error.value = NO_GAME_PATH
      return
    }
    loading.value = true
    progress.value = null
    const stop = on('addon:load-progress', (p) => {
      progress.value = { current: p.current, total: p.total }
    })
    try {
      const list = (await api.GetAddonListWithProgress(game)) ?? []
      rows.value = list
      saved.value = list
      loaded.value = true
      conflicts.value = null
    } catch (err) {
      error.value = errorText(err)
    } finally {
      stop()
      loading.value = false
      progress.value = null
    }
  }

  async function save(): Promise<boolean> {
    saving.value = true
    saveError.value = ''
    saveNote.value = ''
    try {
      const list = rows.value
      await api.SaveAddonList(gamePath(), list)
      saved.value = list
      saveNote.value = '已保存到 addonlist.txt'
      return true
    } catch (err) {
      saveError.value = errorText(err)
      return false
    } finally {
      saving.value = false
    }
  }

  function revert(): void {
    rows.value = saved.value
  }

  function setEnabled(name: string, enabled: boolean): void {
    rows.value = rows.value.map((r) => (r.name === name ? { ...r, enabled } : r))
  }

  function move(from: number, to: number): void {
    rows.value = moveItem(rows.value, from, to)
  }

  function preferOver(loser: string, winner: string): void {
    rows.value = letWin(rows.value, loser, winner)
  }

  async function checkConflicts(): Promise<void> {
    conflictsLoading.value = true
    conflictError.value = ''
    try {
      conflicts.value = (await api.GetAddonConflicts(gamePath(), rows.value.map((r) => r.name))) ?? {}
    } catch (err) {
      conflictError.value = errorText(err)
    } finally {
      conflictsLoading.value = false
    }
  }

  async function details(row: AddonEntry): Promise<AddonDetails> {
    const path = addonPath(gamePath(), row.name)
    const out: AddonDetails = { name: row.name, title: row.title, info: '', infoMissing: false, files: [], filesError: '', loading: false }
    const [info, files] = await Promise.allSettled([api.ReadVPKTextFile(path, 'addoninfo.txt'), api.ListVPKFiles(path)])
    if (info.status === 'fulfilled' && info.value.trim() !== '') out.info = info.value
    else out.infoMissing = true
    if (files.status === 'fulfilled') out.files = files.value ?? []
    else out.filesError = errorText(files.reason)
    return out
  }

  /** The cloud record an add-on file belongs to, if any (records loaded when signed in). */
  async function cloudItemOf(name: string): Promise<string> {
    if (!useSessionStore().signedIn) return ''
    const installs = useWsInstallsStore()
    await installs.refresh().catch(() => undefined)
    return installs.localByName[name] ?? ''
  }

  /**
   * Deletes the package and its picture, takes it off the list and, for a cloud item,
   * forgets the record. Returns the error text, or "" when done.
   */
  async function remove(name: string, cloudID: string): Promise<string> {
    const game = gamePath()
    try {
      const removed = (await api.DeleteAddonFilesAndImages(game, [name])) ?? []
      if (!removed.includes(name)) return `无法删除 ${name}（游戏可能正在运行）`
      await api.RemoveAddonListEntries(game, [name])
      rows.value = rows.value.filter((r) => r.name !== name)
      saved.value = saved.value.filter((r) => r.name !== name)
      if (conflicts.value) conflicts.value = null
      if (cloudID) await useWsInstallsStore().forget(cloudID)
      return ''
    } catch (err) {
      return errorText(err)
    }
  }

  async function openFile(name: string): Promise<void> {
    actionError.value = ''
    try {
      await api.OpenAddonFile(gamePath(), name)
    } catch (err) {
      actionError.value = errorText(err)
    }
  }

  async function openFolder(): Promise<void> {
    actionError.value = ''
    try {
      await api.OpenAddonFolder(gamePath())
    } catch (err) {
      actionError.value = errorText(err)
    }
  }

  return {
    rows,
    saved,
    shown,
    filter,
    loaded,
    loading,
    progress,
    error,
    saving,
    saveError,
    saveNote,
    dirty,
    changed,
    conflicts,
    pairs,
    conflicted,
    conflictsLoading,
    conflictError,
    actionError,
    hasGame,
    load,
    save,
    revert,
    setEnabled,
    move,
    preferOver,
    checkConflicts,
    details,
    cloudItemOf,
    remove,
    openFile,
    openFolder,
  }
}
