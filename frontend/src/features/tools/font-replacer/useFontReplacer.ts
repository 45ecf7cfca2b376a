// State of the font tool: the install's status, DLL names, installed fonts, the choice
// (sources, target, style, merge), merge progress, install, uninstall, the hook DLL.
import { computed, onBeforeUnmount, reactive, ref } from 'vue'
import { api, on } from '@/bridge'
import type { FontFamily, FontMergeProgress, FontModStatus } from '@/bridge/types/fonts'
import { errorText } from '@/lib/errors'
import { currentGamePath } from '../common/game'
import { addSource, buildConfig, choiceProblem, DEFAULT_SOURCES, filterFonts, ignoredStyle } from './fonts'

export function useFontReplacer() {
  const gamePath = currentGamePath()
  const status = ref<FontModStatus | null>(null)
  const statusError = ref('')
  const loading = ref(false)
  const dllNames = ref<string[]>([])
  const fonts = ref<FontFamily[] | null>(null)
  const fontsError = ref('')
  const query = ref('')
  const choice = reactive({
    dllName: '',
    sources: [...DEFAULT_SOURCES] as string[],
    target: '',
    style: { size: 0, weight: 0, quality: 0, italic: false },
    merge: false,
  })
  const progress = ref<FontMergeProgress | null>(null)
  const busy = ref<'' | 'install' | 'uninstall' | 'dll'>('')
  const message = ref('')
  const actionError = ref('')

  const kind = computed(() => status.value?.kind ?? 'native')
  const shown = computed(() => filterFonts(fonts.value ?? [], query.value))
  const problem = computed(() => choiceProblem(choice, kind.value))
  const ignored = computed(() => ignoredStyle(choice.style, kind.value))

  // Merge progress is listened to while an install runs.
  let stopProgress: (() => void) | null = null
  onBeforeUnmount(() => stopProgress?.())

  async function loadStatus() {
    try {
      status.value = await api.GetFontModStatus(gamePath)
      statusError.value = ''
      if (status.value.dllName) choice.dllName = status.value.dllName
    } catch (err) {
      statusError.value = errorText(err)
    }
  }

  async function load() {
    if (!gamePath) return
    loading.value = true
    try {
      const [names] = await Promise.all([api.GetFontModDLLNames().catch(() => [] as string[]), loadStatus()])
      dllNames.value = names ?? []
      if (!choice.dllName) choice.dllName = dllNames.value[0] ?? ''
    } finally {
      loading.value = false
    }
    await loadFonts()
  }

  async function loadFonts() {
    fontsError.value = ''
    try {
      fonts.value = (await api.ListInstalledFonts()) ?? []
    } catch (err) {
      fontsError.value = errorText(err)
      fonts.value = []
    }
  }

  function addSourceName(name: string) {
    choice.sources = addSource(choice.sources, name)
  }
  function removeSource(name: string) {
    choice.sources = choice.sources.filter((s) => s !== name)
  }

  async function run(kindOf: 'install' | 'uninstall' | 'dll', call: () => Promise<string>) {
    busy.value = kindOf
    message.value = ''
    actionError.value = ''
    try {
      message.value = await call()
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
      progress.value = null
      await loadStatus()
    }
  }

  async function install() {
    if (problem.value) {
      actionError.value = problem.value
      return
    }
    stopProgress = on('fontmerge:progress', (p) => (progress.value = p))
    try {
      await run('install', () => api.InstallFontMod(gamePath, buildConfig(choice)))
    } finally {
      stopProgress?.()
      stopProgress = null
    }
  }
  const uninstall = () => run('uninstall', () => api.UninstallFontMod(gamePath).then(() => '已卸载字体替换'))
  const pickDll = () =>
    run('dll', async () => {
      const size = await api.SelectFontModDLL()
      return size > 0 ? `已保存 FontMod DLL（${size} 字节）` : ''
    })

  async function openGameDir() {
    actionError.value = ''
    try {
      await api.OpenGameExeDir(gamePath)
    } catch (err) {
      actionError.value = errorText(err)
    }
  }

  return {
    gamePath, status, statusError, loading, dllNames, fonts, fontsError, query, shown, choice, kind, problem, ignored,
    progress, busy, message, actionError, load, loadFonts, addSourceName, removeSource, install, uninstall, pickDll, openGameDir,
  }
}
