// The favourites page's state: the member's server folders, the folder (or opened share) whose
// servers the list shows, share codes, and every action with its own busy flag and error.
import { computed, reactive, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { ServerFavFolder, ServerFavShareCode, ServerFavShareFolder } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { useServerFiltersStore } from '@/stores/serverFilters'
import type { ServerRow } from '../servers'
import { folderRows } from './favorites'

/** What the list shows: one of the member's folders, or a folder of an opened share. */
export type Viewing = { kind: 'folder'; id: number } | { kind: 'shared'; code: string; folder: ServerFavShareFolder }

export function useFavorites() {
  const store = useServerFiltersStore()
  const folders = shallowRef<ServerFavFolder[]>([])
  const loading = ref(false)
  const error = ref('')
  const known = shallowRef<ServerRow[]>([])
  const knownError = ref('')
  const viewing = shallowRef<Viewing | null>(null)
  const shares = shallowRef<ServerFavShareCode[]>([])
  const sharesLoading = ref(false)
  const resolved = shallowRef<{ code: string; folders: ServerFavShareFolder[] } | null>(null)
  const busy = ref('')
  const errors = reactive<Record<string, string>>({})

  const current = computed(() => {
    const v = viewing.value
    return v?.kind === 'folder' ? (folders.value.find((f) => f.id === v.id) ?? null) : null
  })
  const addresses = computed<string[]>(() => {
    const v = viewing.value
    if (!v) return []
    return v.kind === 'folder' ? (current.value?.servers ?? []) : (v.folder.servers ?? [])
  })
  const rows = computed(() => folderRows(addresses.value, known.value))

  async function loadFolders() {
    loading.value = true
    error.value = ''
    try {
      folders.value = unwrapEnvelope(await api.GetServerFavorites())?.folders ?? []
      const v = viewing.value
      if (!v || (v.kind === 'folder' && !folders.value.some((f) => f.id === v.id))) {
        viewing.value = folders.value[0] ? { kind: 'folder', id: folders.value[0].id } : null
      }
    } catch (err) {
      error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  // The public list names the servers it knows; the rest show as offline rows until the
  // local data source asks them directly.
  async function loadKnown(force = false) {
    knownError.value = ''
    try {
      known.value = await store.publicList.get(force)
    } catch (err) {
      knownError.value = errorText(err)
    }
  }

  async function loadShares() {
    sharesLoading.value = true
    errors.shares = ''
    try {
      shares.value = unwrapEnvelope(await api.ListServerFavShares()) ?? []
    } catch (err) {
      errors.shares = errorText(err)
    } finally {
      sharesLoading.value = false
    }
  }

  /** Runs one action; its error lands under `key`. Answers whether it succeeded. */
  async function act(key: string, fn: () => Promise<unknown>): Promise<boolean> {
    busy.value = key
    errors[key] = ''
    try {
      await fn()
      return true
    } catch (err) {
      errors[key] = errorText(err)
      return false
    } finally {
      busy.value = ''
    }
  }

  const idOf = (data: unknown) => (data && typeof data === 'object' && typeof (data as { id?: unknown }).id === 'number' ? (data as { id: number }).id : 0)

  async function createFolder(name: string): Promise<number> {
    const data = unwrapEnvelope(await api.CreateServerFavFolder({ name: name.trim() }))
    await loadFolders()
    const id = idOf(data) || ([...folders.value].reverse().find((f) => f.name === name.trim())?.id ?? 0)
    if (id) viewing.value = { kind: 'folder', id }
    return id
  }

  const create = (name: string) => act('create', () => createFolder(name))
  const rename = (id: number, name: string) =>
    act('rename', async () => {
      unwrapEnvelope(await api.RenameServerFavFolder(id, name.trim()))
      await loadFolders()
    })
  const remove = (id: number) =>
    act('delete', async () => {
      unwrapEnvelope(await api.DeleteServerFavFolder(id))
      if (viewing.value?.kind === 'folder' && viewing.value.id === id) viewing.value = null
      await Promise.all([loadFolders(), loadShares()])
    })
  const removeItem = (id: number, address: string) =>
    act('item', async () => {
      unwrapEnvelope(await api.RemoveServerFavItem(id, address))
      await loadFolders()
    })
  const bulkAdd = (id: number, list: string[]) =>
    act('bulk', async () => {
      unwrapEnvelope(await api.BulkUpdateServerFav({ folder_id: id, server_ids: list, action: 'add' }))
      await loadFolders()
    })
  const createShare = (ids: number[]) =>
    act('share', async () => {
      if (ids.length === 0) throw new Error('请先勾选要分享的收藏夹')
      unwrapEnvelope(await api.CreateServerFavShare({ folder_ids: ids }))
      await loadShares()
    })
  const deleteShare = (id: number) =>
    act('unshare', async () => {
      unwrapEnvelope(await api.DeleteServerFavShare(id))
      await loadShares()
    })
  const resolve = (code: string) =>
    act('resolve', async () => {
      const text = code.trim()
      if (!text) throw new Error('请输入分享码或分享链接')
      resolved.value = null
      const list = unwrapEnvelope(await api.ResolveServerFavShare(text))?.folders ?? []
      resolved.value = { code: text, folders: list }
      if (list[0]) viewing.value = { kind: 'shared', code: text, folder: list[0] }
    })
  /** Saves a shared folder as a new folder of the member's own, under a free name. */
  const saveShared = (folder: ServerFavShareFolder) =>
    act('save', async () => {
      const names = new Set(folders.value.map((f) => f.name))
      let name = folder.name || '分享的收藏夹'
      for (let n = 2; names.has(name); n++) name = `${folder.name || '分享的收藏夹'} (${n})`
      const id = await createFolder(name)
      if (!id) throw new Error('新收藏夹创建后未能找到')
      if (folder.servers?.length) {
        unwrapEnvelope(await api.BulkUpdateServerFav({ folder_id: id, server_ids: folder.servers, action: 'add' }))
        await loadFolders()
      }
    })

  return {
    folders, loading, error, known, knownError, viewing, current, addresses, rows, shares, sharesLoading, resolved, busy, errors,
    loadFolders, loadKnown, loadShares, create, rename, remove, removeItem, bulkAdd, createShare, deleteShare, resolve, saveShared,
  }
}
