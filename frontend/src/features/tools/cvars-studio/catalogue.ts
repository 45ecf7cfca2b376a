// The record catalogue of console variables and commands, key names and key presets.
import type { CatalogueRecord } from './studio'

export const CATALOGUE_URL = '/data/l4d2-cvars-records.json'

export interface CatalogueFile {
  source: string
  total: number
  records: CatalogueRecord[]
}

/** Records of a parsed catalogue file, with anything malformed left out. */
export function catalogueRecords(json: unknown): CatalogueRecord[] {
  const list = json && typeof json === 'object' && Array.isArray((json as CatalogueFile).records) ? (json as CatalogueFile).records : []
  return list.filter(
    (r): r is CatalogueRecord =>
      !!r && typeof r.name === 'string' && r.name !== '' && typeof r.description === 'string' && Array.isArray(r.flags),
  )
}

/** Fetch the catalogue; failures read "Failed to load records: <status>" or the network error. */
export async function fetchCatalogue(fetcher: typeof fetch = fetch): Promise<CatalogueRecord[]> {
  const res = await fetcher(CATALOGUE_URL)
  if (!res.ok) throw new Error(`Failed to load records: ${res.status}`)
  return catalogueRecords(await res.json())
}

export const CATALOGUE_FAILED = '记录库加载失败: '

export function catalogueIndex(records: readonly CatalogueRecord[]): Map<string, CatalogueRecord> {
  const m = new Map<string, CatalogueRecord>()
  for (const r of records) m.set(r.name.toLowerCase(), r)
  return m
}

// --- Search -----------------------------------------------------------------------------

export interface SearchQuery {
  text: string
  kind: '' | 'cvar' | 'command'
  flag: string
  /** one of CATEGORIES' ids, or '' for all */
  category?: string
}

export interface SearchIndex {
  records: readonly CatalogueRecord[]
  hay: string[]
}

export function searchIndex(records: readonly CatalogueRecord[]): SearchIndex {
  return { records, hay: records.map((r) => (r.name + '\n' + r.description).toLowerCase()) }
}

/**
 * Records matching every word of the text (in name or description), of the chosen kind and
 * carrying the chosen flag; names starting with the text come first.
 */
export function searchCatalogue(ix: SearchIndex, q: SearchQuery): CatalogueRecord[] {
  const words = q.text.trim().toLowerCase().split(/\s+/).filter(Boolean)
  const first = words[0] ?? ''
  const head: CatalogueRecord[] = []
  const rest: CatalogueRecord[] = []
  const cat = q.category ? categoryOf(q.category) : undefined
  for (let i = 0; i < ix.records.length; i++) {
    const r = ix.records[i]
    if (q.kind && r.kind !== q.kind) continue
    if (q.flag && !r.flags.includes(q.flag)) continue
    if (cat && !cat.test(r.name)) continue
    const h = ix.hay[i]
    let ok = true
    for (const w of words) if (!h.includes(w)) { ok = false; break }
    if (!ok) continue
    if (first && r.name.toLowerCase().startsWith(first)) head.push(r)
    else rest.push(r)
  }
  return head.concat(rest)
}

/** Flags present in the catalogue, most common first. */
export function catalogueFlags(records: readonly CatalogueRecord[]): string[] {
  const n = new Map<string, number>()
  for (const r of records) for (const f of r.flags) n.set(f, (n.get(f) ?? 0) + 1)
  return [...n.entries()].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).map(([f]) => f)
}

export const FLAG_LABELS: Record<string, string> = {
  cheat: '作弊',
  sv: '服务器',
  cl: '客户端',
  a: '存档',
  rep: '同步',
  norecord: '不录制',
  user: '用户信息',
  nf: '通知',
  launcher: '启动器',
  ss: '分屏',
  ss_added: '分屏附加',
  demo: '录像',
  sp: '单人',
  prot: '保护',
  print: '可打印',
  numeric: '数值',
  matsys: '材质系统',
  notconnected: '未连接时',
  clientcmd_can_execute: '客户端可执行',
  server_can_execute: '服务器可执行',
}

/** Default value as a plain number text, without the "f" suffix the game stores ("15.0f" → "15.0"). */
export function plainDefault(def: string): string {
  return /^-?\d*\.?\d+f$/i.test(def.trim()) ? def.trim().slice(0, -1) : def.trim()
}

const NUMBER = /^-?(\d+\.?\d*|\.\d+)$/

