// The start page's rules: the announcement record and when it opens by itself, the launch
// argument tags, the remembered view, and what a new user still has to set up.
import type { LaunchConfig } from '@/lib/storage'

/** JSON list of the announcement times already shown. */
export const ANNOUNCE_SHOWN_KEY = 'announce-shown'
/** The start page's view: "overview" (cards) or "terminal". */
export const LAUNCHER_VIEW_KEY = 'launcher-view'
export const ANNOUNCEMENT_PATH = 'Tovanel_Quivlet/announcement.json'
export const ANNOUNCEMENT_TIMEOUT_MS = 20_000
/** How many shown times are kept (the oldest go first). */
export const SHOWN_LIMIT = 50

export interface Announcement {
  title: string
  content: string
  time: string
}

/** What is shown when the record cannot be fetched or read. */
export const OFFLINE_ANNOUNCEMENT: Readonly<Announcement> = { title: '公告', content: '好像空空的', time: '离线' }

const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '')

/** The record as JSON: a title ("公告" when absent or empty), the content and its time. */
export function parseAnnouncement(value: unknown): Announcement {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return { ...OFFLINE_ANNOUNCEMENT }
  const o = value as Record<string, unknown>
  return { title: text(o.title).trim() || '公告', content: text(o.content), time: text(o.time) }
}

/** The stored list of shown times; anything else is an empty list. */
export function parseShown(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : []
}

/** The announcement opens by itself once per time. */
export function shouldAutoOpen(a: Announcement, shown: readonly string[]): boolean {
  return !shown.includes(a.time)
}

/** The list after showing an announcement with this time (unchanged when already in it). */
export function markShown(shown: readonly string[], time: string, limit = SHOWN_LIMIT): string[] {
  if (shown.includes(time)) return [...shown]
  return [...shown, time].slice(-limit)
}

// --- Launch arguments ---------------------------------------------------------------------

export const ARG_TAGS: { arg: string; label: string }[] = [
  { arg: '-novid', label: '跳过开场动画' },
  { arg: '-console', label: '开启控制台' },
  { arg: '-high', label: '高优先级' },
  { arg: '-fullscreen', label: '全屏' },
  { arg: '-windowed', label: '窗口化' },
  { arg: '-noborder', label: '无边框' },
  { arg: '-nojoy', label: '禁用手柄' },
  { arg: '+fps_max 0', label: '不限帧率' },
]

/** Launch arguments split into options, each option with its values ("+fps_max 0"). */
export function splitOptions(args: string): string[] {
  const out: string[] = []
  for (const word of args.trim().split(/\s+/).filter(Boolean)) {
    if (/^[-+]/.test(word) || out.length === 0) out.push(word)
    else out[out.length - 1] += ' ' + word
  }
  return out
}

export function hasArg(args: string, tag: string): boolean {
  const name = tag.split(/\s+/)[0]
  return splitOptions(args).some((o) => o.split(' ')[0] === name)
}

/** Adds the tag's option, or removes that option (with its values) when present. */
export function toggleArg(args: string, tag: string): string {
  const name = tag.split(/\s+/)[0]
  const opts = splitOptions(args)
  const kept = opts.filter((o) => o.split(' ')[0] !== name)
  return (kept.length === opts.length ? [...opts, tag] : kept).join(' ')
}

// --- Views -------------------------------------------------------------------------------

export type LauncherView = 'overview' | 'terminal'

export function parseView(v: string | null): LauncherView {
  return v === 'terminal' ? 'terminal' : 'overview'
}

// --- What a new user is missing ----------------------------------------------------------

export interface SetupFacts {
  config: LaunchConfig
  /** The last detection's error, empty when none failed. */
  detectError: string
  /** The download folder, empty when unknown. */
  downloadDir: string
  /** The last refusal of saving Steam's launch options, empty when none. */
  steamRefusal: string
}

export interface SetupGap {
  id: 'game' | 'any' | 'steam-running' | 'download-dir'
  title: string
  detail: string
  fix: string
}

/** Where detection looks for the game, for the hint shown when it found nothing. */
export const SEARCHED_PLACES = [
  '~/.steam/steam、~/.steam/root 与 ~/.local/share/Steam 及其所有 Steam 库',
  'Flatpak 版 Steam：~/.var/app/com.valvesoftware.Steam/.local/share/Steam',
  'Proton 安装的 Windows 版游戏（steamapps/common/Left 4 Dead 2/left4dead2.exe）',
]

export function setupGaps(f: SetupFacts): SetupGap[] {
  const gaps: SetupGap[] = []
  if (!f.config.gamePath) {
    gaps.push({
      id: 'game',
      title: '还没有找到游戏',
      detail: f.detectError || '尚未设置游戏路径，地图、模组与工具都需要它。',
      fix: '点击“自动检测”，或“浏览”/输入 left4dead2.exe、hl2.sh 的完整路径。',
    })
  }
  if (f.config.mode === 'any' && !f.config.anyPath) {
    gaps.push({ id: 'any', title: '未选择可执行文件', detail: '“可执行”模式需要一个程序路径，否则将通过 Steam 启动。', fix: '选择或输入要启动的程序。' })
  }
  if (f.steamRefusal) {
    gaps.push({ id: 'steam-running', title: 'Steam 正在运行', detail: f.steamRefusal, fix: '完全退出 Steam（托盘图标 → 退出）后再保存启动项。' })
  }
  if (!f.downloadDir) {
    gaps.push({ id: 'download-dir', title: '没有下载目录', detail: '下载的地图与模组需要保存目录。', fix: '在“下载管理”里点击“设置”选择目录。' })
  }
  return gaps
}

// --- Game path typed by hand ------------------------------------------------------------

export const GAME_EXE_NAMES = ['left4dead2.exe', 'hl2.sh', 'hl2_linux']

/** The check the picker makes, for a path typed by hand: empty when it is acceptable. */
export function gameExeNameError(path: string): string {
  const p = path.trim()
  if (!p) return '请输入游戏程序的完整路径'
  if (!p.startsWith('/')) return '请输入以 / 开头的完整路径'
  const name = p.split('/').pop() ?? ''
  if (!GAME_EXE_NAMES.includes(name.toLowerCase())) return `请选择 left4dead2.exe、hl2.sh 或 hl2_linux，当前选择的文件为 ${name}`
  return ''
}
