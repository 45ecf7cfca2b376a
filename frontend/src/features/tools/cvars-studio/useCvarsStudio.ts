// State of the configuration tool: the loaded file, the panel's controls, the bindings, the
// merged result with its locks, the catalogue, and reading, saving and copying.
import { computed, onBeforeUnmount, onMounted, ref, shallowRef, watch } from 'vue'
import { api } from '@/bridge'
import { errorText } from '@/lib/errors'
import { loadLaunchConfig } from '@/lib/storage'
import { usePageRefresh } from '@/stores/chrome'
import { normaliseNewlines } from './cfgText'
import { type Control, builtInControls, customControl } from './controls'
import { CATALOGUE_FAILED, catalogueIndex, fetchCatalogue, plainDefault } from './catalogue'
import {
  type Binding,
  type CatalogueRecord,
  type RecognisedEntry,
  bindingIds,
  cfgDisplayPath,
  contentFolder,
  editEntry,
  lineDiff,
  loadFromText,
  recognisedEntries,
  recompute,
} from './studio'

export interface Notice {
  title: string
  text: string
  ok: boolean
}

export const NOTICE_MS = 1800

export function useCvarsStudio() {
  const gamePath = ref(loadLaunchConfig().gamePath)
  const folder = computed(() => contentFolder(gamePath.value))
  const shownPath = computed(() => (folder.value ? cfgDisplayPath(folder.value) : ''))

  const records = shallowRef<CatalogueRecord[]>([])
  const catalogue = computed(() => catalogueIndex(records.value))
  const catalogueError = ref('')

  const loaded = ref('')
  const controls = shallowRef<Control[]>(builtInControls())
  const bindings = shallowRef<Binding[]>([])
  const loading = ref(false)
  /** a file (or its absence) has been read for the current folder */
  const ready = ref(false)
  const loadError = ref('')
  const saving = ref(false)
  const notice = ref<Notice | null>(null)
  const nextId = bindingIds()
  let noticeTimer: ReturnType<typeof setTimeout> | undefined

  const result = computed(() => recompute(loaded.value, controls.value, bindings.value))
  const merged = computed(() => result.value.merged.text)
  const lockedControls = computed(() => result.value.controls)
  const diff = computed(() => lineDiff(loaded.value, merged.value))
  const changedLines = computed(() => diff.value.filter((r) => r.type !== 'equal').length)
  const entries = computed(() => recognisedEntries(result.value.merged, catalogue.value, lockedControls.value, bindings.value))

  function show(n: Notice) {
    notice.value = n
    clearTimeout(noticeTimer)
    noticeTimer = setTimeout(() => (notice.value = null), NOTICE_MS)
  }

  /** Keep the detection fields the last recomputation found, so locks carry into edits. */
  function settled(): Control[] {
    return lockedControls.value
  }

  async function load() {
    ready.value = false
    if (!folder.value) return
    loading.value = true
    loadError.value = ''
    let text = ''
    try {
      text = normaliseNewlines(await api.ReadLocalCfg(folder.value))
    } catch (err) {
      loadError.value = errorText(err)
    }
    const describe = (n: string) => catalogue.value.get(n.toLowerCase())?.description
    const r = loadFromText(text, builtInControls(), nextId, describe)
    loaded.value = text
    controls.value = r.controls
    bindings.value = r.bindings
    loading.value = false
    ready.value = true
  }

  function setControl(key: string, patch: Partial<Control>) {
    controls.value = settled().map((c) => (c.key === key ? { ...c, ...patch } : c))
  }

  function setBindings(next: Binding[]) {
    controls.value = settled()
    bindings.value = next
  }

  function addBinding(key = '', command = '') {
    setBindings([...bindings.value, { id: nextId(), key, command, keyQuote: '', commandQuote: '' }])
  }

  /** Add a catalogue variable: a control of its own, or the built-in control of that key switched on. */
  function addVariable(rec: CatalogueRecord) {
    const existing = settled().find((c) => c.key === rec.name)
    if (existing) {
      setControl(rec.name, { enabled: true })
      return
    }
    const c = customControl(rec.name, rec.description, plainDefault(rec.default))
    controls.value = [...settled(), c]
  }

  function removeCustom(key: string) {
    controls.value = settled().filter((c) => !(c.custom && c.key === key))
  }

  function editRecognised(entry: RecognisedEntry, value: string) {
    const next = editEntry({ loaded: loaded.value, controls: settled(), bindings: bindings.value }, entry, value)
    loaded.value = next.loaded
    controls.value = next.controls
    bindings.value = next.bindings
  }

  async function save() {
    if (!ready.value || !merged.value.trim() || !folder.value) {
      show({ title: '暂无内容', text: '请先加载 cfg 文件后再保存', ok: false })
      return
    }
    saving.value = true
    const text = merged.value
    try {
      const msg = await api.SaveCfgFile(text, folder.value)
      controls.value = settled()
      loaded.value = text
      show({ title: '保存成功', text: msg, ok: true })
    } catch (err) {
      show({ title: '保存失败', text: errorText(err), ok: false })
    } finally {
      saving.value = false
    }
  }

  async function copy() {
    try {
      await navigator.clipboard.writeText(merged.value)
      show({ title: '复制成功', text: '已将合并后的 cfg 内容复制到剪贴板', ok: true })
    } catch {
      show({ title: '复制失败', text: '当前环境不支持直接复制，请手动从预览窗口复制', ok: false })
    }
  }

  function readGamePath() {
    gamePath.value = loadLaunchConfig().gamePath
  }

  watch(folder, () => void load())
  usePageRefresh(() => {
    readGamePath()
    return load()
  })
  onMounted(async () => {
    window.addEventListener('storage', readGamePath)
    window.addEventListener('focus', readGamePath)
    try {
      records.value = await fetchCatalogue()
    } catch (err) {
      catalogueError.value = CATALOGUE_FAILED + errorText(err)
    }
    await load()
  })
  onBeforeUnmount(() => {
    window.removeEventListener('storage', readGamePath)
    window.removeEventListener('focus', readGamePath)
    clearTimeout(noticeTimer)
  })

  return {
    gamePath, folder, shownPath, records, catalogue, catalogueError,
    loaded, controls: lockedControls, bindings, loading, ready, loadError, saving, notice,
    merged, diff, changedLines, entries,
    load, setControl, setBindings, addBinding, addVariable, removeCustom, editRecognised, save, copy,
  }
}
