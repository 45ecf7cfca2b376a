import { describe, expect, it } from 'vitest'
import { parseLine, rebuildLine } from './cfgText'
import { builtInControls, type Control, controlLine, normaliseControl, writtenValue } from './controls'
import {
  type Binding,
  bindingIds,
  type CatalogueRecord,
  cfgDisplayPath,
  contentFolder,
  detectionText,
  editEntry,
  END_MARKER,
  lineDiff,
  loadFromText,
  NOTHING_NEW,
  recognisedEntries,
  recompute,
  START_MARKER,
} from './studio'
import { catalogueIndex, keyLabel, searchCatalogue, searchIndex, valueHints } from './catalogue'

function setControl(cs: Control[], key: string, patch: Partial<Control>): Control[] {
  return cs.map((c) => (c.key === key ? { ...c, ...patch } : c))
}

/** Load a text and recompute, as the page does. */
function studio(text: string, change?: (cs: Control[], bs: Binding[]) => [Control[], Binding[]]) {
  const loaded = loadFromText(text, builtInControls(), bindingIds())
  let cs = loaded.controls
  let bs = loaded.bindings
  if (change) [cs, bs] = change(cs, bs)
  return { ...recompute(text, cs, bs), bindings: bs }
}

describe('reading a line', () => {
  it.each([
    ['blank', '   ', { segments: [], comment: '' }],
    ['comment line', '  // hello', { segments: [], comment: '  // hello' }],
    ['command with comment', 'fps_max 120 // cap', { segments: [['fps_max', '120', '']], comment: '// cap' }],
    ['quoted value', 'name "a b"', { segments: [['name', 'a b', '"']], comment: '' }],
    ['single quoted value', "name 'x'", { segments: [['name', 'x', "'"]], comment: '' }],
    ['// inside quotes', 'say "http://x" // real', { segments: [['say', 'http://x', '"']], comment: '// real' }],
    ['escaped quote keeps quotation open', 'say "a \\" // b"; echo c', { segments: [['say', 'a \\" // b', '"'], ['echo', 'c', '']], comment: '' }],
    ['segments and empty ones', 'a 1;; b 2 ;', { segments: [['a', '1', ''], ['b', '2', '']], comment: '' }],
    ['; inside quotes', 'alias x "a; b"', { segments: [['alias', 'x "a; b"', '']], comment: '' }],
    ['command alone', 'unbindall', { segments: [['unbindall', '', '']], comment: '' }],
  ])('%s', (_, line, want) => {
    const p = parseLine(line)
    expect(p.comment).toBe(want.comment)
    expect(p.segments.map((s) => (s.kind === 'command' ? [s.name, s.normValue, s.valueQuote] : ['bind']))).toEqual(want.segments)
  })

  it.each([
    ['bind f "+use"', { key: 'f', command: '+use', keyQuote: '', commandQuote: '"' }],
    ['BIND "F" x', { key: 'F', command: 'x', keyQuote: '"', commandQuote: '' }],
    ["bind 'mouse4' 'say hi'", { key: 'mouse4', command: 'say hi', keyQuote: "'", commandQuote: "'" }],
    ['bind kp_5 say hello world', { key: 'kp_5', command: 'say hello world', keyQuote: '', commandQuote: '' }],
  ])('binding %s', (line, want) => {
    const s = parseLine(line).segments[0]
    expect(s.kind).toBe('binding')
    expect(s).toMatchObject(want)
  })

  it.each([['bind f'], ['bindtoggle f x'], ['binds f x']])('%s is not a binding', (line) => {
    expect(parseLine(line).segments[0].kind).toBe('command')
  })

  it('indent and rebuild keep the comment spacing', () => {
    const p = parseLine('\tfps_max 0  // x')
    expect(p.indent).toBe('\t')
    expect(rebuildLine(p.indent, ['a', 'b'], p.comment)).toBe('\ta; b // x')
    expect(rebuildLine('', [], '// only')).toBe('// only')
    expect(rebuildLine('', ['a'], ' // spaced')).toBe('a // spaced')
  })
})

