// The download tasks: polled every 800 ms while any task is pending or running. Each poll
// also records the byte counts of running tasks for their speed graph (the last minute).
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import { isActive, type DownloadTask } from '@/features/downloads/downloads'
import { addSample, type SpeedSample } from '@/features/downloads/speed'

export const POLL_MS = 800

export const useDownloadsStore = defineStore('downloads', () => {
  const tasks = shallowRef<DownloadTask[]>([])
  const saveDir = ref('')
  const loading = ref(false)
  const activeCount = computed(() => tasks.value.filter(isActive).length)
  /** Byte counts of the running tasks over the last minute, by task id. */
  const samples = shallowRef<Record<string, SpeedSample[]>>({})
  let timer: ReturnType<typeof setTimeout> | null = null
  let started = false

  function schedule(): void {
    if (timer !== null || activeCount.value === 0) return
    timer = setTimeout(() => {
      timer = null
      void refresh()
    }, POLL_MS)
  }

  async function refresh(): Promise<void> {
    loading.value = true
    try {
      tasks.value = (await api.GetDownloads()) ?? []
      record(tasks.value, performance.now())
    } catch (err) {
      console.warn('[downloads] poll failed', err)
    } finally {
      loading.value = false
      schedule()
    }
  }

  function record(list: DownloadTask[], now: number): void {
    const next: Record<string, SpeedSample[]> = {}
    for (const t of list) {
      const before = samples.value[t.id] ?? []
      next[t.id] = t.status === 'running' ? addSample(before, { t: now, bytes: t.downloaded_size }) : before
    }
    samples.value = next
  }

  async function start(): Promise<void> {
    if (started) return
    started = true
    try {
      saveDir.value = await api.GetDownloadDir()
    } catch (err) {
      console.warn('[downloads] save folder unknown', err)
    }
    await refresh()
  }

  /** Adds a download; polling starts with it. */
  async function add(url: string, filename: string): Promise<string> {
    const id = await api.DownloadAndOpen(url, filename)
    await refresh()
    return id
  }

  async function cancel(id: string) {
    await api.CancelDownload(id)
    await refresh()
  }
  async function pause(id: string) {
    await api.PauseDownload(id)
    await refresh()
  }
  async function resume(id: string) {
    await api.ResumeDownload(id)
    await refresh()
  }
  async function clearFinished() {
    await api.ClearDownloads()
    await refresh()
  }
  async function cancelPending() {
    await api.CancelPendingDownloads()
    await refresh()
  }
  async function setDir(path: string) {
    await api.SetDownloadDir(path)
    saveDir.value = await api.GetDownloadDir()
  }
  async function openDir() {
    await api.OpenDownloadDir()
  }
  /** Lets the user pick a folder; a cancel changes nothing. */
  async function pickDir() {
    const path = await api.PickDownloadDir()
    if (path) await setDir(path)
  }

  function stop(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
    started = false
  }

  return { tasks, saveDir, loading, activeCount, samples, start, stop, refresh, add, cancel, pause, resume, clearFinished, cancelPending, setDir, openDir, pickDir }
})
