// The common-settings panel: control records, the built-in nine, reading their values from
// a file and the value each writes back.

export type ControlType = 'toggle' | 'slider' | 'text' | 'select'

export interface ControlOption {
  value: string
  label: string
}

export interface Control {
  section: string
  key: string
  label: string
  description: string
  type: ControlType
  enabled: boolean
  value: boolean | number | string
  trueValue: string
  falseValue: string
  min: number
  max: number
  step: number
  placeholder: string
  options: ControlOption[]
  valueQuote: string
  hasExplicitValueQuote: boolean
  detectedMatchCount: number
  detectedLocations: string[]
  lockedByMultipleMatches: boolean
  /** added from the catalogue by the user rather than built in */
  custom?: boolean
}

export const UNGROUPED = '未分组'
export const CUSTOM_SECTION = '自定义变量'
const FALSE_WORDS = new Set(['0', 'false', 'off', 'no'])

/** Toggle reading of a text: on unless it is one of the false words. */
export function truthy(text: string): boolean {
  return !FALSE_WORDS.has(text.trim().toLowerCase())
}

function num(x: unknown, fallback: number): number {
  const n = typeof x === 'number' ? x : typeof x === 'string' && x.trim() !== '' ? Number(x) : NaN
  return Number.isFinite(n) ? n : fallback
}

function str(x: unknown): string {
  return typeof x === 'string' ? x : typeof x === 'number' || typeof x === 'boolean' ? String(x) : ''
}

export function clamp(v: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, v))
}

/**
 * A control record from loose input, with every default applied, or null when it cannot be
 * shown (unknown type, no key or label, a select without options).
 */
export function normaliseControl(raw: Record<string, unknown>): Control | null {
  const type = raw.type
  if (type !== 'toggle' && type !== 'slider' && type !== 'text' && type !== 'select') return null
  const key = str(raw.key).trim()
  const label = str(raw.label).trim()
  if (!key || !label) return null
  const c: Control = {
    section: str(raw.section).trim() || UNGROUPED,
    key,
    label,
    description: str(raw.description),
    type,
    enabled: raw.enabled === true,
    value: '',
    trueValue: str(raw.trueValue) || '1',
    falseValue: str(raw.falseValue) || '0',
    min: 0,
    max: 100,
    step: 1,
    placeholder: str(raw.placeholder),
    options: [],
    valueQuote: str(raw.valueQuote),
    hasExplicitValueQuote: raw.hasExplicitValueQuote === true,
    detectedMatchCount: 0,
    detectedLocations: [],
    lockedByMultipleMatches: false,
    custom: raw.custom === true || undefined,
  }
  if (type === 'toggle') c.value = raw.value === true
  else if (type === 'slider') {
    let min = num(raw.min, 0)
    let max = num(raw.max, 100)
    if (max < min) [min, max] = [max, min]
    let step = num(raw.step, 1)
    if (step <= 0) step = 1
    c.min = min
    c.max = max
    c.step = step
    c.value = clamp(num(raw.value, min), min, max)
  } else if (type === 'select') {
    const opts = Array.isArray(raw.options) ? raw.options : []
    c.options = opts
      .map((o) => ({ value: str((o as ControlOption)?.value).trim(), label: str((o as ControlOption)?.label).trim() }))
      .filter((o) => o.value !== '' && o.label !== '')
    if (c.options.length === 0) return null
    const v = str(raw.value)
    c.value = c.options.some((o) => o.value === v) ? v : c.options[0].value
  } else c.value = str(raw.value)
  return c
}

