// The account's workshop install records: which items were installed through the program,
// in which order, and which of them have a file in this machine's add-on folder. Shared by
// the cloud records page, the workshop pages and the automatic installation of downloads;
// cleared when the user signs out.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, watch } from 'vue'
import { api } from '@/bridge'
import { loadLaunchConfig } from '@/lib/storage'
import {
  applyOrder,
  applyRecord as withRecord,
  installPosition as positionIn,
  localItemIDs as idsOf,
  newRecord,
  orderedRecords,
  stateOf as stateIn,
  type ItemState,
  type LocalMap,
  type RecordMap,
  type WsInstall,
} from '@/features/addons/cloud'
import { useSessionStore } from './session'

export const useWsInstallsStore = defineStore('wsInstalls', () => {
  const records = shallowRef<RecordMap>({})
  const localByName = shallowRef<LocalMap>({})
  const loaded = ref(false)
  /** Items whose installation is running right now (downloads are tracked by the page). */
  const installing = ref<Set<string>>(new Set())

  const ordered = computed(() => orderedRecords(records.value))
  const localItemIDs = computed(() => idsOf(localByName.value))

  let loading: Promise<void> | null = null
  let orderQueue: Promise<unknown> = Promise.resolve()
  // Bumped on sign-out so that answers of an earlier account are dropped.
  let generation = 0

  function clear(): void {
    generation++
    records.value = {}
    localByName.value = {}
    loaded.value = false
    loading = null
  }

  async function refreshLocal(): Promise<void> {
    const gen = generation
    const list = Object.values(records.value)
    const game = loadLaunchConfig().gamePath
    let matches: LocalMap = {}
    if (list.length > 0 && game) {
      try {
        matches =
          (await api.MatchWorkshopInstalls(
            game,
            list.map((r) => ({ item_id: r.item_id, content_hash: r.content_hash, size_bytes: r.size_bytes })),
          )) ?? {}
      } catch (err) {
        console.warn('[wsInstalls] matching failed', err)
        matches = {}
      }
    }
    if (gen === generation) localByName.value = matches
  }

  /** Fetches the records again; calls made while one load runs share it. */
  function reload(): Promise<void> {
    if (loading) return loading
    const gen = generation
    loading = (async () => {
      try {
        const list = (await api.WsInstallList()) ?? []
        if (gen !== generation) return
        const map: RecordMap = {}
        for (const r of list) map[r.item_id] = r
        records.value = map
        loaded.value = true
        await refreshLocal()
      } finally {
        if (gen === generation) loading = null
      }
    })()
    return loading
  }

  async function refresh(): Promise<void> {
    if (!useSessionStore().signedIn) {
      clear()
      return
    }
    await reload()
  }

  function applyRecord(rec: WsInstall): void {
    records.value = withRecord(records.value, rec)
  }

  /** Saves the account's order; each call waits for the ones before it. */
  function saveOrder(ids: string[]): Promise<void> {
    const run = orderQueue.then(async () => {
      await api.WsInstallSaveOrder(ids)
      records.value = applyOrder(records.value, ids)
    })
    orderQueue = run.catch(() => undefined)
    return run
  }

  async function forget(id: string): Promise<void> {
    await api.WsInstallForget(id)
    const next = { ...records.value }
    delete next[id]
    records.value = next
    await refreshLocal()
  }

  /** Records an install made now; throws with the reason when it cannot be recorded. */
  async function recordInstall(itemID: string, file: string, sourceURL: string): Promise<void> {
    const fp = await api.HashFile(file).catch(() => null)
    if (!fp?.hash) throw new Error('无法计算文件哈希')
    await api.WsInstallRecord(itemID, fp.hash, fp.size ?? 0, sourceURL)
    applyRecord(newRecord(itemID, fp.hash, fp.size ?? 0, Math.floor(Date.now() / 1000)))
    await refreshLocal()
  }

  /** The names a new file of itemID is installed before (records loaded when needed). */
  async function installPosition(itemID: string): Promise<string[]> {
    if (!loaded.value && useSessionStore().signedIn) await reload().catch(() => undefined)
    return positionIn(itemID, ordered.value, localByName.value)
  }

  function stateOf(itemID: string, updated: number): ItemState {
    return stateIn(itemID, updated, records.value, localItemIDs.value)
  }

  function setInstalling(itemID: string, on: boolean): void {
    const next = new Set(installing.value)
    if (on) next.add(itemID)
    else next.delete(itemID)
    installing.value = next
  }

  watch(
    () => useSessionStore().signedIn,
    (signedIn) => {
      if (!signedIn) clear()
    },
  )

  return {
    records,
    localByName,
    loaded,
    installing,
    ordered,
    localItemIDs,
    refresh,
    reload,
    refreshLocal,
    applyRecord,
    saveOrder,
    forget,
    recordInstall,
    installPosition,
    stateOf,
    setInstalling,
    clear,
  }
})
