// The studio's composition of autoexec.cfg: controls and bindings from a loaded file, the
// in-place merge with the managed block, locks, recognised entries, their edits and the diff.
import {
  type CfgLine,
  type CommandSegment,
  normaliseNewlines,
  parseLine,
  rebuildLine,
  splitLines,
  wrapValue,
} from './cfgText'
import { type Control, controlLine, customControl, truthy, valueFromText } from './controls'

export const START_MARKER = '// [L4D2-STUDIO-START]'
export const END_MARKER = '// [L4D2-STUDIO-END]'
export const NOTHING_NEW = '// All current studio selections already exist above.'
export const BINDING_SECTION = '局内按键绑定'

export interface Binding {
  id: string
  key: string
  command: string
  keyQuote: string
  commandQuote: string
}

/** Page-wide binding ids: "binding-1", "binding-2", … */
export function bindingIds(): () => string {
  let n = 0
  return () => `binding-${++n}`
}

export interface DesiredItem {
  line: string
  matchKey: string
  section: string
}

export interface MergedLine {
  text: string
  parsed: CfgLine
  /** 1-based line of the loaded text, absent for generated lines */
  source?: number
  /** for each segment of this line, the index of the loaded line's segment it came from */
  sourceSegments?: number[]
}

export interface MergeResult {
  text: string
  lines: MergedLine[]
}

/** The loaded text's lines, read once per text (every recomputation merges the same text). */
let memoText: string | null = null
let memoLines: { raw: string[]; parsed: CfgLine[] } = { raw: [], parsed: [] }
function readLines(text: string) {
  if (text !== memoText) {
    const raw = splitLines(text)
    memoLines = { raw, parsed: raw.map(parseLine) }
    memoText = text
  }
  return memoLines
}

const generated = (text: string): MergedLine => ({ text, parsed: parseLine(text) })

// --- Loading ---------------------------------------------------------------------------------

function managedRange(lines: string[]): { start: number; end: number } {
  let start = -1
  let end = -1
  lines.forEach((l, i) => {
    const t = l.trim()
    if (t === START_MARKER) start = i
    if (t === END_MARKER) end = i
  })
  return { start, end }
}

/**
 * Controls and bindings as the loaded text sets them. Controls found in the file are switched
 * on with the file's value and quote; variables that the studio wrote into its own block and
 * that are not built-in controls come back as custom controls, so a later merge keeps them.
 */
export function loadFromText(
  text: string,
  controls: readonly Control[],
  nextId: () => string,
  describe: (name: string) => string | undefined = () => undefined,
): { controls: Control[]; bindings: Binding[] } {
  const { raw, parsed } = readLines(text)
  const commands: CommandSegment[] = []
  const bindingsByKey = new Map<string, Binding>()
  const { start, end } = managedRange(raw)
  const inBlock: CommandSegment[] = []
  parsed.forEach((l, i) => {
    for (const s of l.segments) {
      if (s.kind === 'command') {
        commands.push(s)
        if (start >= 0 && end > start && i > start && i < end) inBlock.push(s)
      } else {
        bindingsByKey.delete(s.normKey)
        bindingsByKey.set(s.normKey, { id: '', key: s.key, command: s.command, keyQuote: s.keyQuote, commandQuote: s.commandQuote })
      }
    }
  })
  const known = new Set(controls.filter((c) => !c.custom).map((c) => c.key))
  const out = controls.filter((c) => !c.custom).map((c) => ({ ...c, detectedLocations: [...c.detectedLocations] }))
  for (const s of inBlock) {
    if (known.has(s.name) || s.name === '') continue
    known.add(s.name)
    out.push(customControl(s.name, describe(s.name) ?? '', ''))
  }
  for (const c of out) {
    const seg = commands.find((s) => s.name === c.key)
    if (!seg) continue
    c.enabled = true
    c.valueQuote = seg.valueQuote
    c.hasExplicitValueQuote = true
    const v = valueFromText(c, seg.normValue)
    if (v !== null) c.value = v
  }
  const bindings = [...bindingsByKey.values()].map((b) => ({ ...b, id: nextId() }))
  return { controls: out, bindings }
}