describe('controls', () => {
  it.each([
    ['unknown type', { type: 'color', key: 'k', label: 'l' }, null],
    ['no label', { type: 'toggle', key: 'k' }, null],
    ['select without usable options', { type: 'select', key: 'k', label: 'l', options: [{ value: ' ', label: 'x' }] }, null],
    ['swapped range, step 0, clamped', { type: 'slider', key: 'k', label: 'l', min: 10, max: 2, step: 0, value: 50 }, { min: 2, max: 10, step: 1, value: 10 }],
    ['select value not among options', { type: 'select', key: 'k', label: 'l', value: 'z', options: [{ value: 'a', label: 'A' }] }, { value: 'a' }],
    ['defaults', { type: 'toggle', key: 'k', label: 'l' }, { section: '未分组', trueValue: '1', falseValue: '0', enabled: false }],
  ])('%s', (_, raw, want) => {
    const c = normaliseControl(raw as Record<string, unknown>)
    if (want === null) expect(c).toBeNull()
    else expect(c).toMatchObject(want)
  })

  it.each([
    ['slider integer step rounds', { type: 'slider', step: 1, value: 2.6 }, '3'],
    ['slider decimals from step', { type: 'slider', step: 0.25, value: 1.5 }, '1.5'],
    ['slider trailing point removed', { type: 'slider', step: 0.1, value: 2 }, '2'],
    ['toggle on', { type: 'toggle', value: true, trueValue: 'yes', falseValue: 'no' }, 'yes'],
    ['toggle off', { type: 'toggle', value: false, trueValue: '1', falseValue: '0' }, '0'],
    ['text', { type: 'text', value: '120' }, '120'],
  ])('written value: %s', (_, patch, want) => {
    const c = { ...builtInControls()[0], min: 0, max: 100, ...patch } as Control
    expect(writtenValue(c)).toBe(want)
  })

  it.each([
    ['new value in double quotes', { hasExplicitValueQuote: false, valueQuote: '' }, 'fov_desired "90"'],
    ['file value unquoted stays unquoted', { hasExplicitValueQuote: true, valueQuote: '' }, 'fov_desired 90'],
    ["file value in single quotes", { hasExplicitValueQuote: true, valueQuote: "'" }, "fov_desired '90'"],
  ])('line: %s', (_, patch, want) => {
    const c = { ...builtInControls().find((x) => x.key === 'fov_desired')!, value: 90, ...patch }
    expect(controlLine(c)).toBe(want)
  })
})

describe('loading a file', () => {
  it('takes control values and quotes from the first occurrence', () => {
    const { controls } = loadFromText(
      'cl_showfps off\nfov_desired "200"\nnet_graph 9\ncl_crosshair_alpha abc\nfps_max \'144\'\nfov_desired 80\n',
      builtInControls(),
      bindingIds(),
    )
    const by = (k: string) => controls.find((c) => c.key === k)!
    expect(by('cl_showfps')).toMatchObject({ enabled: true, value: false, valueQuote: '' })
    expect(by('fov_desired')).toMatchObject({ enabled: true, value: 120, valueQuote: '"', hasExplicitValueQuote: true })
    expect(by('net_graph')).toMatchObject({ enabled: true, value: '4' })
    expect(by('cl_crosshair_alpha')).toMatchObject({ enabled: true, value: 255 })
    expect(by('fps_max')).toMatchObject({ value: '144', valueQuote: "'" })
    expect(by('sv_consistency').enabled).toBe(false)
  })

  it('F then f yields one binding f y at the later place', () => {
    const { bindings } = loadFromText('bind F x\nbind g z\nbind f y\n', builtInControls(), bindingIds())
    expect(bindings.map((b) => [b.key, b.command])).toEqual([['g', 'z'], ['f', 'y']])
    expect(bindings.map((b) => b.id)).toEqual(['binding-1', 'binding-2'])
  })

  it('variables the studio wrote into its block come back as custom controls', () => {
    const text = `a 1\n${START_MARKER}\n// 自定义变量\nmat_motion_blur_enabled "0"\n${END_MARKER}\n`
    const r = studio(text)
    expect(r.controls.find((c) => c.key === 'mat_motion_blur_enabled')).toMatchObject({ custom: true, enabled: true, value: '0' })
    expect(r.merged.text).toBe(text)
  })
})