const RAW_PANEL: Record<string, unknown>[] = [
  {
    section: '置顶', key: 'sv_consistency', label: '文件一致性检查', type: 'toggle', value: false,
    description: '用于控制服务器是否强制检查客户端文件的一致性，在联机遇到 本地/服务器 提示模组冲突时，需要 主机 关闭文件一致性检查',
  },
  {
    section: 'FPS', key: 'fps_max', label: 'FPS 上限', type: 'text', value: '', placeholder: '0 或 30 最高 300',
    description: '帧率限制器，fps_max 的实际生效范围被限制在 30 至 300 之间，设置为 0 则会禁用帧率限制器，禁用后实测仍受限于 300 帧的内部上限',
  },
  { section: 'FPS', key: 'cl_showfps', label: 'FPS 显示', type: 'toggle', value: true, description: '在屏幕顶部绘制FPS' },
  {
    section: 'FPS', key: 'net_graph', label: '网络面板', type: 'select', value: '4',
    options: [
      { value: '0', label: '关闭' }, { value: '1', label: '简洁' }, { value: '2', label: '详细' },
      { value: '3', label: '全面' }, { value: '4', label: '完整' },
    ],
    description: '用于查看 FPS、ping 和网络状态',
  },
  { section: '准星', key: 'cl_crosshair_dynamic', label: '动态准星', type: 'toggle', value: true, description: '决定准星是否随玩家状态实时反馈扩散' },
  { section: '准星', key: 'cl_crosshair_thickness', label: '准星粗细', type: 'slider', min: 1, max: 5, step: 1, value: 2, description: '准星厚度（像素）' },
  { section: '准星', key: 'cl_crosshair_alpha', label: '准星透明度', type: 'slider', min: 0, max: 255, step: 1, value: 255, description: '准星透明度，数值 255 为完全不透明' },
  { section: '其他', key: 'fov_desired', label: '基础 FOV', type: 'slider', min: 75, max: 120, step: 1, value: 75, description: '设置基础视野，决定玩家画面的可见广度' },
  { section: '其他', key: 'cl_viewmodelfovsurvivor', label: '手臂长度', type: 'slider', min: 0, max: 180, step: 1, value: 51, description: '调整第一人称手臂与武器模型的显示远近' },
]

/** The built-in panel, every control switched off. */
export function builtInControls(): Control[] {
  return RAW_PANEL.map((r) => normaliseControl(r)!)
}

/** A user-added text control for a catalogue variable. */
export function customControl(key: string, description: string, value: string): Control {
  return normaliseControl({ section: CUSTOM_SECTION, key, label: key, description, type: 'text', value, enabled: true, custom: true })!
}

/** The control's value read from a text of the file; null when the text does not fit it. */
export function valueFromText(c: Control, text: string): Control['value'] | null {
  switch (c.type) {
    case 'toggle':
      return truthy(text)
    case 'slider': {
      const t = text.trim()
      const n = t === '' ? NaN : Number(t)
      return Number.isFinite(n) ? clamp(n, c.min, c.max) : null
    }
    case 'select':
      return c.options.some((o) => o.value === text) ? text : null
    default:
      return text
  }
}

function decimalsOf(step: number): number {
  const s = String(step)
  const e = /e-(\d+)$/.exec(s)
  if (e) return Number(e[1])
  const dot = s.indexOf('.')
  return dot < 0 ? 0 : s.length - dot - 1
}

/** The value as written to the file, before quoting. */
export function writtenValue(c: Control): string {
  switch (c.type) {
    case 'toggle':
      return c.value === true ? c.trueValue : c.falseValue
    case 'slider': {
      const v = Number(c.value)
      const d = decimalsOf(c.step)
      if (d === 0) return String(Math.round(v))
      return v.toFixed(d).replace(/0+$/, '').replace(/\.$/, '')
    }
    default:
      return String(c.value)
  }
}

/** The control's line: key and value, in the file's quote when the value came from it, else in double quotes. */
export function controlLine(c: Control): string {
  const v = writtenValue(c)
  if (c.custom && v === '' && !c.hasExplicitValueQuote) return c.key
  const q = c.hasExplicitValueQuote ? c.valueQuote : '"'
  return `${c.key} ${q}${v}${q}`
}
