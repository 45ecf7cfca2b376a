// Deployment addresses the page needs for the few things it fetches or opens itself. The
// back end's settings are the source (QUIVLET_SERVICE_URL, QUIVLET_UPDATE_URL); a plain script
// served beside the page may hand them over as globals. Without them the sign-in background
// is skipped and the register link points at the built-in placeholder service.
declare global {
  interface Window {
    __OVNQ_SERVICE_URL__?: string
    __OVNQ_UPDATE_BASE__?: string
  }
}

export const DEFAULT_SERVICE_URL = 'https://service.quivlet.invalid'
export const BG_RECORD_PATH = 'Tovanel_Quivlet/bg-image.json'
export const BG_RECORD_TIMEOUT_MS = 5000

const trimSlash = (s: string) => s.replace(/\/+$/, '')

export function serviceUrl(): string {
  const v = window.__OVNQ_SERVICE_URL__
  return trimSlash(typeof v === 'string' && v ? v : DEFAULT_SERVICE_URL)
}

export function registerUrl(): string {
  return serviceUrl() + '/wp-login.php?action=register'
}

/** The background record's address, or empty when the endpoint is not known. */
export function bgRecordUrl(): string {
  const v = window.__OVNQ_UPDATE_BASE__
  return typeof v === 'string' && v ? `${trimSlash(v)}/${BG_RECORD_PATH}` : ''
}

/** One address of the record ({"url": address or list of addresses}), picked at random. */
export function pickBgAddress(record: unknown, random: () => number = Math.random): string {
  if (record === null || typeof record !== 'object') return ''
  const url = (record as { url?: unknown }).url
  const list = (Array.isArray(url) ? url : [url]).filter((u): u is string => typeof u === 'string' && u.trim() !== '')
  if (list.length === 0) return ''
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))]!.trim()
}

/** Fetches the record (5 s at most) and picks an address; empty when anything fails. */
export async function fetchSignInBackground(): Promise<string> {
  const address = bgRecordUrl()
  if (!address) return ''
  const ctl = new AbortController()
  const timer = setTimeout(() => ctl.abort(), BG_RECORD_TIMEOUT_MS)
  try {
    const r = await fetch(address, { signal: ctl.signal, cache: 'no-store' })
    if (!r.ok) return ''
    return pickBgAddress(await r.json())
  } catch {
    return ''
  } finally {
    clearTimeout(timer)
  }
}

/** Resolves once the image loaded or failed (false), or after the time limit. */
export function loadImage(src: string, timeoutMs = BG_RECORD_TIMEOUT_MS): Promise<boolean> {
  if (!src) return Promise.resolve(false)
  return new Promise((resolve) => {
    const img = new Image()
    const timer = setTimeout(() => resolve(false), timeoutMs)
    img.onload = () => (clearTimeout(timer), resolve(true))
    img.onerror = () => (clearTimeout(timer), resolve(false))
    img.src = src
  })
}
