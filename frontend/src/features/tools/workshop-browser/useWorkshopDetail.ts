// State of the workshop detail: the item, its comments, the streamed translation of title
// and description, favourite folders, and downloads with their marks.
import { computed, onBeforeUnmount, ref, shallowRef, watch, type Ref } from 'vue'
import { api, on } from '@/bridge'
import type { WorkshopComment, WorkshopDetailResponse, WorkshopMiniItem, WsFavFolder } from '@/bridge/types/service-records'
import { enqueueDownload, loadRegistry } from '@/features/downloads/autoInstall'
import { errorText } from '@/lib/errors'
import { pageImageEnv } from '@/lib/images'
import { KEYS, loadRoute } from '@/lib/storage'
import { useDownloadsStore } from '@/stores/downloads'
import { useSessionStore } from '@/stores/session'
import { useWsInstallsStore } from '@/stores/wsInstalls'
import {
  addHistory,
  collectionPlan,
  collectionReport,
  downloadingIDs,
  itemJobs,
  loadDownloadPrefs,
  loadHistory,
  markOf,
  saveHistory,
  type DownloadItem,
  type Mark,
} from './workshop'

export const COMMENTS_PER_PAGE = 10

export function useWorkshopMarks() {
  const installs = useWsInstallsStore()
  const downloads = useDownloadsStore()
  const downloading = computed(() => {
    void downloads.tasks
    return downloadingIDs(downloads.tasks, loadRegistry())
  })
  function markFor(id: string, updated: number): Mark | null {
    return markOf(installs.stateOf(id, updated), downloading.value.has(id) || installs.installing.has(id))
  }
  return { installs, downloading, markFor }
}

/** Starts the downloads of one item (file, and picture when chosen). */
export async function downloadItem(item: DownloadItem): Promise<number> {
  const jobs = itemJobs(item, loadDownloadPrefs(), loadRoute(KEYS.downloadRoute), pageImageEnv().hosts)
  for (const j of jobs) await enqueueDownload(j.url, j.name, j.kind, j.itemID)
  return jobs.length
}

