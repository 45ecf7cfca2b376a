// State of the workshop browser: the search with its filters and pages, an author's files
// and collections, the favourite folders with their items and share codes, and the
// preview history.
import { ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { ShareResolveResult, WorkshopPlayerSummary, WsFavFolder, WsShareInfo } from '@/bridge/types/service-records'
import { errorText } from '@/lib/errors'
import { KEYS, loadRoute, readFlag, writeText, type ImageRoute } from '@/lib/storage'
import {
  cycleTag,
  defaultQuery,
  loadHistory,
  parseItemID,
  parseSteamID,
  queryArgs,
  saveFlag,
  saveHistory,
  WS_KEYS,
  PAGE_SIZE,
  type HistoryItem,
  type QueryState,
} from './workshop'

/** What a card shows, whatever list it comes from. */
export interface CardItem {
  id: string
  title: string
  preview: string
  creatorName?: string
  score?: number
  subscriptions?: number
  updated?: number
}

export type View = 'browse' | 'user' | 'favorites' | 'history'

export function useWorkshopBrowser(openItem: (id: string) => void) {
  const view = ref<View>('browse')
  const imageRoute = ref<ImageRoute>(loadRoute(KEYS.imageRoute))
  const downloadRoute = ref<ImageRoute>(loadRoute(KEYS.downloadRoute))
  const numericSearch = ref(readFlag(WS_KEYS.numericIdSearch, true))

  // --- Search -------------------------------------------------------------------------------
  const query = ref<QueryState>(defaultQuery())
  const searchText = ref('')
  const items = shallowRef<CardItem[]>([])
  const loading = ref(false)
  const error = ref('')
  const hasMore = ref(false)
  let gen = 0

  async function runQuery(): Promise<void> {
    const g = ++gen
    loading.value = true
    error.value = ''
    try {
      const r = await api.WorkshopQuery(...queryArgs(query.value))
      if (g !== gen) return
      const list = r.items ?? []
      items.value = list.map((it) => ({
        id: it.id,
        title: it.title,
        preview: it.preview,
        creatorName: it.creator_name,
        score: it.score,
        subscriptions: it.subscriptions,
      }))
      hasMore.value = list.length >= PAGE_SIZE
    } catch (err) {
      if (g === gen) {
        error.value = errorText(err)
        items.value = []
      }
    } finally {
      if (g === gen) loading.value = false
    }
  }

  /** A search text naming an item opens it (when numeric id search is on); any other searches. */
  function submitSearch(): void {
    const id = numericSearch.value ? parseItemID(searchText.value) : null
    if (id) return openItem(id)
    query.value = { ...query.value, search: searchText.value, page: 1 }
    void runQuery()
  }

  function setFilter(patch: Partial<QueryState>): void {
    query.value = { ...query.value, ...patch, page: 1 }
    void runQuery()
  }

  function toggleTag(tag: string): void {
    setFilter({ tags: cycleTag(query.value.tags, tag) })
  }

  function goPage(page: number): void {
    if (page < 1) return
    query.value = { ...query.value, page }
    void runQuery()
  }

  // --- Author -------------------------------------------------------------------------------
  const userInput = ref('')
  const user = shallowRef<WorkshopPlayerSummary | null>(null)
  const userType = ref<'' | 'collections'>('')
  const userItems = shallowRef<CardItem[]>([])
  const userPage = ref(1)
  const userTotal = ref(0)
  const userLoading = ref(false)
  const userError = ref('')
  const userFilter = ref('')

  async function openUser(steamid: string, type: '' | 'collections' = '', page = 1): Promise<void> {
    view.value = 'user'
    userInput.value = steamid
    userLoading.value = true
    userError.value = ''
    try {
      if (!user.value || user.value.steamid !== steamid) {
        user.value = null
        user.value = (await api.WorkshopGetUserInfo(steamid)).user
      }
      const r = await api.WorkshopGetUserFiles(steamid, page, PAGE_SIZE, type)
      userItems.value = (r.items ?? []).map((it) => ({ id: it.id, title: it.title, preview: it.preview, creatorName: it.creator_name, score: it.score }))
      userTotal.value = r.total ?? 0
      userPage.value = page
      userType.value = type
    } catch (err) {
      userError.value = errorText(err)
      userItems.value = []
    } finally {
      userLoading.value = false
    }
  }

  function submitUser(): void {
    const id = parseSteamID(userInput.value)
    if (!id) {
      userError.value = '请输入 17 位 Steam ID 或个人资料链接'
      return
    }
    void openUser(id)
  }

  // --- Favourites -------------------------------------------------------------------------
  const folders = shallowRef<WsFavFolder[]>([])
  const folderID = ref<number | null>(null)
  const folderItems = shallowRef<CardItem[]>([])
  const folderPage = ref(1)
  const folderTotal = ref(0)
  const favLoading = ref(false)
  const favError = ref('')
  const favNotice = ref('')
  const shares = shallowRef<WsShareInfo[]>([])
  const resolved = shallowRef<ShareResolveResult | null>(null)

  async function favAction(fn: () => Promise<unknown>, notice = ''): Promise<boolean> {
    favError.value = ''
    favNotice.value = ''
    try {
      await fn()
      if (notice) favNotice.value = notice
      return true
    } catch (err) {
      favError.value = errorText(err)
      return false
    }
  }

  async function loadFolders(): Promise<void> {
    favLoading.value = true
    await favAction(async () => {
      folders.value = (await api.WsFavList()) ?? []
      shares.value = (await api.WsShareList()) ?? []
      if (folderID.value !== null && !folders.value.some((f) => f.id === folderID.value)) folderID.value = null
      if (folderID.value === null && folders.value[0]) folderID.value = folders.value[0].id
      if (folderID.value !== null) await loadFolderItems(folderID.value, 1)
      else folderItems.value = []
    })
    favLoading.value = false
  }

  async function loadFolderItems(id: number, page: number): Promise<void> {
    folderID.value = id
    const r = await api.WsFavGetItems(id, page, PAGE_SIZE)
    folderItems.value = (r.items ?? []).map((it) => ({ id: it.id, title: it.title, preview: it.preview, updated: it.time_updated }))
    folderTotal.value = r.total_count ?? 0
    folderPage.value = page
  }

  const selectFolder = (id: number, page = 1) => favAction(() => loadFolderItems(id, page))
  const createFolder = (name: string) =>
    favAction(async () => {
      if (!name.trim()) throw new Error('请输入收藏夹名称')
      folderID.value = await api.WsFavCreate(name.trim())
      await loadFolders()
    }, '已创建收藏夹')
  const renameFolder = (id: number, name: string) =>
    favAction(async () => {
      if (!name.trim()) throw new Error('请输入收藏夹名称')
      await api.WsFavRename(id, name.trim())
      await loadFolders()
    }, '已重命名')
  const deleteFolder = (id: number) =>
    favAction(async () => {
      await api.WsFavDelete(id)
      await loadFolders()
    }, '已删除收藏夹')
  const removeFromFolder = (id: number, itemID: string) =>
    favAction(async () => {
      await api.WsFavRemove(id, [itemID])
      await loadFolders()
    })
  const importInto = (id: number, url: string) =>
    favAction(async () => {
      const r = await api.WsFavImport(id, url.trim())
      favNotice.value = `已导入 ${r.added_count} 个物品（合集共 ${r.total_found} 个）`
      await loadFolders()
    })
  const shareFolders = (ids: number[]) =>
    favAction(async () => {
      const code = await api.WsShareCreate(ids)
      await loadFolders()
      favNotice.value = '分享码：' + code
    })
  const deleteShare = (id: number) =>
    favAction(async () => {
      await api.WsShareDelete(id)
      shares.value = (await api.WsShareList()) ?? []
    }, '已删除分享')
  const resolveShare = (code: string) =>
    favAction(async () => {
      if (!code.trim()) throw new Error('请输入分享码')
      resolved.value = await api.WsShareResolve(code.trim())
    })

  // --- History and settings ---------------------------------------------------------------
  const history = shallowRef<HistoryItem[]>(loadHistory())
  function refreshHistory(): void {
    history.value = loadHistory()
  }
  function clearHistory(): void {
    saveHistory([])
    history.value = []
  }

  function setImageRoute(r: ImageRoute): void {
    imageRoute.value = r
    writeText(KEYS.imageRoute, r)
  }
  function setDownloadRoute(r: ImageRoute): void {
    downloadRoute.value = r
    writeText(KEYS.downloadRoute, r)
  }
  function setNumericSearch(on: boolean): void {
    numericSearch.value = on
    saveFlag(WS_KEYS.numericIdSearch, on)
  }

  return {
    view,
    imageRoute,
    downloadRoute,
    numericSearch,
    setImageRoute,
    setDownloadRoute,
    setNumericSearch,
    query,
    searchText,
    items,
    loading,
    error,
    hasMore,
    runQuery,
    submitSearch,
    setFilter,
    toggleTag,
    goPage,
    userInput,
    user,
    userType,
    userItems,
    userPage,
    userTotal,
    userLoading,
    userError,
    userFilter,
    openUser,
    submitUser,
    folders,
    folderID,
    folderItems,
    folderPage,
    folderTotal,
    favLoading,
    favError,
    favNotice,
    shares,
    resolved,
    loadFolders,
    selectFolder,
    createFolder,
    renameFolder,
    deleteFolder,
    removeFromFolder,
    importInto,
    shareFolders,
    deleteShare,
    resolveShare,
    history,
    refreshHistory,
    clearHistory,
  }
}
