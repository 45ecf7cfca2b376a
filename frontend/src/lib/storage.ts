// What the interface keeps in the web view's local storage: the keys, their defaults and
// the readers that survive missing, damaged or foreign values. Every value is text.
export const KEYS = {
  closePrefs: 'window_close_preferences',
  closePrefsOld: 'window_minimize_preferences',
  guestMode: 'guest_mode',
  skippedUpdate: 'skipped_update_version',
  launchConfig: 'launch_config',
  autoInstallMap: 'dl_auto_install_map',
  autoInstallWorkshop: 'dl_auto_install_workshop',
  taskRegistry: 'dl_task_registry',
  notifications: 'ovnq_desktop_notifications_v1',
  desktopNotifications: 'ovnq_desktop_notifications_enabled',
  badge: 'ovnq_notification_badge_enabled',
  randomBgEnabled: 'random-main-bg-enabled',
  randomBgUrls: 'random-main-bg-urls',
  groupBgEnabled: 'group-bg-enabled',
  imageRoute: 'ws_img_route',
  downloadRoute: 'ws_dl_route',
} as const

export type KeyValueStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>

/** Local storage, or an in-memory stand-in where the page may not use it. */
export function store(): KeyValueStore {
  try {
    const s = window.localStorage
    if (s) return s
  } catch {
    // storage refused (private mode, sandbox)
  }
  return memory
}

const mem = new Map<string, string>()
const memory: KeyValueStore = {
  getItem: (k) => mem.get(k) ?? null,
  setItem: (k, v) => void mem.set(k, String(v)),
  removeItem: (k) => void mem.delete(k),
}

export function readText(key: string, s: KeyValueStore = store()): string | null {
  try {
    return s.getItem(key)
  } catch {
    return null
  }
}

export function writeText(key: string, value: string | null, s: KeyValueStore = store()): void {
  try {
    if (value === null) s.removeItem(key)
    else s.setItem(key, value)
  } catch {
    // A full or refused storage keeps the value for this session only.
  }
}

export function readJSON(key: string, s: KeyValueStore = store()): unknown {
  const text = readText(key, s)
  if (text === null) return undefined
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

export function writeJSON(key: string, value: unknown, s: KeyValueStore = store()): void {
  writeText(key, JSON.stringify(value), s)
}

function isObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v)
}

/** "true"/"false" flags; anything else is the default. */
export function readFlag(key: string, fallback: boolean, s: KeyValueStore = store()): boolean {
  const t = readText(key, s)
  if (t === 'true') return true
  if (t === 'false') return false
  return fallback
}

/** "0" switches a feature off; anything else (or nothing) leaves it on. */
export function readEnabled(key: string, s: KeyValueStore = store()): boolean {
  return readText(key, s) !== '0'
}

// --- Close preferences --------------------------------------------------------------------

export interface ClosePrefs {
  closeToTray: boolean
  askBeforeClose: boolean
}

/** The current key wins; the older key (trayEnabled, askBeforeMinimize) is read when it is absent. */
export function loadClosePrefs(s: KeyValueStore = store()): ClosePrefs {
  const cur = readJSON(KEYS.closePrefs, s)
  if (isObject(cur)) {
    return {
      closeToTray: typeof cur.closeToTray === 'boolean' ? cur.closeToTray : true,
      askBeforeClose: typeof cur.askBeforeClose === 'boolean' ? cur.askBeforeClose : true,
    }
  }
  const old = readJSON(KEYS.closePrefsOld, s)
  if (isObject(old)) {
    return {
      closeToTray: typeof old.trayEnabled === 'boolean' ? old.trayEnabled : true,
      askBeforeClose: typeof old.askBeforeMinimize === 'boolean' ? old.askBeforeMinimize : true,
    }
  }
  return { closeToTray: true, askBeforeClose: true }
}

export function saveClosePrefs(p: ClosePrefs, s: KeyValueStore = store()): void {
  writeJSON(KEYS.closePrefs, { closeToTray: p.closeToTray, askBeforeClose: p.askBeforeClose }, s)
}

// --- Launch configuration -----------------------------------------------------------------

export type LaunchMode = 'steam' | 'local' | 'any'

export interface LaunchConfig {
  gamePath: string
  anyPath: string
  mode: LaunchMode
  args: string
}

export function loadLaunchConfig(s: KeyValueStore = store()): LaunchConfig {
  const v = readJSON(KEYS.launchConfig, s)
  const o = isObject(v) ? v : {}
  const text = (x: unknown) => (typeof x === 'string' ? x : '')
  const mode = o.mode === 'local' || o.mode === 'any' ? o.mode : 'steam'
  return { gamePath: text(o.gamePath), anyPath: text(o.anyPath), mode, args: text(o.args) }
}

export function saveLaunchConfig(c: LaunchConfig, s: KeyValueStore = store()): void {
  writeJSON(KEYS.launchConfig, { gamePath: c.gamePath, anyPath: c.anyPath, mode: c.mode, args: c.args }, s)
}

// --- Image and download routes -----------------------------------------------------------

export const IMAGE_ROUTES = ['cf', 'la', 'la2', 'steam'] as const
export type ImageRoute = (typeof IMAGE_ROUTES)[number]

export function loadRoute(key: string, s: KeyValueStore = store()): ImageRoute {
  const t = readText(key, s)
  return (IMAGE_ROUTES as readonly string[]).includes(t ?? '') ? (t as ImageRoute) : 'cf'
}

// --- Backgrounds ---------------------------------------------------------------------------

/** The user's list of random background addresses: a JSON list, or one address per line. */
export function loadRandomBgUrls(s: KeyValueStore = store()): string[] {
  const t = readText(KEYS.randomBgUrls, s)
  if (!t) return []
  let list: unknown
  try {
    list = JSON.parse(t)
  } catch {
    list = t.split(/\r?\n/)
  }
  if (!Array.isArray(list)) return []
  return list.filter((x): x is string => typeof x === 'string').map((x) => x.trim()).filter((x) => x !== '')
}
