// State of the package tool: opened packages and their listings, the tree, the preview,
// extraction, the folders to pack, dropped files, and comparing two packages.
import { computed, onBeforeUnmount, onMounted, reactive, ref, shallowRef, watch } from 'vue'
import { api, on } from '@/bridge'
import type { VPKFileEntry } from '@/bridge/types/addons'
import { errorText } from '@/lib/errors'
import { crc32 } from './crc'
import { takePendingPackages } from './drop'
import {
  addUnique,
  buildTree,
  comparePackages,
  HIGHLIGHT_LIMIT,
  highlightKeyValues,
  initialOpen,
  isKeyValuesLike,
  isPackagePath,
  packedSize,
  previewKind,
  visibleRows,
  type PackageDiff,
  type PreviewKind,
  type Token,
} from './vpk'

export interface Listing {
  loading: boolean
  error: string
  entries: VPKFileEntry[]
}

export interface Preview {
  path: string
  kind: PreviewKind
  loading: boolean
  error: string
  text: string
  lines: Token[][] | null
  image: string
}

export interface PackFolder {
  path: string
  loading: boolean
  error: string
  files: VPKFileEntry[]
  packing: boolean
  output: string
  size: number
}

export function useVpkTool() {
  const packages = ref<string[]>([])
  const current = ref('')
  const listings = reactive(new Map<string, Listing>())
  const open = ref(new Set<string>())
  const query = ref('')
  const preview = ref<Preview | null>(null)
  const extracting = ref('')
  const extractMessage = ref('')
  const extractError = ref('')
  const folders = ref<PackFolder[]>([])
  const tab = ref<'unpack' | 'pack' | 'compare'>('unpack')

  const listing = computed(() => listings.get(current.value))
  const tree = computed(() => buildTree(listing.value?.entries ?? []))
  const rows = computed(() => visibleRows(tree.value, open.value, query.value))

  async function openPackages(paths: string[]) {
    const fresh = paths.filter((p) => !packages.value.includes(p))
    packages.value = addUnique(packages.value, paths)
    if (paths.length) select(paths[paths.length - 1])
    await Promise.all(fresh.map(load))
  }

  async function load(path: string) {
    listings.set(path, { loading: true, error: '', entries: [] })
    try {
      const entries = (await api.ListVPKFiles(path)) ?? []
      listings.set(path, { loading: false, error: '', entries })
      if (path === current.value) open.value = initialOpen(buildTree(entries))
    } catch (err) {
      listings.set(path, { loading: false, error: errorText(err), entries: [] })
    }
  }

  function select(path: string) {
    if (current.value === path) return
    current.value = path
    preview.value = null
    query.value = ''
    extractMessage.value = ''
    extractError.value = ''
    const l = listings.get(path)
    open.value = l ? initialOpen(buildTree(l.entries)) : new Set()
  }

  function closePackage(path: string) {
    packages.value = packages.value.filter((p) => p !== path)
    listings.delete(path)
    if (current.value === path) {
      current.value = ''
      select(packages.value[packages.value.length - 1] ?? '')
    }
  }

  function toggle(folder: string) {
    const next = new Set(open.value)
    if (next.has(folder)) next.delete(folder)
    else next.add(folder)
    open.value = next
  }

  let previewSeq = 0
  async function show(path: string) {
    const pkg = current.value
    const kind = previewKind(path)
    const seq = ++previewSeq
    const p: Preview = { path, kind, loading: kind === 'text' || kind === 'image', error: '', text: '', lines: null, image: '' }
    preview.value = p
    extractMessage.value = ''
    extractError.value = ''
    if (!p.loading) return
    try {
      if (kind === 'text') {
        const text = await api.ReadVPKTextFile(pkg, path)
        if (seq !== previewSeq) return
        const lines = isKeyValuesLike(path) && text.length <= HIGHLIGHT_LIMIT ? highlightKeyValues(text) : null
        preview.value = { ...p, loading: false, text, lines }
      } else {
        const image = await api.ReadVPKImageBase64(pkg, path)
        if (seq !== previewSeq) return
        preview.value = { ...p, loading: false, image }
      }
    } catch (err) {
      if (seq === previewSeq) preview.value = { ...p, loading: false, error: errorText(err) }
    }
  }

  async function extractOne(path: string) {
    extracting.value = path
    extractMessage.value = ''
    extractError.value = ''
    try {
      extractMessage.value = '已提取到 ' + (await api.ExtractVPKFile(current.value, path))
    } catch (err) {
      extractError.value = errorText(err)
    } finally {
      extracting.value = ''
    }
  }

  async function extractAll() {
    extracting.value = '*'
    extractMessage.value = ''
    extractError.value = ''
    try {
      extractMessage.value = '已全部解包到 ' + (await api.ExtractVPKToDir(current.value))
    } catch (err) {
      extractError.value = errorText(err)
    } finally {
      extracting.value = ''
    }
  }

  // --- Packing ---

  async function addFolders(paths: string[]) {
    for (const path of paths) {
      if (folders.value.some((f) => f.path === path)) continue
      folders.value.push({ path, loading: true, error: '', files: [], packing: false, output: '', size: 0 })
      const f = folders.value[folders.value.length - 1]
      try {
        f.files = (await api.ListDirFiles(path)) ?? []
      } catch (err) {
        f.error = errorText(err)
      } finally {
        f.loading = false
      }
    }
  }

  function removeFolder(path: string) {
    folders.value = folders.value.filter((f) => f.path !== path)
  }

  async function pack(f: PackFolder) {
    f.packing = true
    f.error = ''
    f.output = ''
    try {
      // The folder may have changed since it was listed: list it again for the size.
      f.files = (await api.ListDirFiles(f.path)) ?? []
      f.output = await api.PackDirToVPK(f.path)
      f.size = packedSize(f.files)
    } catch (err) {
      f.error = errorText(err)
    } finally {
      f.packing = false
    }
  }

  async function packAll() {
    for (const f of folders.value) if (!f.packing && !f.loading) await pack(f)
  }

  const packingAny = computed(() => folders.value.some((f) => f.packing))

  // --- Dropped files: packages open, folders go to the pack list ---

  const dropError = ref('')
  async function onDrop(files: string[]) {
    dropError.value = ''
    const vpks = files.filter(isPackagePath)
    const others = files.filter((f) => !isPackagePath(f))
    if (vpks.length) {
      tab.value = 'unpack'
      await openPackages(vpks)
    }
    if (others.length) {
      const dirs: string[] = []
      const refused: string[] = []
      for (const p of others) {
        try {
          await api.ListDirFiles(p)
          dirs.push(p)
        } catch {
          refused.push(p)
        }
      }
      if (dirs.length) {
        if (!vpks.length) tab.value = 'pack'
        await addFolders(dirs)
      }
      if (refused.length) dropError.value = '不是 VPK 文件或文件夹：' + refused.join('，')
    }
  }
  const stopDrop = on('window:file-drop', (p) => void onDrop(p?.files ?? []))
  onBeforeUnmount(stopDrop)
  // Packages dropped on another page brought the user here.
  onMounted(() => {
    const dropped = takePendingPackages()
    if (dropped.length) void openPackages(dropped)
  })

  // --- Comparing ---

  const compareA = ref('')
  const compareB = ref('')
  const diff = shallowRef<PackageDiff | null>(null)
  const contentDiffers = ref<string[]>([])
  const comparing = ref(false)
  const compareProgress = ref({ done: 0, total: 0 })
  const compareError = ref('')
  let compareSeq = 0

  async function compare() {
    const a = compareA.value
    const b = compareB.value
    const seq = ++compareSeq
    compareError.value = ''
    contentDiffers.value = []
    diff.value = null
    if (!a || !b || a === b) {
      compareError.value = '请选择两个不同的 VPK'
      return
    }
    comparing.value = true
    try {
      for (const p of [a, b]) if (!listings.get(p) || listings.get(p)!.loading) await load(p)
      const la = listings.get(a)!
      const lb = listings.get(b)!
      if (la.error || lb.error) throw new Error(la.error || lb.error)
      const d = comparePackages(la.entries, lb.entries)
      diff.value = d
      compareProgress.value = { done: 0, total: d.sameSize.length }
      // Files of equal size are compared by their bytes' CRC-32.
      for (const path of d.sameSize) {
        const [x, y] = await Promise.all([api.ReadVPKImageBase64(a, path), api.ReadVPKImageBase64(b, path)])
        if (seq !== compareSeq) return
        if (crcOfDataUrl(x) !== crcOfDataUrl(y)) contentDiffers.value = [...contentDiffers.value, path]
        compareProgress.value = { done: compareProgress.value.done + 1, total: d.sameSize.length }
      }
    } catch (err) {
      compareError.value = errorText(err)
    } finally {
      if (seq === compareSeq) comparing.value = false
    }
  }

  watch(packages, (list) => {
    if (!list.includes(compareA.value)) compareA.value = list[0] ?? ''
    if (!list.includes(compareB.value)) compareB.value = list.find((p) => p !== compareA.value) ?? ''
  })

  return {
    packages, current, listings, listing, tree, rows, open, query, preview, tab,
    extracting, extractMessage, extractError, folders, packingAny, dropError,
    compareA, compareB, diff, contentDiffers, comparing, compareProgress, compareError,
    openPackages, select, closePackage, toggle, show, extractOne, extractAll,
    addFolders, removeFolder, pack, packAll, onDrop, compare,
  }
}


function crcOfDataUrl(url: string): number {
  const comma = url.indexOf(',')
  const bin = atob(url.slice(comma + 1))
  const bytes = new Uint8Array(bin.length)
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i)
  return crc32(bytes)
}
