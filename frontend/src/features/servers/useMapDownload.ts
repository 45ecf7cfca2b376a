// A map package downloaded from a mirror line: its task in the download list, its progress,
// automatic installation (done by the download watcher) or installing by hand.
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import { enqueueDownload } from '@/features/downloads/autoInstall'
import { errorText } from '@/lib/errors'
import { KEYS, loadLaunchConfig, readFlag } from '@/lib/storage'
import { useDownloadsStore } from '@/stores/downloads'
import { progressText, type DownloadLine } from './connectCheck'

export const NO_GAME_PATH = '游戏路径未设置'
export const NO_GAME_PATH_HINT = '请在设置页面配置游戏路径，或者手动解压安装包到模组目录'
export const NO_DEST_PATH = '未能取得下载文件的落点路径'

export function useMapDownload() {
  const downloads = useDownloadsStore()
  const taskId = ref('')
  const error = ref('')
  const hint = ref('')
  const installing = ref(false)
  const installed = ref('')
  const task = computed(() => downloads.tasks.find((t) => t.id === taskId.value) ?? null)
  const auto = readFlag(KEYS.autoInstallMap, true) && loadLaunchConfig().gamePath.trim() !== ''

  const status = computed(() => {
    const t = task.value
    if (!taskId.value) return ''
    if (!t) return '下载中 0%'
    if (t.status === 'complete') return auto ? '正在自动安装' : ''
    if (t.status === 'failed') return '下载失败' + (t.error ? '：' + t.error : '')
    if (t.status === 'canceled') return '已取消'
    return progressText(t.downloaded_size, t.total_size)
  })
  const done = computed(() => task.value?.status === 'complete')

  async function start(line: DownloadLine) {
    error.value = ''
    hint.value = ''
    installed.value = ''
    try {
      taskId.value = await enqueueDownload(line.url, line.file ?? 'map.zip', 'map')
    } catch (err) {
      error.value = errorText(err)
    }
  }

  async function install() {
    error.value = ''
    hint.value = ''
    const game = loadLaunchConfig().gamePath.trim()
    if (!game) {
      error.value = NO_GAME_PATH
      hint.value = NO_GAME_PATH_HINT
      return
    }
    const dest = task.value?.dest_path
    if (!dest) {
      error.value = NO_DEST_PATH
      return
    }
    installing.value = true
    try {
      installed.value = ((await api.InstallZipToAddons(dest, game)) ?? []).join('、') || '已安装'
    } catch (err) {
      error.value = errorText(err)
    } finally {
      installing.value = false
    }
  }

  return { taskId, task, status, done, auto, error, hint, installing, installed, start, install }
}