describe('merge', () => {
  it('fov_desired 90 set to 100 is rewritten unquoted in place', () => {
    const r = studio('fov_desired 90', (cs, bs) => [setControl(cs, 'fov_desired', { value: 100 }), bs])
    expect(r.merged.text).toBe(`fov_desired 100\n\n${START_MARKER}\n${NOTHING_NEW}\n${END_MARKER}\n`)
  })

  it('a new control goes into the block under its section, double quoted', () => {
    const r = studio('echo hi\r\n\r\n\r\n', (cs, bs) => [setControl(cs, 'cl_crosshair_alpha', { enabled: true, value: 200 }), bs])
    expect(r.merged.text).toBe(`echo hi\n\n${START_MARKER}\n// 准星\ncl_crosshair_alpha "200"\n${END_MARKER}\n`)
    expect(detectionText(r.controls.find((c) => c.key === 'cl_crosshair_alpha')!)).toBe(' 已与识别区共用该项变化，位置: 5-1')
  })

  it('sections keep their first appearance with a blank line between groups; bindings last', () => {
    const r = studio('', (cs) => [
      setControl(setControl(cs, 'fov_desired', { enabled: true }), 'sv_consistency', { enabled: true }),
      [{ id: 'binding-9', key: 'f', command: 'say hi; echo', keyQuote: '', commandQuote: '' }],
    ])
    expect(r.merged.text).toBe(
      [START_MARKER, '// 置顶', 'sv_consistency "0"', '', '// 其他', 'fov_desired "75"', '', '// 局内按键绑定', 'bind f "say hi; echo"', END_MARKER, ''].join('\n'),
    )
  })

  it('a second merge replaces only the block', () => {
    const first = studio('// mine\nbind f +use\n', (cs, bs) => [setControl(cs, 'fps_max', { enabled: true, value: '144' }), bs])
    expect(first.merged.text).toBe(`// mine\nbind f +use\n\n${START_MARKER}\n// FPS\nfps_max "144"\n${END_MARKER}\n`)
    const saved = first.merged.text + '// after\n'
    const second = studio(saved, (cs, bs) => [setControl(cs, 'fps_max', { value: '60' }), bs])
    expect(second.merged.text).toBe(`// mine\nbind f +use\n\n${START_MARKER}\n// FPS\nfps_max "60"\n${END_MARKER}\n// after\n`)
  })

  it('a variable written twice locks its control and names both places', () => {
    const text = 'fov_desired 90\necho x; fov_desired "95"\n'
    const r = studio(text, (cs, bs) => [setControl(cs, 'fov_desired', { value: 110 }), bs])
    const c = r.controls.find((x) => x.key === 'fov_desired')!
    expect(c.lockedByMultipleMatches).toBe(true)
    expect(c.detectedLocations).toEqual(['1-1', '2-2'])
    expect(detectionText(c)).toBe(' 检测到 2 个同类项 (1-1, 2-2)， 已禁用常用参数托管。请到"文件参数识别"区域逐项处理 ')
    expect(r.merged.text).toBe(`${text}\n${START_MARKER}\n${NOTHING_NEW}\n${END_MARKER}\n`)
    expect(r.passes).toBe(2)
  })

  it('removing the binding of f keeps the rest of its line and the comment', () => {
    const r = studio('bind f x; echo hi // note\n', (cs) => [cs, []])
    expect(r.merged.text.split('\n')[0]).toBe('echo hi // note')
  })

  it('a line holding only a removed binding keeps its comment or becomes empty', () => {
    const r = studio('bind g y // old\nbind h z\necho 1\n', (cs) => [cs, []])
    expect(r.merged.text.split('\n').slice(0, 3)).toEqual(['// old', '', 'echo 1'])
  })

  it('disabling a control leaves its line untouched', () => {
    const r = studio('fov_desired   "90"  // wide\n', (cs, bs) => [setControl(cs, 'fov_desired', { enabled: false, value: 120 }), bs])
    expect(r.merged.text.split('\n')[0]).toBe('fov_desired   "90"  // wide')
  })

  it('a start marker after the end marker is ignored and a new block appended', () => {
    const text = `${END_MARKER}\nfoo 1\n${START_MARKER}\n`
    const r = studio(text)
    expect(r.merged.text).toBe(`${text}\n${START_MARKER}\n${NOTHING_NEW}\n${END_MARKER}\n`)
  })

  it('untouched lines stay byte for byte, changed bindings are rewritten in place', () => {
    const text = '\t// tab comment\nsay "a;b"   //  x\nbind "F" "+use" // use\ncl_showfps 1\n'
    const r = studio(text, (cs, bs) => [cs, bs.map((b) => ({ ...b, command: '+jump' }))])
    expect(r.merged.text.split('\n').slice(0, 4)).toEqual(['\t// tab comment', 'say "a;b"   //  x', 'bind "F" "+jump" // use', 'cl_showfps 1'])
  })

  it('empty file gets only the block', () => {
    expect(studio('').merged.text).toBe(`${START_MARKER}\n${NOTHING_NEW}\n${END_MARKER}\n`)
  })
})

