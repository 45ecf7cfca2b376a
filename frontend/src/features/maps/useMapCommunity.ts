// The map community state both the catalogue page and the map detail modal work on: the
// preloaded catalogue (maps store), the member's marks and favourite folders, and the calls
// that change them. Changes are written back into the store so every view agrees.
import { computed } from 'vue'
import { api } from '@/bridge'
import type { FavFolder, FavFoldersData, MapEntry, MapStatusEntry, MapTagDef } from '@/bridge/types/service-records'
import { unwrapEnvelope } from '@/lib/errors'
import { useMapsStore } from '@/stores/maps'
import { useSessionStore } from '@/stores/session'
import { guestKey, markIndex, nextMark, type MarkKind } from './maps'

declare global {
  interface Window {
    /** Deployment value: the map mirror host serving packages by Chinese name. */
    __OVNQ_MAP_MIRROR__?: string
  }
}

export function mirrorHost(): string {
  const v = typeof window !== 'undefined' ? window.__OVNQ_MAP_MIRROR__ : undefined
  return typeof v === 'string' ? v : ''
}

/** Throws "服务端返回失败" unless the answer's success is true. */
function ok(answer: { success: boolean } | null | undefined): void {
  unwrapEnvelope(answer as never)
}

export function useMapCommunity() {
  const store = useMapsStore()
  const session = useSessionStore()

  const entries = computed<MapEntry[]>(() => (Array.isArray(store.list) ? (store.list as MapEntry[]) : []))
  const byId = computed(() => new Map(entries.value.map((m) => [m.identifier, m])))
  const status = computed(() => (store.status ?? null) as Record<string, MapStatusEntry | null> | null)
  const tagDefs = computed<MapTagDef[]>(() => (Array.isArray(store.tagDefs) ? (store.tagDefs as MapTagDef[]) : []))
  const marks = computed(() => markIndex(store.marks as Record<string, string[] | null> | null))
  const folders = computed<FavFolder[]>(() => ((store.favorites as FavFoldersData | null)?.folders ?? []) as FavFolder[])
  const signedIn = computed(() => session.signedIn)

  /** The guest key for the community calls; empty for members (the session identifies them). */
  function viewerKey(): string {
    return session.signedIn ? '' : guestKey()
  }

  /** Sets (or, chosen again, clears) the member's mark of a map. */
  async function chooseMark(mapID: string, kind: MarkKind): Promise<void> {
    const current = marks.value.get(mapID)
    const mark = nextMark(current, kind)
    ok(await api.SetMark({ map_id: mapID, mark }))
    const next: Record<string, string[]> = {}
    const raw = (store.marks ?? {}) as Record<string, string[] | null>
    for (const [k, ids] of Object.entries(raw)) next[k] = (ids ?? []).filter((id) => id !== mapID)
    if (mark !== 'none') next[mark] = [...(next[mark] ?? []), mapID]
    store.marks = next
  }

  async function reloadFolders(): Promise<void> {
    store.favorites = unwrapEnvelope(await api.GetFavorites())
  }

  function patchFolder(id: number, change: (maps: string[]) => string[]): void {
    const list = folders.value.map((f) => (f.id === id ? { ...f, maps: change(f.maps ?? []) } : f))
    store.favorites = { folders: list }
  }

  async function addToFolder(folderID: number, mapIDs: string[]): Promise<void> {
    for (const id of mapIDs) {
      ok(await api.AddFavItem({ folder_id: folderID, map_id: id }))
      patchFolder(folderID, (maps) => (maps.includes(id) ? maps : [...maps, id]))
    }
  }

  async function removeFromFolder(folderID: number, mapID: string): Promise<void> {
    ok(await api.RemoveFavItem({ folder_id: folderID, map_id: mapID }))
    patchFolder(folderID, (maps) => maps.filter((m) => m !== mapID))
  }

  async function createFolder(name: string): Promise<void> {
    ok(await api.CreateFavFolder({ name: name.trim() }))
    await reloadFolders()
  }

  async function deleteFolder(id: number): Promise<void> {
    ok(await api.DeleteFavFolder(id))
    store.favorites = { folders: folders.value.filter((f) => f.id !== id) }
  }

  return {
    store,
    entries,
    byId,
    status,
    tagDefs,
    marks,
    folders,
    signedIn,
    viewerKey,
    chooseMark,
    reloadFolders,
    addToFolder,
    removeFromFolder,
    createFolder,
    deleteFolder,
  }
}
