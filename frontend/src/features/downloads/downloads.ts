// Download tasks as the back end reports them, and what the interface derives from two
// successive task lists: the notifications of the watcher and the tasks to install.
import type { DownloadTask, TaskStatus } from '@/bridge/types/downloads'

export type { DownloadTask, TaskStatus }

export const STATUS_LABELS: Record<TaskStatus, string> = {
  pending: '等待中',
  running: '下载中',
  paused: '已暂停',
  complete: '已完成',
  failed: '失败',
  canceled: '已取消',
}

export function isActive(t: Pick<DownloadTask, 'status'>): boolean {
  return t.status === 'running' || t.status === 'pending'
}

/**
 * A byte count for people: below 1024 as bytes ("512 B"), then KB and MB with one decimal,
 * GB with two; a missing or unusable size is "-".
 */
export function formatSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return '-'
  if (bytes < 1024) return `${Math.floor(bytes)} B`
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`
}

/** At most three names joined by "、"; more are summed up as " 等 N 个文件". */
export function nameList(names: string[]): string {
  const shown = names.slice(0, 3).join('、')
  return names.length > 3 ? `${shown} 等 ${names.length} 个文件` : shown
}

/** An error text on one line, at most 160 characters. */
export function compactError(text: string | undefined): string {
  const one = (text ?? '').replace(/\s+/g, ' ').trim()
  return one.length > 160 ? one.slice(0, 160) : one
}

export interface WatchNotice {
  kind: 'info' | 'success' | 'error'
  title: string
  message: string
  actionTarget?: string
  /** Shown in the notification centre only, not as a desktop toast. */
  quiet?: boolean
}

export const ADDED_TOAST_INTERVAL_MS = 60_000

export interface WatchState {
  /** Last time an "added" toast went to the desktop. */
  lastAddedToast: number
}

/**
 * Compares the previous task list with the new one. The first list (previous null) only
 * primes the state. New tasks give one "已添加下载任务" notice, of which at most one per 60 s
 * reaches the desktop; tasks that reached "complete" or "failed" give one notice each kind,
 * grouped when several changed at once.
 */
export function watchDownloads(
  prev: DownloadTask[] | null,
  next: DownloadTask[],
  state: WatchState,
  now: number,
): WatchNotice[] {
  if (prev === null) return []
  const before = new Map(prev.map((t) => [t.id, t]))
  const notices: WatchNotice[] = []

  const added = next.filter((t) => !before.has(t.id) && t.status !== 'complete' && t.status !== 'failed')
  if (added.length > 0) {
    const quiet = now - state.lastAddedToast < ADDED_TOAST_INTERVAL_MS
    if (!quiet) state.lastAddedToast = now
    notices.push({ kind: 'info', title: '已添加下载任务', message: nameList(added.map((t) => t.filename)), quiet })
  }

  const reached = (status: TaskStatus) =>
    next.filter((t) => t.status === status && before.get(t.id)?.status !== status)
  const done = reached('complete')
  if (done.length > 0) {
    notices.push({
      kind: 'success',
      title: done.length === 1 ? '下载完成' : `${done.length} 个下载完成`,
      message: nameList(done.map((t) => t.filename)),
      actionTarget: 'downloads-dir',
    })
  }
  const failed = reached('failed')
  if (failed.length === 1) {
    const t = failed[0]!
    const err = compactError(t.error)
    notices.push({ kind: 'error', title: '下载失败', message: err ? `${t.filename}：${err}` : t.filename, actionTarget: 'downloads' })
  } else if (failed.length > 1) {
    notices.push({
      kind: 'error',
      title: `${failed.length} 个下载失败`,
      message: nameList(failed.map((t) => t.filename)),
      actionTarget: 'downloads',
    })
  }
  return notices
}

// --- The download registry and automatic installation --------------------------------------

export type DownloadKind = 'map' | 'workshop' | 'workshop-image'

export interface RegistryEntry {
  kind: DownloadKind
  itemID?: string
  sourceURL?: string
}

export type Registry = Record<string, RegistryEntry>

const IMAGE_EXTS = ['.jpg', '.jpeg', '.png', '.gif', '.webp']

/** The kind of a download that is not in the registry, from its file extension. */
export function kindByExtension(name: string): DownloadKind | null {
  const base = name.split(/[\\/]/).pop() ?? ''
  const dot = base.lastIndexOf('.')
  if (dot <= 0) return null
  const ext = base.slice(dot).toLowerCase()
  if (ext === '.zip') return 'map'
  if (ext === '.vpk') return 'workshop'
  if (IMAGE_EXTS.includes(ext)) return 'workshop-image'
  return null
}

export function parseRegistry(value: unknown): Registry {
  const out: Registry = {}
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return out
  for (const [id, raw] of Object.entries(value as Record<string, unknown>)) {
    if (raw === null || typeof raw !== 'object') continue
    const r = raw as Record<string, unknown>
    if (r.kind !== 'map' && r.kind !== 'workshop' && r.kind !== 'workshop-image') continue
    const e: RegistryEntry = { kind: r.kind }
    if (typeof r.itemID === 'string') e.itemID = r.itemID
    if (typeof r.sourceURL === 'string') e.sourceURL = r.sourceURL
    out[id] = e
  }
  return out
}

/** Tasks that are no longer pending, running or paused lose their registry entry. */
export function pruneRegistry(reg: Registry, tasks: DownloadTask[]): Registry {
  const live = new Set(tasks.filter((t) => t.status === 'pending' || t.status === 'running' || t.status === 'paused').map((t) => t.id))
  const out: Registry = {}
  for (const [id, e] of Object.entries(reg)) if (live.has(id)) out[id] = e
  return out
}

export interface InstallJob {
  task: DownloadTask
  kind: DownloadKind
  entry?: RegistryEntry
}

/**
 * Completed tasks to install now: completed after the interface started (Unix seconds),
 * not handled before, with a kind from the registry or the file extension, and automatic
 * installation switched on for that kind.
 */
export function installJobs(
  tasks: DownloadTask[],
  reg: Registry,
  handled: Set<string>,
  startedAt: number,
  auto: { map: boolean; workshop: boolean },
): InstallJob[] {
  const jobs: InstallJob[] = []
  for (const t of tasks) {
    if (t.status !== 'complete' || handled.has(t.id)) continue
    if (!t.completed_at || t.completed_at < startedAt) continue
    const entry = reg[t.id]
    const kind = entry?.kind ?? kindByExtension(t.dest_path || t.filename)
    if (!kind) continue
    if (!(kind === 'map' ? auto.map : auto.workshop)) continue
    jobs.push(entry ? { task: t, kind, entry } : { task: t, kind })
  }
  return jobs
}
