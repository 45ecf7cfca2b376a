// Rules of the font tool: searching installed fonts, the families the game asks for, the
// configuration sent, style limits, and how the chosen mechanism is explained.
import type { FontFamily, FontModConfig, FontModStatus, FontModStyle } from '@/bridge/types/fonts'

/** The families the game's schemes ask for, replaced by the target by default. */
export const DEFAULT_SOURCES = ['Microsoft YaHei', 'Tahoma', 'Verdana', 'Arial', 'Trade Gothic', 'Trade Gothic Bold'] as const

/** Fonts whose English or localized name contains the query (any case), in list order. */
export function filterFonts(fonts: readonly FontFamily[], query: string): FontFamily[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...fonts]
  return fonts.filter((f) => f.name.toLowerCase().includes(q) || f.localized.toLowerCase().includes(q))
}

/** A family name as a CSS font-family value (quoted, with a fallback). */
export function cssFamily(name: string): string {
  return `"${name.replace(/["\\]/g, '')}", var(--font-sans)`
}

/** Adds a source family typed by the user: trimmed, once (any case). */
export function addSource(list: readonly string[], name: string): string[] {
  const n = name.trim()
  if (!n || list.some((x) => x.toLowerCase() === n.toLowerCase())) return [...list]
  return [...list, n]
}

export const STYLE_LIMITS = {
  size: { min: 0, max: 72 },
  weight: { min: 0, max: 1000 },
  quality: { min: 0, max: 6 },
} as const

/** Style values as whole numbers within their limits; 0 means no override. */
export function cleanStyle(style: FontModStyle): FontModStyle {
  const fix = (v: number, k: keyof typeof STYLE_LIMITS) => {
    const n = Math.trunc(Number.isFinite(v) ? v : 0)
    return Math.min(STYLE_LIMITS[k].max, Math.max(STYLE_LIMITS[k].min, n))
  }
  return { size: fix(style.size, 'size'), weight: fix(style.weight, 'weight'), quality: fix(style.quality, 'quality'), italic: !!style.italic }
}

export interface Choice {
  dllName: string
  sources: readonly string[]
  target: string
  style: FontModStyle
  merge: boolean
}

/** What blocks an install, '' when nothing does. */
export function choiceProblem(c: Choice, kind: FontModStatus['kind']): string {
  if (!c.target.trim()) return '请选择目标字体'
  if (c.sources.length === 0) return '请至少保留一个要替换的游戏字体'
  if (kind === 'proton' && !c.dllName) return '请选择注入 DLL 名'
  return ''
}

/** The configuration InstallFontMod receives: every source family mapped onto the target. */
export function buildConfig(c: Choice): FontModConfig {
  const to = c.target.trim()
  return {
    dllName: c.dllName,
    mappings: c.sources.filter((s) => s.trim() && s.trim() !== to).map((s) => ({ from: s.trim(), to })),
    style: cleanStyle(c.style),
    mergeFont: c.merge,
  }
}

/** Style settings the install will not apply, named for the user. */
export function ignoredStyle(style: FontModStyle, kind: FontModStatus['kind']): string[] {
  if (kind !== 'native') return []
  const out: string[] = []
  if (style.size > 0) out.push('字号')
  if (style.quality > 0) out.push('渲染质量')
  return out
}

/** One sentence on how the substitution works for this install. */
export function mechanismText(s: Pick<FontModStatus, 'kind'>): string {
  return s.kind === 'native'
    ? '原生 Linux 版游戏：通过 fontconfig 替换字体。本工具生成字体配置文件，并在 Steam 启动项前加入 FONTCONFIG_FILE=…，修改启动项前需要完全退出 Steam。'
    : 'Windows 版游戏（Proton）：使用 FontMod 注入 DLL 替换字体，需要先提供 32 位的 FontMod DLL；Steam 启动项会加入 WINEDLLOVERRIDES 让游戏加载它。'
}

/** What is installed now, in words. */
export function installedText(s: FontModStatus): string {
  if (!s.installed) return '未安装'
  if (s.mechanism === 'fontconfig') return s.launchOptions ? '已安装（fontconfig，启动项已生效）' : '已安装（fontconfig，启动项未设置）'
  return `已安装（注入 ${s.dllName}${s.hasYaml ? '' : '，缺少 FontMod.yaml'}）`
}

/** The stages of "fontmerge:progress" in words. */
export const MERGE_STAGES: Record<string, string> = {
  locate: '查找字体文件',
  cache: '检查缓存',
  merge: '合并字形',
  validate: '校验结果',
  done: '完成',
}
