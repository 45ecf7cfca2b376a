// The tray menu the interface hands to the back end: the navigation entries the sign-in
// state allows, the section catalogues as submenus, the launch leaf, and the theme colours
// resolved to "#rrggbb".
import type { TrayMenuItem, TrayMenuState, TrayMenuTheme } from '@/bridge/types/tray'
import {
  ADDONS_CATALOGUE,
  LAUNCH_ACTION,
  MAPS_CATALOGUE,
  TOOLS_CATALOGUE,
  visibleNavEntries,
  type Catalogue,
} from '@/app/navigation'

/** Whether the current route (path plus query) is the item's route or below it. */
function isUnder(current: string, id: string): boolean {
  if (id === 'launch') return false
  const [cpath = '', cquery = ''] = current.split('?')
  const [ipath = '', iquery = ''] = id.split('?')
  if (iquery) return cpath === ipath && new URLSearchParams(cquery).toString().includes(new URLSearchParams(iquery).toString())
  if (ipath === '/') return cpath === '/'
  return cpath === ipath || cpath.startsWith(ipath + '/')
}

function leaf(id: string, label: string, current: string): TrayMenuItem {
  return { id, label, active: isUnder(current, id), enabled: true }
}

function catalogueChildren(c: Catalogue, current: string): TrayMenuItem[] {
  // The overview leaf is active on the overview page itself, not below it.
  const overview = { ...leaf(c.overview.path, c.overview.name, current), active: current.split('?')[0] === c.overview.path }
  return [overview, ...c.entries.map((e) => leaf(e.path, e.name, current))]
}

/**
 * The item tree for a sign-in state. `current` is the route's full path ("/maps?x=1").
 * Guests see what signed-out users see, minus nothing: entries that need an account are
 * shown only to a signed-in user.
 */
export function buildTrayItems(signedIn: boolean, current: string): TrayMenuItem[] {
  const items: TrayMenuItem[] = []
  for (const e of visibleNavEntries(signedIn)) {
    const item = leaf(e.path, e.label, current)
    if (e.path === '/maps') {
      item.children = catalogueChildren(MAPS_CATALOGUE, current)
      if (signedIn) item.children.push(leaf('/maps/collection?view=folders', '地图收藏夹', current))
    } else if (e.path === '/tools') {
      item.children = catalogueChildren(TOOLS_CATALOGUE, current)
    } else if (e.path === '/friends') {
      item.children = [leaf('/friends?view=friends', '好友列表', current), leaf('/friends?view=servers', '好友所在服务器', current)]
    }
    items.push(item)
  }
  const addons = leaf(ADDONS_CATALOGUE.overview.path, '模组目录', current)
  addons.children = catalogueChildren(ADDONS_CATALOGUE, current)
  items.push({
    ...leaf('/', '启动页', current),
    active: current.split('?')[0] === '/' || isUnder(current, '/addons'),
    children: [leaf('/', '启动页总览', current), addons],
  })
  items.push({ id: LAUNCH_ACTION.id, label: LAUNCH_ACTION.longLabel, active: false, enabled: true })
  return items
}

/** The enabled leaves of a tree, depth first. */
export function enabledLeaves(items: TrayMenuItem[]): TrayMenuItem[] {
  const out: TrayMenuItem[] = []
  const walk = (list: TrayMenuItem[]) => {
    for (const it of list) {
      if (!it.enabled) continue
      if (it.children && it.children.length > 0) walk(it.children)
      else out.push(it)
    }
  }
  walk(items)
  return out
}

/** What a "window:tray-action" id asks for: start the game, open a route, or nothing. */
export function trayAction(id: string, items: TrayMenuItem[]): { launch: true } | { route: string } | null {
  if (id === LAUNCH_ACTION.id) return { launch: true }
  const hit = enabledLeaves(items).find((it) => it.id === id)
  if (!hit || !hit.id.startsWith('/')) return null
  return { route: hit.id }
}

// --- Colours -------------------------------------------------------------------------------

const hex2 = (n: number) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0')

/**
 * A CSS colour as "#rrggbb": "#rgb", "#rrggbb", "#rrggbbaa" and "rgb()/rgba()" (any alpha is
 * dropped); null for anything else.
 */
export function toHexColour(css: string): string | null {
  const s = css.trim().toLowerCase()
  let m = /^#([0-9a-f]{3,4})$/.exec(s)
  if (m) return '#' + [...m[1]!.slice(0, 3)].map((c) => c + c).join('')
  m = /^#([0-9a-f]{6})(?:[0-9a-f]{2})?$/.exec(s)
  if (m) return '#' + m[1]
  m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)\s*(?:[,/]\s*[\d.%]+\s*)?\)$/.exec(s)
  if (m) return '#' + hex2(Number(m[1])) + hex2(Number(m[2])) + hex2(Number(m[3]))
  return null
}

const THEME_VARS: Record<Exclude<keyof TrayMenuTheme, 'fontFamily'>, string> = {
  surface: '--surface-raised',
  text: '--text',
  muted: '--muted',
  border: '--border',
  hover: '--hover',
  accent: '--accent',
  accentText: '--accent-text',
  danger: '--danger',
}

/**
 * The theme colours as the page draws them. A variable may hold any CSS colour; the browser
 * resolves it when it is painted, so each one is read back through a probe element.
 */
export function resolveTrayTheme(doc: Document = document): TrayMenuTheme {
  const probe = doc.createElement('span')
  probe.style.display = 'none'
  doc.body.appendChild(probe)
  const out = {} as TrayMenuTheme
  try {
    for (const [key, name] of Object.entries(THEME_VARS)) {
      probe.style.color = `var(${name})`
      const resolved = getComputedStyle(probe).color
      out[key as keyof typeof THEME_VARS] = toHexColour(resolved) ?? '#000000'
    }
  } finally {
    probe.remove()
  }
  out.fontFamily = getComputedStyle(doc.body).fontFamily
  return out
}

export function buildTrayState(signedIn: boolean, ready: boolean, current: string, theme: TrayMenuTheme): TrayMenuState {
  return { items: buildTrayItems(signedIn, current), theme, ready }
}

/**
 * Coalesces sends: while one is in flight, further requests set a flag and exactly one more
 * send follows, with the state as it is then. Failures are logged and swallowed.
 */
export function coalescedSender(send: () => Promise<unknown>): () => Promise<void> {
  let inFlight: Promise<void> | null = null
  let again = false
  const run = async (): Promise<void> => {
    do {
      again = false
      try {
        await send()
      } catch (err) {
        console.warn('[tray] menu sync failed', err)
      }
    } while (again)
    inFlight = null
  }
  return () => {
    if (inFlight) {
      again = true
      return inFlight
    }
    inFlight = run()
    return inFlight
  }
}
