// Automatic installation of finished downloads: each task that completed after the interface
// started is handled once, by the kind the download registry recorded for it (or its file
// extension), when automatic installation is on for that kind and a game path is set.
import { api } from '@/bridge'
import {
  installJobs,
  parseRegistry,
  pruneRegistry,
  type DownloadKind,
  type DownloadTask,
  type InstallJob,
  type Registry,
} from './downloads'
import { useDownloadsStore } from '@/stores/downloads'
import { useWsInstallsStore } from '@/stores/wsInstalls'
import { addonPath } from '@/features/addons/addons'
import { errorText } from '@/lib/errors'
import { KEYS, loadLaunchConfig, readFlag, readJSON, writeJSON } from '@/lib/storage'
import type { NoticeInput } from '@/features/notifications/notices'

export function loadRegistry(): Registry {
  return parseRegistry(readJSON(KEYS.taskRegistry))
}

export function saveRegistry(reg: Registry): void {
  writeJSON(KEYS.taskRegistry, reg)
}

/** Starts a download and remembers what it is for. */
export async function enqueueDownload(url: string, filename: string, kind: DownloadKind, itemID = ''): Promise<string> {
  const id = await api.DownloadAndOpen(url, filename)
  const reg = loadRegistry()
  reg[id] = kind === 'workshop' ? { kind, itemID, sourceURL: url } : itemID ? { kind, itemID } : { kind }
  saveRegistry(reg)
  // The task list now has an active task: polling starts.
  await useDownloadsStore().refresh()
  return id
}

function baseName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path
}

export interface AutoInstaller {
  /** Call with every new task list. */
  onTasks(tasks: DownloadTask[]): Promise<void>
}

export function createAutoInstaller(notify: (n: NoticeInput) => void, startedAt = Math.floor(Date.now() / 1000)): AutoInstaller {
  const handled = new Set<string>()

  async function install(job: InstallJob): Promise<void> {
    const { task, kind } = job
    const name = task.filename || baseName(task.dest_path ?? '')
    const game = loadLaunchConfig().gamePath
    if (!task.dest_path) {
      notify({ kind: 'error', title: '自动安装失败（' + name + '）：未取得下载文件的落点路径', source: 'downloads' })
      return
    }
    try {
      if (kind === 'map') {
        const names = (await api.InstallZipToAddons(task.dest_path, game)) ?? []
        notify({ kind: 'success', title: '已自动安装地图：' + names.join('、'), source: 'downloads' })
        return
      }
      const itemID = job.entry?.itemID ?? ''
      const installs = useWsInstallsStore()
      if (kind === 'workshop' && itemID) installs.setInstalling(itemID, true)
      let installed: string
      try {
        // Placed before the files of the items that follow it in the account's order, so the
        // game loads the add-ons in that order.
        const before = itemID && kind === 'workshop' ? await installs.installPosition(itemID).catch(() => []) : []
        installed = await api.InstallFileToAddons(task.dest_path, game, before)
      } finally {
        if (kind === 'workshop' && itemID) installs.setInstalling(itemID, false)
      }
      const label = kind === 'workshop-image' ? '已自动安装工坊预览图：' : '已自动安装工坊物品：'
      notify({ kind: 'success', title: label + (installed || name), source: 'downloads' })
      if (kind === 'workshop' && itemID) {
        try {
          const file = installed ? addonPath(game, installed) : task.dest_path
          await installs.recordInstall(itemID, file, job.entry?.sourceURL ?? task.url)
        } catch (err) {
          notify({ kind: 'warning', title: '已安装，但记录同步失败：' + errorText(err), source: 'downloads' })
        }
      }
    } catch (err) {
      notify({ kind: 'error', title: '自动安装失败（' + name + '）：' + errorText(err), source: 'downloads' })
    }
  }

  return {
    async onTasks(tasks) {
      const game = loadLaunchConfig().gamePath
      const reg = loadRegistry()
      const auto = { map: readFlag(KEYS.autoInstallMap, true), workshop: readFlag(KEYS.autoInstallWorkshop, true) }
      const jobs = game ? installJobs(tasks, reg, handled, startedAt, auto) : []
      for (const j of jobs) handled.add(j.task.id)
      // Completed tasks are never looked at again, installed or not.
      for (const t of tasks) if (t.status === 'complete') handled.add(t.id)
      const pruned = pruneRegistry(reg, tasks)
      if (Object.keys(pruned).length !== Object.keys(reg).length) saveRegistry(pruned)
      for (const j of jobs) await install(j)
    },
  }
}
