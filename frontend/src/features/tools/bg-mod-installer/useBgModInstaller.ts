// State of the background installer: the source (a package or loose .bik files), detection
// of installed add-ons with videos, the slot mapping, backup and restore, and replacing.
import { computed, onBeforeUnmount, ref } from 'vue'
import { api, on } from '@/bridge'
import type { AddonWithBik, BackupProgress } from '@/bridge/types/backgrounds'
import type { LoadProgress } from '@/bridge/types/addons'
import { errorText } from '@/lib/errors'
import { readText, writeText } from '@/lib/storage'
import { currentGamePath } from '../common/game'
import { autoMap, BACKUP_DIR_KEY, bikPaths, chosenSlots, copyMappings, extractMappings, mediaDir, presentSlots, restoreMappings, SLOT_NAMES, type SlotMap } from './bgmod'

export function useBgModInstaller() {
  const gamePath = currentGamePath()
  const media = mediaDir(gamePath)
  const mode = ref<'package' | 'files'>('package')
  const pkg = ref('')
  const biks = ref<string[]>([])
  const parsing = ref(false)
  const parseError = ref('')
  const files = ref<string[]>([])
  const map = ref<SlotMap>(autoMap([]))

  const detected = ref<AddonWithBik[] | null>(null)
  const detecting = ref(false)
  const detectProgress = ref<LoadProgress | null>(null)
  const detectError = ref('')

  const backupDir = ref(readText(BACKUP_DIR_KEY) ?? '')
  const backupProgress = ref<BackupProgress | null>(null)
  const busy = ref<'' | 'backup' | 'restore' | 'replace' | 'open'>('')
  const message = ref('')
  const actionError = ref('')

  const sources = computed(() => (mode.value === 'package' ? biks.value : files.value))
  const chosen = computed(() => chosenSlots(map.value))

  // Progress events are listened to while the work that sends them runs.
  const stops = new Set<() => void>()
  onBeforeUnmount(() => stops.forEach((s) => s()))
  async function listening<T>(stop: () => void, work: () => Promise<T>): Promise<T> {
    stops.add(stop)
    try {
      return await work()
    } finally {
      stop()
      stops.delete(stop)
    }
  }

  async function choosePackage(path: string) {
    mode.value = 'package'
    pkg.value = path
    biks.value = []
    parseError.value = ''
    parsing.value = true
    map.value = autoMap([])
    try {
      biks.value = ((await api.ParseBikFiles(path)) ?? []).map((b) => b.name)
      map.value = autoMap(biks.value)
    } catch (err) {
      parseError.value = errorText(err)
    } finally {
      parsing.value = false
    }
  }

  function addFiles(paths: string[]) {
    mode.value = 'files'
    const bik = bikPaths(paths)
    parseError.value = bik.length < paths.length ? '只能添加 .bik 文件' : ''
    files.value = bikPaths([...files.value, ...bik])
    map.value = autoMap(files.value)
  }
  function clearFiles() {
    files.value = []
    map.value = autoMap([])
  }
  function setMode(m: 'package' | 'files') {
    mode.value = m
    map.value = autoMap(sources.value)
  }

  async function detect() {
    detecting.value = true
    detectError.value = ''
    detectProgress.value = null
    try {
      const stop = on('bgmod:detect-progress', (p) => (detectProgress.value = p))
      detected.value = (await listening(stop, () => api.DetectBikAddons(gamePath))) ?? []
    } catch (err) {
      detectError.value = errorText(err)
    } finally {
      detecting.value = false
    }
  }

  function setBackupDir(dir: string) {
    backupDir.value = dir
    writeText(BACKUP_DIR_KEY, dir || null)
  }

  async function run(kind: 'backup' | 'restore' | 'replace' | 'open', call: () => Promise<string | void>) {
    busy.value = kind
    message.value = ''
    actionError.value = ''
    try {
      const text = await call()
      if (text) message.value = text
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  const backup = () =>
    run('backup', async () => {
      if (!backupDir.value) throw new Error('请先选择备份目录')
      backupProgress.value = null
      // The back end copies the slot files that exist; count them first for the message.
      const present = presentSlots((await api.ListDirFiles(media).catch(() => null)) ?? [])
      const stop = on('backup:progress', (p) => (backupProgress.value = p))
      await listening(stop, () => api.BackupBikFiles(media, [...SLOT_NAMES], backupDir.value))
      return present.length ? `已备份 ${present.length} 个背景文件到 ${backupDir.value}` : '游戏目录中没有可备份的背景文件'
    })

  const restore = () =>
    run('restore', async () => {
      if (!backupDir.value) throw new Error('请先选择备份目录')
      const present = ((await api.ListDirFiles(backupDir.value)) ?? []).map((f) => f.path)
      const m = restoreMappings(backupDir.value, present)
      if (!m.length) throw new Error('备份目录中没有背景文件')
      await api.CopyBikFiles(media, m)
      return `已从备份恢复 ${m.length} 个背景文件`
    })

  const openBackup = () => run('open', () => api.OpenBackupDir(backupDir.value).then(() => undefined))

  const replace = () =>
    run('replace', async () => {
      if (!chosen.value.length) throw new Error('请至少为一个背景位置选择视频')
      if (mode.value === 'package') await api.ExtractBikFiles(pkg.value, media, extractMappings(map.value))
      else await api.CopyBikFiles(media, copyMappings(map.value))
      return `已替换 ${chosen.value.length} 个背景文件：${chosen.value.join('、')}，重启游戏后生效`
    })

  return {
    gamePath, media, mode, pkg, biks, parsing, parseError, files, map, sources, chosen,
    detected, detecting, detectProgress, detectError, backupDir, backupProgress, busy, message, actionError,
    choosePackage, addFiles, clearFiles, setMode, detect, setBackupDir, backup, restore, openBackup, replace,
  }
}
