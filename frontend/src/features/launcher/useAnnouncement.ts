// The remote announcement: fetched by the page from the object storage (20 s at most), opened
// by itself once per announcement time ("announce-shown"), and on request.
import { ref, watch } from 'vue'
import { useUpdateStore } from '@/stores/update'
import { readJSON, writeJSON } from '@/lib/storage'
import {
  ANNOUNCE_SHOWN_KEY,
  ANNOUNCEMENT_PATH,
  ANNOUNCEMENT_TIMEOUT_MS,
  markShown,
  OFFLINE_ANNOUNCEMENT,
  parseAnnouncement,
  parseShown,
  shouldAutoOpen,
  type Announcement,
} from './launcher'

function recordUrl(): string {
  const base = window.__OVNQ_UPDATE_BASE__
  return typeof base === 'string' && base ? `${base.replace(/\/+$/, '')}/${ANNOUNCEMENT_PATH}` : ''
}

async function fetchAnnouncement(): Promise<Announcement> {
  const url = recordUrl()
  if (!url) return { ...OFFLINE_ANNOUNCEMENT }
  const ctl = new AbortController()
  const timer = setTimeout(() => ctl.abort(), ANNOUNCEMENT_TIMEOUT_MS)
  try {
    const r = await fetch(url, { signal: ctl.signal, cache: 'no-store' })
    if (!r.ok) return { ...OFFLINE_ANNOUNCEMENT }
    return parseAnnouncement(await r.json())
  } catch {
    return { ...OFFLINE_ANNOUNCEMENT }
  } finally {
    clearTimeout(timer)
  }
}

export function useAnnouncement() {
  const announcement = ref<Announcement | null>(null)
  const open = ref(false)
  const update = useUpdateStore()
  const loading = ref(false)

  async function load(auto: boolean) {
    loading.value = true
    try {
      announcement.value = await fetchAnnouncement()
    } finally {
      loading.value = false
    }
    if (!auto) return
    const shown = parseShown(readJSON(ANNOUNCE_SHOWN_KEY))
    if (shouldAutoOpen(announcement.value, shown)) {
      writeJSON(ANNOUNCE_SHOWN_KEY, markShown(shown, announcement.value.time))
      // One dialog at a time: an update offer on screen goes first.
      if (!update.open) open.value = true
      else {
        const stop = watch(
          () => update.open,
          (offerOpen) => {
            if (offerOpen) return
            stop()
            open.value = true
          },
        )
      }
    }
  }

  /** Opens it on request, fetching it again. */
  async function reopen() {
    open.value = true
    await load(false)
  }

  return { announcement, open, loading, load, reopen }
}