// --- Desired items and merge -------------------------------------------------------------

export function bindingLine(b: Pick<Binding, 'key' | 'command' | 'keyQuote' | 'commandQuote'>): string {
  return `bind ${wrapValue(b.key.trim(), b.keyQuote)} ${wrapValue(b.command.trim(), b.commandQuote)}`
}

export function desiredItems(controls: readonly Control[], bindings: readonly Binding[]): DesiredItem[] {
  const items: DesiredItem[] = []
  for (const c of controls) {
    if (!c.enabled || c.lockedByMultipleMatches) continue
    items.push({ line: controlLine(c), matchKey: 'command:' + c.key, section: c.section })
  }
  for (const b of bindings) {
    if (b.key.trim() === '' || b.command.trim() === '') continue
    items.push({ line: bindingLine(b), matchKey: 'bind:' + b.key.trim().toLowerCase(), section: BINDING_SECTION })
  }
  return items
}

function dropTrailingBlank<T extends { text: string }>(lines: T[]): T[] {
  let n = lines.length
  while (n > 0 && lines[n - 1].text.trim() === '') n--
  return lines.slice(0, n)
}

/** Merge the desired items into the loaded text: in place where they exist, the rest into the managed block. */
export function merge(loaded: string, items: readonly DesiredItem[]): MergeResult {
  const { raw, parsed } = readLines(loaded)
  const { start, end } = managedRange(raw)
  const validBlock = start >= 0 && end > start
  const byKey = new Map<string, DesiredItem>()
  for (const it of items) if (!byKey.has(it.matchKey)) byKey.set(it.matchKey, it)
  const satisfied = new Set<string>()

  const lines: MergedLine[] = raw.map((text, i) => {
    const p = parsed[i]
    const line: MergedLine = { text, parsed: p, source: i + 1 }
    if (validBlock && i > start && i < end) return line
    if (p.segments.length === 0) return line
    let touched = false
    const kept: string[] = []
    const from: number[] = []
    p.segments.forEach((s, si) => {
      if (s.kind === 'binding') {
        touched = true
        const it = byKey.get('bind:' + s.normKey)
        if (it) {
          kept.push(it.line)
          from.push(si)
          satisfied.add(it.matchKey)
        }
        return
      }
      const it = byKey.get('command:' + s.name)
      if (it) {
        touched = true
        kept.push(it.line)
        satisfied.add(it.matchKey)
      } else kept.push(s.text)
      from.push(si)
    })
    if (!touched) return line
    const rebuilt = rebuildLine(p.indent, kept, p.comment)
    return { text: rebuilt, parsed: parseLine(rebuilt), source: i + 1, sourceSegments: from }
  })

  const groups = new Map<string, string[]>()
  for (const it of items) {
    if (satisfied.has(it.matchKey) || byKey.get(it.matchKey) !== it) continue
    const g = groups.get(it.section)
    if (g) g.push(it.line)
    else groups.set(it.section, [it.line])
  }
  const block: MergedLine[] = []
  for (const [section, ls] of groups) {
    if (block.length > 0) block.push(generated(''))
    block.push(generated('// ' + section), ...ls.map(generated))
  }
  if (block.length === 0) block.push(generated(NOTHING_NEW))

  let out: MergedLine[]
  if (validBlock) out = [...lines.slice(0, start + 1), ...block, ...lines.slice(end)]
  else {
    const body = dropTrailingBlank(lines)
    out = [...body, ...(body.length > 0 ? [generated('')] : []), generated(START_MARKER), ...block, generated(END_MARKER)]
  }
  out = dropTrailingBlank(out)
  return { text: out.map((l) => l.text).join('\n') + '\n', lines: out }
}

// --- Locks and recomputation -------------------------------------------------------------

export interface Detection {
  count: number
  locations: string[]
}

