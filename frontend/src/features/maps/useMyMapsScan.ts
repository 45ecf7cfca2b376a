// The scan of installed campaigns, shared by every page that asks whether a map is here: one
// scan per game path runs at a time (later callers share it), and the last result is kept
// until a new scan replaces it. Progress comes from "mymaps:progress".
import { ref, shallowRef } from 'vue'
import { api, on } from '@/bridge'
import type { MyMapsResult } from '@/bridge/types/mymaps'
import { errorText } from '@/lib/errors'
import { loadLaunchConfig } from '@/lib/storage'
import type { ScanProgress } from './maps'

const result = shallowRef<MyMapsResult | null>(null)
const scannedPath = ref('')
const scanning = ref(false)
const error = ref('')
const progress = ref<ScanProgress | null>(null)
let running: { path: string; done: Promise<MyMapsResult | null> } | null = null

/** Scans the add-ons of the game at `gamePath` (the configured game by default). */
export function scanMyMaps(gamePath = loadLaunchConfig().gamePath): Promise<MyMapsResult | null> {
  if (running && running.path === gamePath) return running.done
  const done: Promise<MyMapsResult | null> = (async () => {
    scanning.value = true
    error.value = ''
    progress.value = null
    const stop = on('mymaps:progress', (p) => {
      // Events arrive in any order: show the furthest.
      if (!progress.value || p.current >= progress.value.current)
        progress.value = { current: p.current, total: p.total, name: p.name ?? '' }
    })
    try {
      const r = await api.ScanMyMaps(gamePath)
      result.value = r
      scannedPath.value = gamePath
      return r
    } catch (err) {
      error.value = errorText(err)
      return null
    } finally {
      stop()
      scanning.value = false
      progress.value = null
      if (running?.path === gamePath) running = null
    }
  })()
  running = { path: gamePath, done }
  return done
}

/** The kept result when it is for the configured game; otherwise a scan. Empty path: null. */
export async function knownCampaigns(): Promise<MyMapsResult | null> {
  const path = loadLaunchConfig().gamePath
  if (!path) return null
  if (result.value && scannedPath.value === path && !scanning.value) return result.value
  return scanMyMaps(path)
}

export function useMyMapsScan() {
  return { result, scannedPath, scanning, error, progress, scan: scanMyMaps, known: knownCampaigns }
}