/** Hints about a value against what the catalogue knows; never blocks the edit. */
export function valueHints(rec: CatalogueRecord | undefined, value: string): string[] {
  if (!rec) return []
  const hints: string[] = []
  const def = plainDefault(rec.default)
  const v = value.trim().replace(/^(["'])(.*)\1$/, '$2')
  if (rec.kind === 'cvar' && NUMBER.test(def) && v !== '' && !NUMBER.test(v)) hints.push(`默认值 ${def} 是数字，当前值不是数字`)
  if (rec.flags.includes('cheat')) hints.push('作弊变量：未开启 sv_cheats 时不生效')
  return hints
}

// --- Key names and presets ----------------------------------------------------------------

export const KEY_NAMES: Record<string, string> = {
  escape: 'Esc', tab: 'Tab', capslock: '大写锁定', shift: '左 Shift', rshift: '右 Shift', ctrl: '左 Ctrl',
  rctrl: '右 Ctrl', alt: '左 Alt', ralt: '右 Alt', space: '空格', backspace: '退格', enter: '回车',
  semicolon: '分号 (;)', lwin: '左 Win', rwin: '右 Win', apps: '菜单键', numlock: '数字锁定', scrolllock: '滚动锁定',
  uparrow: '上方向键', downarrow: '下方向键', leftarrow: '左方向键', rightarrow: '右方向键', ins: 'Insert',
  del: 'Delete', pgdn: 'Page Down', pgup: 'Page Up', home: 'Home', end: 'End', pause: 'Pause',
  kp_end: '小键盘 1', kp_downarrow: '小键盘 2', kp_pgdn: '小键盘 3', kp_leftarrow: '小键盘 4', kp_5: '小键盘 5',
  kp_rightarrow: '小键盘 6', kp_home: '小键盘 7', kp_uparrow: '小键盘 8', kp_pgup: '小键盘 9', kp_enter: '小键盘回车',
  kp_ins: '小键盘 0', kp_del: '小键盘 .', kp_slash: '小键盘 /', kp_multiply: '小键盘 *', kp_minus: '小键盘 -',
  kp_plus: '小键盘 +', mwheeldown: '滚轮下', mwheelup: '滚轮上', mouse1: '鼠标左键', mouse2: '鼠标右键',
  mouse3: '鼠标中键', mouse4: '鼠标侧键 4', mouse5: '鼠标侧键 5',
}

/** The label of a binding key: its known name, else the key as typed. */
export function keyLabel(key: string): string {
  return KEY_NAMES[key.trim().toLowerCase()] ?? key
}

const range = (from: number, to: number, f: (i: number) => string) => Array.from({ length: to - from + 1 }, (_, i) => f(from + i))

export const KEY_PRESETS: { group: string; keys: string[] }[] = [
  { group: '数字', keys: [...range(1, 9, String), '0'] },
  { group: '字母', keys: range(0, 25, (i) => String.fromCharCode(97 + i)) },
  { group: '功能键', keys: range(1, 12, (i) => 'f' + i) },
  {
    group: '系统键',
    keys: ['escape', 'tab', 'capslock', 'shift', 'rshift', 'ctrl', 'rctrl', 'alt', 'ralt', 'space', 'backspace', 'enter', 'semicolon', 'lwin', 'rwin', 'apps', 'numlock', 'scrolllock'],
  },
  { group: '方向导航', keys: ['uparrow', 'downarrow', 'leftarrow', 'rightarrow', 'ins', 'del', 'pgdn', 'pgup', 'home', 'end', 'pause'] },
  {
    group: '小键盘',
    keys: ['kp_end', 'kp_downarrow', 'kp_pgdn', 'kp_leftarrow', 'kp_5', 'kp_rightarrow', 'kp_home', 'kp_uparrow', 'kp_pgup', 'kp_enter', 'kp_ins', 'kp_del', 'kp_slash', 'kp_multiply', 'kp_minus', 'kp_plus'],
  },
  { group: '鼠标', keys: ['mwheeldown', 'mwheelup', ...range(1, 5, (i) => 'mouse' + i)] },
]

// --- Categories --------------------------------------------------------------------------

/** Families of names by their prefix, as the catalogue's category filter offers them. */
export const CATEGORIES: { id: string; label: string; test: (name: string) => boolean }[] = [
  { id: 'bind', label: '按键与动作', test: (n) => /^[+-]|^(bind|unbind|alias|exec|toggle|incrementvar)/.test(n) },
  ...(
    [
      ['cl_', '客户端'], ['m_', '鼠标'], ['sensitivity', '鼠标'], ['net_', '网络'], ['rate', '网络'], ['fps_', '帧率'],
      ['mat_', '材质与画质'], ['r_', '渲染'], ['snd_', '声音'], ['voice_', '语音'], ['hud_', '界面'], ['con_', '控制台'],
      ['sv_', '服务器'], ['mp_', '多人游戏'], ['z_', '感染者'], ['director_', '导演系统'], ['survivor_', '生还者'],
      ['sb_', '生还者机器人'], ['nav_', '导航网格'], ['joy_', '手柄'], ['cc_', '字幕'],
    ] as const
  ).reduce<{ id: string; label: string; test: (n: string) => boolean }[]>((acc, [prefix, label]) => {
    const found = acc.find((c) => c.label === label)
    const t = (n: string) => n.toLowerCase().startsWith(prefix)
    if (found) {
      const prev = found.test
      found.test = (n) => prev(n) || t(n)
    } else acc.push({ id: prefix, label, test: t })
    return acc
  }, []),
]

export function categoryOf(id: string) {
  return CATEGORIES.find((c) => c.id === id)
}