/** Occurrences of every control's key among the command segments of the merged text. */
export function detect(merged: MergeResult, controls: readonly Control[]): Map<string, Detection> {
  const keys = new Map<string, Detection>()
  for (const c of controls) keys.set(c.key.trim(), { count: 0, locations: [] })
  merged.lines.forEach((l, li) => {
    l.parsed.segments.forEach((s, si) => {
      if (s.kind !== 'command') return
      const d = keys.get(s.name)
      if (!d) return
      d.count++
      d.locations.push(`${li + 1}-${si + 1}`)
    })
  })
  return keys
}

export interface Recomputed {
  controls: Control[]
  merged: MergeResult
  passes: number
}

/** Merge, detect and lock until the detection settles (at most three passes). */
export function recompute(loaded: string, controls: readonly Control[], bindings: readonly Binding[]): Recomputed {
  let cur = controls.map((c) => ({ ...c }))
  let merged = merge(loaded, desiredItems(cur, bindings))
  let passes = 1
  for (;;) {
    const det = detect(merged, cur)
    let changed = false
    cur = cur.map((c) => {
      const d = det.get(c.key.trim())!
      const locked = d.count > 1
      if (
        c.detectedMatchCount === d.count &&
        c.lockedByMultipleMatches === locked &&
        c.detectedLocations.join(',') === d.locations.join(',')
      ) return c
      changed = true
      return { ...c, detectedMatchCount: d.count, detectedLocations: d.locations, lockedByMultipleMatches: locked }
    })
    if (!changed || passes >= 3) break
    merged = merge(loaded, desiredItems(cur, bindings))
    passes++
  }
  return { controls: cur, merged, passes }
}

/** The panel text under a control about the file's occurrences of its key ('' when none). */
export function detectionText(c: Control): string {
  if (c.lockedByMultipleMatches) {
    return ` 检测到 ${c.detectedMatchCount} 个同类项 (${c.detectedLocations.join(', ')})， 已禁用常用参数托管。请到"文件参数识别"区域逐项处理 `
  }
  if (c.detectedMatchCount === 1) return ` 已与识别区共用该项变化，位置: ${c.detectedLocations[0]}`
  return ''
}

// --- Recognised entries --------------------------------------------------------------------

export interface CatalogueRecord {
  name: string
  default: string
  flags: string[]
  description: string
  kind: 'cvar' | 'command'
}

export interface RecognisedEntry {
  id: string
  type: 'command' | 'binding'
  /** variable or command name; for a binding, its key */
  name: string
  value: string
  display: string
  location: string
  /** 1-based line of the loaded text, absent for lines of the generated block */
  source?: number
  sourceSegment?: number
  record: CatalogueRecord
  /** key of the enabled control this command entry shares its value with */
  controlKey?: string
  /** normalised key of the binding this entry shows */
  bindingKey?: string
}

export function recognisedEntries(
  merged: MergeResult,
  catalogue: ReadonlyMap<string, CatalogueRecord>,
  controls: readonly Control[],
  bindings: readonly Binding[],
): RecognisedEntry[] {
  const bindRecord = catalogue.get('bind')
  const enabled = new Set(controls.filter((c) => c.enabled).map((c) => c.key))
  const bindingKeys = new Set(bindings.map((b) => b.key.trim().toLowerCase()))
  const out: RecognisedEntry[] = []
  merged.lines.forEach((l, li) => {
    l.parsed.segments.forEach((s, si) => {
      const location = `${li + 1}-${si + 1}`
      const src = l.source === undefined ? {} : { source: l.source, sourceSegment: l.sourceSegments ? l.sourceSegments[si] : si }
      if (s.kind === 'binding') {
        if (!bindRecord) return
        out.push({
          id: location, type: 'binding', name: s.key, value: s.command, display: s.command || '(empty)', location, ...src,
          record: bindRecord, bindingKey: bindingKeys.has(s.normKey) ? s.normKey : undefined,
        })
        return
      }
      const rec = catalogue.get(s.name.toLowerCase())
      if (!rec) return
      out.push({
        id: location, type: 'command', name: s.name, value: s.normValue, display: s.normValue || '(command)', location, ...src,
        record: rec, controlKey: enabled.has(s.name) ? s.name : undefined,
      })
    })
  })
  return out
}