export function useWorkshopDetail(itemId: Ref<string | null>) {
  const session = useSessionStore()
  const marks = useWorkshopMarks()

  const detail = shallowRef<WorkshopDetailResponse | null>(null)
  const loading = ref(false)
  const error = ref('')

  const comments = shallowRef<WorkshopComment[]>([])
  const commentPage = ref(1)
  const commentTotal = ref(0)
  const commentsLoading = ref(false)
  const commentsError = ref('')

  // Translation: the text streamed so far per field, and whether it is the final one.
  const translated = ref<{ title: string; description: string }>({ title: '', description: '' })
  const translating = ref(false)
  const showTranslation = ref(false)
  const translateError = ref('')

  const folders = shallowRef<WsFavFolder[]>([])
  const favError = ref('')
  const favBusy = ref(false)

  const downloadError = ref('')
  const downloadNotice = ref('')
  const downloadBusy = ref(false)

  const mark = computed(() => (detail.value ? marks.markFor(detail.value.id, detail.value.time_updated) : null))

  let generation = 0

  async function load(id: string): Promise<void> {
    const gen = ++generation
    loading.value = true
    error.value = ''
    detail.value = null
    comments.value = []
    commentTotal.value = 0
    commentPage.value = 1
    commentsError.value = ''
    translated.value = { title: '', description: '' }
    showTranslation.value = false
    translateError.value = ''
    downloadError.value = ''
    downloadNotice.value = ''
    try {
      const d = await api.WorkshopDetail(id)
      if (gen !== generation) return
      detail.value = d
      saveHistory(addHistory(loadHistory(), { id: d.id || id, title: d.title, preview: d.preview, at: Date.now() }))
      void loadComments(1)
      if (session.signedIn) void loadFolders()
      if (session.signedIn && !marks.installs.loaded) void marks.installs.reload().catch(() => undefined)
    } catch (err) {
      if (gen === generation) error.value = errorText(err)
    } finally {
      if (gen === generation) loading.value = false
    }
  }

  async function loadComments(page: number): Promise<void> {
    const d = detail.value
    if (!d) return
    commentsLoading.value = true
    commentsError.value = ''
    try {
      const r = await api.WorkshopGetComments(d.id, page, COMMENTS_PER_PAGE)
      if (detail.value?.id !== d.id) return
      comments.value = r.comments ?? []
      commentTotal.value = r.total_count ?? 0
      commentPage.value = page
    } catch (err) {
      commentsError.value = errorText(err)
    } finally {
      commentsLoading.value = false
    }
  }

  // --- Translation --------------------------------------------------------------------------

  let stopEvents: (() => void)[] = []
  function unsubscribe(): void {
    for (const s of stopEvents) s()
    stopEvents = []
  }

  async function translate(): Promise<void> {
    const d = detail.value
    if (!d || translating.value) return
    if (translated.value.title || translated.value.description) {
      showTranslation.value = !showTranslation.value
      if (!translateError.value) return
    }
    const keys = { title: `${d.id}:title`, description: `${d.id}:description` }
    const field = (key: string): 'title' | 'description' | null =>
      key === keys.title ? 'title' : key === keys.description ? 'description' : null
    translated.value = { title: '', description: '' }
    translateError.value = ''
    showTranslation.value = true
    translating.value = true
    unsubscribe()
    stopEvents.push(
      on('translate:chunk', (e) => {
        const f = field(e.key)
        if (f) translated.value = { ...translated.value, [f]: translated.value[f] + e.delta }
      }),
      on('translate:done', (e) => {
        const f = field(e.key)
        if (f) translated.value = { ...translated.value, [f]: e.text }
      }),
    )
    const texts: Record<string, string> = { [keys.title]: d.title }
    if (d.description.trim()) texts[keys.description] = d.description
    try {
      const res = await api.WorkshopTranslate(texts)
      if (detail.value?.id !== d.id) return
      // The answer holds the final texts; a key that failed is absent and shows its source.
      translated.value = {
        title: res?.[keys.title] || d.title,
        description: res?.[keys.description] || d.description,
      }
      if (!res?.[keys.title] || (texts[keys.description] && !res?.[keys.description])) translateError.value = '部分内容翻译失败，已显示原文'
    } catch (err) {
      if (detail.value?.id !== d.id) return
      translated.value = { title: d.title, description: d.description }
      translateError.value = '翻译失败，已显示原文：' + errorText(err)
    } finally {
      translating.value = false
      // Late events of this call are no longer wanted.
      setTimeout(unsubscribe, 500)
    }
  }

  const shownTitle = computed(() => (showTranslation.value && translated.value.title ? translated.value.title : (detail.value?.title ?? '')))
  const shownDescription = computed(() =>
    showTranslation.value && translated.value.description ? translated.value.description : (detail.value?.description ?? ''),
  )

  // --- Favourites --------------------------------------------------------------------------

  async function loadFolders(): Promise<void> {
    favError.value = ''
    try {
      folders.value = (await api.WsFavList()) ?? []
    } catch (err) {
      favError.value = errorText(err)
    }
  }

  function inFolder(f: WsFavFolder): boolean {
    return !!detail.value && (f.items ?? []).includes(detail.value.id)
  }

  async function toggleFolder(f: WsFavFolder): Promise<void> {
    const d = detail.value
    if (!d || favBusy.value) return
    favBusy.value = true
    favError.value = ''
    try {
      if (inFolder(f)) await api.WsFavRemove(f.id, [d.id])
      else await api.WsFavAdd(f.id, d.id)
      await loadFolders()
    } catch (err) {
      favError.value = errorText(err)
    } finally {
      favBusy.value = false
    }
  }

  async function createFolderWithItem(name: string): Promise<boolean> {
    const d = detail.value
    const n = name.trim()
    if (!d) return false
    if (!n) {
      favError.value = '请输入收藏夹名称'
      return false
    }
    favBusy.value = true
    favError.value = ''
    try {
      const id = await api.WsFavCreate(n)
      await api.WsFavAdd(id, d.id)
      await loadFolders()
      return true
    } catch (err) {
      favError.value = errorText(err)
      return false
    } finally {
      favBusy.value = false
    }
  }

  // --- Downloads ----------------------------------------------------------------------------

  async function download(item?: DownloadItem): Promise<void> {
    const d = item ?? detail.value
    if (!d || downloadBusy.value) return
    downloadBusy.value = true
    downloadError.value = ''
    downloadNotice.value = ''
    try {
      const n = await downloadItem({ id: d.id, title: d.title, file_url: d.file_url, preview: d.preview })
      downloadNotice.value = n === 0 ? '该物品没有可用的下载地址' : n > 1 ? '已加入下载：物品文件与预览图' : '已加入下载：物品文件'
    } catch (err) {
      downloadError.value = errorText(err)
    } finally {
      downloadBusy.value = false
    }
  }

  /** Every item of a collection, skipping those installed and current or downloading. */
  async function downloadCollection(): Promise<void> {
    const d = detail.value
    if (!d || downloadBusy.value) return
    downloadBusy.value = true
    downloadError.value = ''
    downloadNotice.value = ''
    try {
      const ids = (d.children_ids ?? []).map(String)
      let children: WorkshopMiniItem[] = d.children ?? []
      if (ids.length > children.length) children = (await api.WorkshopGetItems(ids, 1, ids.length)).items ?? []
      const plan = collectionPlan(children, (id, up) => marks.installs.stateOf(id, up), marks.downloading.value)
      for (const it of plan.items) await downloadItem(it)
      downloadNotice.value = collectionReport(plan)
    } catch (err) {
      downloadError.value = errorText(err)
    } finally {
      downloadBusy.value = false
    }
  }

  watch(
    itemId,
    (id) => {
      if (id) void load(id)
      else {
        generation++
        detail.value = null
      }
    },
    { immediate: true },
  )
  onBeforeUnmount(unsubscribe)

  return {
    session,
    detail,
    loading,
    error,
    comments,
    commentPage,
    commentTotal,
    commentsLoading,
    commentsError,
    loadComments,
    translate,
    translating,
    showTranslation,
    translateError,
    shownTitle,
    shownDescription,
    folders,
    favError,
    favBusy,
    loadFolders,
    inFolder,
    toggleFolder,
    createFolderWithItem,
    download,
    downloadCollection,
    downloadBusy,
    downloadError,
    downloadNotice,
    mark,
    markFor: marks.markFor,
    reload: () => (itemId.value ? load(itemId.value) : Promise.resolve()),
  }
}