describe('recognised entries and their edits', () => {
  const rec = (name: string, kind: 'cvar' | 'command' = 'cvar'): CatalogueRecord => ({ name, default: '0', flags: [], description: '说明', kind })
  const catalogue = catalogueIndex([rec('bind', 'command'), rec('fov_desired'), rec('cl_showfps'), rec('echo', 'command')])

  it('lists catalogued commands and bindings with their places and links', () => {
    const r = studio('fov_desired 90; unknown 1\nbind f "+use"\necho\n', (cs, bs) => [setControl(cs, 'cl_showfps', { enabled: true }), bs])
    const entries = recognisedEntries(r.merged, catalogue, r.controls, r.bindings)
    expect(entries.map((e) => [e.type, e.name, e.display, e.location, e.source, e.controlKey, e.bindingKey])).toEqual([
      ['command', 'fov_desired', '90', '1-1', 1, 'fov_desired', undefined],
      ['binding', 'f', '+use', '2-1', 2, undefined, 'f'],
      ['command', 'echo', '(command)', '3-1', 3, undefined, undefined],
      ['command', 'cl_showfps', '1', '7-1', undefined, 'cl_showfps', undefined],
    ])
  })

  function edit(text: string, pick: (e: ReturnType<typeof recognisedEntries>[number]) => boolean, value: string) {
    const r = studio(text)
    const e = recognisedEntries(r.merged, catalogue, r.controls, r.bindings).find(pick)!
    const next = editEntry({ loaded: text, controls: r.controls, bindings: r.bindings }, e, value)
    return { next, after: recompute(next.loaded, next.controls, next.bindings) }
  }

  it.each([
    ['keeps the quote of a loaded value', 'echo a // c\nfov_desired "90"\n\n\n', 'fov_desired', '100', 'echo a // c\nfov_desired "100"\n'],
    ['quotes a value with spaces', 'echo a; say_x 1\n', 'echo', 'b c', 'echo "b c"; say_x 1\n'],
    ['empty value leaves the name', 'echo a\n', 'echo', '', 'echo\n'],
    ['binding with empty command', 'bind f x\n', 'f', '', 'bind f\n'],
  ])('loaded entry: %s', (_, text, name, value, loaded) => {
    const { next } = edit(text, (e) => e.name === name, value)
    expect(next.loaded).toBe(loaded)
  })

  it('a loaded entry linked to a control moves the control too', () => {
    const { next, after } = edit('fov_desired 90\n', (e) => e.name === 'fov_desired', '105')
    expect(next.controls.find((c) => c.key === 'fov_desired')!.value).toBe(105)
    expect(after.merged.text.split('\n')[0]).toBe('fov_desired 105')
  })

  it('a loaded binding entry moves the binding so the merge keeps the edit', () => {
    const { after } = edit('bind f x // k\n', (e) => e.name === 'f', 'say hi')
    expect(after.merged.text.split('\n')[0]).toBe('bind f "say hi" // k')
  })

  it('a block entry changes its control; toggles read 1 or 0', () => {
    const r = studio('', (cs, bs) => [setControl(cs, 'cl_showfps', { enabled: true }), bs])
    const e = recognisedEntries(r.merged, catalogue, r.controls, r.bindings).find((x) => x.name === 'cl_showfps')!
    expect(e.source).toBeUndefined()
    const next = editEntry({ loaded: '', controls: r.controls, bindings: r.bindings }, e, 'off')
    expect(next.loaded).toBe('')
    expect(next.controls.find((c) => c.key === 'cl_showfps')!.value).toBe(false)
  })
})