// --- Editing a recognised entry --------------------------------------------------------------

export interface StudioState {
  loaded: string
  controls: Control[]
  bindings: Binding[]
}

function rewriteSegment(line: CfgLine, index: number, value: string): string {
  const texts = line.segments.map((s, i) => {
    if (i !== index) return s.text
    if (s.kind === 'binding') {
      const key = wrapValue(s.key, s.keyQuote)
      return value === '' ? `bind ${key}` : `bind ${key} ${wrapValue(value, s.commandQuote)}`
    }
    return value === '' ? s.name : `${s.name} ${wrapValue(value, s.valueQuote)}`
  })
  return rebuildLine(line.indent, texts, line.comment)
}

/**
 * The state after the user changed a recognised entry's value. An entry of the loaded text
 * rewrites its segment there (and the control or binding sharing it follows); an entry of the
 * generated block changes the control or binding it came from.
 */
export function editEntry(state: StudioState, entry: RecognisedEntry, value: string): StudioState {
  let loaded = state.loaded
  const controls = state.controls.map((c) => ({ ...c }))
  const bindings = state.bindings.map((b) => ({ ...b }))
  const linkedControl = entry.controlKey ? controls.find((c) => c.key === entry.controlKey) : undefined
  const linkedBinding = entry.bindingKey ? bindings.find((b) => b.key.trim().toLowerCase() === entry.bindingKey) : undefined
  if (entry.source !== undefined && entry.sourceSegment !== undefined) {
    const lines = splitLines(loaded)
    const p = parseLine(lines[entry.source - 1] ?? '')
    if (entry.sourceSegment < p.segments.length) {
      lines[entry.source - 1] = rewriteSegment(p, entry.sourceSegment, value)
      loaded = lines.join('\n').replace(/\n+$/, '') + '\n'
    }
    if (linkedControl && !linkedControl.lockedByMultipleMatches && linkedControl.detectedMatchCount <= 1) {
      const v = valueFromText(linkedControl, value)
      if (v !== null) linkedControl.value = v
    }
    // The binding list would otherwise write its old command over the edited line.
    if (linkedBinding) linkedBinding.command = value
  } else if (linkedControl) {
    const v = valueFromText(linkedControl, linkedControl.type === 'toggle' ? (truthy(value) ? '1' : '0') : value)
    if (v !== null) linkedControl.value = v
  } else if (linkedBinding) linkedBinding.command = value
  return { loaded, controls, bindings }
}

// --- Diff -------------------------------------------------------------------------------------

export interface DiffRow {
  type: 'equal' | 'remove' | 'add'
  text: string
  oldNo?: number
  newNo?: number
}

function diffLines(text: string): string[] {
  if (text === '') return []
  const l = normaliseNewlines(text).split('\n')
  if (l[l.length - 1] === '') l.pop()
  return l
}

function popcount(x: number): number {
  x -= (x >>> 1) & 0x55555555
  x = (x & 0x33333333) + ((x >>> 2) & 0x33333333)
  return Math.imul((x + (x >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24
}

/**
 * Common-subsequence lengths of every pair of suffixes, a[i..] and b[j..], kept as one bit
 * vector per i (bit-parallel LCS over the reversed sequences): after k steps, the zero bits
 * among the low q bits count the common length of the last k lines of a and the last q of b.
 */
function suffixLcs(a: Int32Array, b: Int32Array) {
  const n = a.length
  const m = b.length
  const W = Math.max(1, Math.ceil(m / 32))
  const masks = new Map<number, Uint32Array>()
  for (let q = 0; q < m; q++) {
    const id = b[m - 1 - q]
    let mk = masks.get(id)
    if (!mk) masks.set(id, (mk = new Uint32Array(W)))
    mk[q >>> 5] |= 1 << (q & 31)
  }
  const rows = new Uint32Array((n + 1) * W).fill(0xffffffff, 0, W)
  for (let k = 1; k <= n; k++) {
    const prev = (k - 1) * W
    const cur = k * W
    const mk = masks.get(a[n - k])
    if (!mk) {
      rows.copyWithin(cur, prev, prev + W)
      continue
    }
    let carry = 0
    for (let w = 0; w < W; w++) {
      const v = rows[prev + w]
      const u = (v & mk[w]) >>> 0
      const sum = v + u + carry
      carry = sum > 0xffffffff ? 1 : 0
      rows[cur + w] = ((sum >>> 0) | (v & ~u)) >>> 0
    }
  }
  // Cumulative set-bit counts of the two rows the walk compares (i and i + 1).
  const slots = [
    { k: -1, cum: new Int32Array(W + 1) },
    { k: -1, cum: new Int32Array(W + 1) },
  ]
  return (i: number, j: number): number => {
    const k = n - i
    const q = m - j
    if (k === 0 || q === 0) return 0
    let slot = slots[0].k === k ? slots[0] : slots[1].k === k ? slots[1] : undefined
    if (!slot) {
      slot = slots[k & 1]
      const cum = slot.cum
      for (let w = 0; w < W; w++) cum[w + 1] = cum[w] + popcount(rows[k * W + w])
      slot.k = k
    }
    const full = q >>> 5
    const rest = q & 31
    const ones = slot.cum[full] + (rest ? popcount(rows[k * W + full] & (((1 << rest) - 1) >>> 0)) : 0)
    return q - ones
  }
}

/** Longest-common-subsequence line diff; on a tie the loaded line's removal comes first. */
export function lineDiff(before: string, after: string): DiffRow[] {
  const a = diffLines(before)
  const b = diffLines(after)
  const rows: DiffRow[] = []
  let p = 0
  while (p < a.length && p < b.length && a[p] === b[p]) {
    rows.push({ type: 'equal', text: a[p], oldNo: p + 1, newNo: p + 1 })
    p++
  }
  const n = a.length - p
  const m = b.length - p
  // Lines as small integers, so the work compares numbers rather than texts.
  const ids = new Map<string, number>()
  const idOf = (t: string) => {
    let v = ids.get(t)
    if (v === undefined) ids.set(t, (v = ids.size))
    return v
  }
  const ai = Int32Array.from({ length: n }, (_, k) => idOf(a[p + k]))
  const bi = Int32Array.from({ length: m }, (_, k) => idOf(b[p + k]))
  const L = suffixLcs(ai, bi)
  let i = 0
  let j = 0
  while (i < n && j < m) {
    if (ai[i] === bi[j]) {
      rows.push({ type: 'equal', text: a[p + i], oldNo: p + i + 1, newNo: p + j + 1 })
      i++
      j++
    } else if (L(i + 1, j) >= L(i, j + 1)) {
      rows.push({ type: 'remove', text: a[p + i], oldNo: p + i + 1 })
      i++
    } else {
      rows.push({ type: 'add', text: b[p + j], newNo: p + j + 1 })
      j++
    }
  }
  for (; i < n; i++) rows.push({ type: 'remove', text: a[p + i], oldNo: p + i + 1 })
  for (; j < m; j++) rows.push({ type: 'add', text: b[p + j], newNo: p + j + 1 })
  return rows
}

// --- Paths --------------------------------------------------------------------------------

/** The game's content folder from the stored game path ('' when the path names no folder). */
export function contentFolder(gamePath: string): string {
  const p = gamePath.trim()
  if (p === '') return ''
  const sep = p.includes('\\') ? '\\' : '/'
  const at = p.lastIndexOf(sep)
  if (at < 0) return ''
  return p.slice(0, at) + sep + 'left4dead2'
}

/** The file's path as shown: content folder + cfg + autoexec.cfg, with the folder's own separator. */
export function cfgDisplayPath(folder: string): string {
  const sep = folder.includes('\\') ? '\\' : '/'
  return `${folder}${sep}cfg${sep}autoexec.cfg`
}