describe('line diff', () => {
  const show = (a: string, b: string) => lineDiff(a, b).map((r) => `${r.type === 'equal' ? ' ' : r.type === 'add' ? '+' : '-'}${r.oldNo ?? ''}:${r.newNo ?? ''} ${r.text}`)
  it.each([
    ['identical', 'a\nb\n', 'a\nb\n', [' 1:1 a', ' 2:2 b']],
    ['change in the middle: removal first', 'a\nb\nc\n', 'a\nx\nc\n', [' 1:1 a', '-2: b', '+:2 x', ' 3:3 c']],
    ['appended block', 'a\n', 'a\n\nS\nE\n', [' 1:1 a', '+:2 ', '+:3 S', '+:4 E']],
    ['tie prefers removal', 'a\nb\n', 'b\na\n', ['-1: a', ' 2:1 b', '+:2 a']],
    ['from empty', '', 'x\n', ['+:1 x']],
    ['repeated lines follow the walk, not a trimmed tail', 'x\ns\n', 's\ns\n', ['-1: x', ' 2:1 s', '+:2 s']],
    ['to empty', 'x\ny', '', ['-1: x', '-2: y']],
  ])('%s', (_, a, b, want) => {
    expect(show(a, b)).toEqual(want)
  })

  /** The rule written out as a full table, to hold the fast form to it. */
  function reference(a: string[], b: string[]): string[] {
    const n = a.length
    const m = b.length
    const L = Array.from({ length: n + 1 }, () => new Array<number>(m + 1).fill(0))
    for (let i = n - 1; i >= 0; i--)
      for (let j = m - 1; j >= 0; j--) L[i][j] = a[i] === b[j] ? L[i + 1][j + 1] + 1 : Math.max(L[i + 1][j], L[i][j + 1])
    const out: string[] = []
    let i = 0
    let j = 0
    while (i < n && j < m) {
      if (a[i] === b[j]) out.push(` ${++i}:${++j} ${a[i - 1]}`)
      else if (L[i + 1][j] >= L[i][j + 1]) out.push(`-${++i}: ${a[i - 1]}`)
      else out.push(`+:${++j} ${b[j - 1]}`)
    }
    while (i < n) out.push(`-${++i}: ${a[i - 1]}`)
    while (j < m) out.push(`+:${++j} ${b[j - 1]}`)
    return out
  }

  it('agrees with the full table on random files with repeated lines, across word boundaries', () => {
    let seed = 7
    const rnd = (k: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % k)
    for (let round = 0; round < 300; round++) {
      const a = Array.from({ length: rnd(90) }, () => 'l' + rnd(6))
      const b = Array.from({ length: rnd(90) }, () => 'l' + rnd(6))
      const text = (x: string[]) => (x.length ? x.join('\n') + '\n' : '')
      expect(show(text(a), text(b))).toEqual(reference(a, b))
    }
  })
})

describe('paths, key names, catalogue', () => {
  it.each([
    ['C:\\Games\\L4D2\\left4dead2.exe', 'C:\\Games\\L4D2\\left4dead2', 'C:\\Games\\L4D2\\left4dead2\\cfg\\autoexec.cfg'],
    ['/home/u/l4d2/left4dead2.exe', '/home/u/l4d2/left4dead2', '/home/u/l4d2/left4dead2/cfg/autoexec.cfg'],
    ['  ', '', ''],
    ['left4dead2.exe', '', ''],
  ])('content folder of %j', (path, folder, shown) => {
    expect(contentFolder(path)).toBe(folder)
    if (folder) expect(cfgDisplayPath(folder)).toBe(shown)
  })

  it.each([['MOUSE4', '鼠标侧键 4'], ['kp_ins', '小键盘 0'], ['x', 'x'], ['semicolon', '分号 (;)']])('key %s', (k, label) => {
    expect(keyLabel(k)).toBe(label)
  })

  const records: CatalogueRecord[] = [
    { name: 'fov_desired', default: '90', flags: ['cl'], description: '基础视野', kind: 'cvar' },
    { name: 'cl_fov', default: '90', flags: ['cheat'], description: '视野', kind: 'cvar' },
    { name: 'fog_enable', default: '1', flags: ['cheat'], description: '雾', kind: 'cvar' },
    { name: 'exec', default: 'cmd', flags: [], description: '执行 fov 脚本', kind: 'command' },
  ]
  it.each([
    [{ text: 'fov', kind: '', flag: '' }, ['fov_desired', 'cl_fov', 'exec']],
    [{ text: '视野', kind: '', flag: 'cheat' }, ['cl_fov']],
    [{ text: '', kind: 'command', flag: '' }, ['exec']],
    [{ text: 'fov 基础', kind: '', flag: '' }, ['fov_desired']],
    [{ text: '', kind: '', flag: '', category: 'cl_' }, ['cl_fov']],
    [{ text: '', kind: '', flag: '', category: 'bind' }, ['exec']],
  ] as const)('search %j', (q, names) => {
    expect(searchCatalogue(searchIndex(records), q).map((r) => r.name)).toEqual(names)
  })

  it.each([
    ['numeric default, text value', records[0], 'wide', ['默认值 90 是数字，当前值不是数字']],
    ['numeric value fine', records[0], '"100"', []],
    ['cheat flag', records[2], '0', ['作弊变量：未开启 sv_cheats 时不生效']],
    ['float default with suffix', { ...records[0], default: '15.0f' }, '1.5', []],
  ])('value hints: %s', (_, rec, v, want) => {
    expect(valueHints(rec, v)).toEqual(want)
  })
})
