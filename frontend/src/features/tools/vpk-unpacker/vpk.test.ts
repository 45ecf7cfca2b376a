import { describe, expect, it } from 'vitest'
import {
  addUnique,
  buildTree,
  cleanTypedPath,
  comparePackages,
  formatSize,
  highlightKeyValues,
  initialOpen,
  packageFileName,
  packedPath,
  packedSize,
  previewKind,
  visibleRows,
} from './vpk'

const listing = [
  { path: 'materials/vgui/logo.vtf', size: 4000 },
  { path: 'addoninfo.txt', size: 120 },
  { path: 'materials/vgui/Logo.vmt', size: 80 },
  { path: 'resource/ui/radialmenu.res', size: 900 },
  { path: 'materials/a.png', size: 20 },
]

describe('buildTree and visibleRows', () => {
  const tree = buildTree(listing)
  it('sums sizes and counts per folder', () => {
    expect(tree.size).toBe(5120)
    expect(tree.files).toBe(5)
    const materials = tree.folders.find((f) => f.name === 'materials')!
    expect([materials.size, materials.files]).toEqual([4100, 3])
    expect(materials.folders[0]).toMatchObject({ path: 'materials/vgui', size: 4080, files: 2 })
  })
  it.each([
    [[], '', ['d:materials', 'd:resource', 'f:addoninfo.txt']],
    [['materials'], '', ['d:materials', 'd:materials/vgui', 'f:materials/a.png', 'd:resource', 'f:addoninfo.txt']],
    [['materials', 'materials/vgui'], '', ['d:materials', 'd:materials/vgui', 'f:materials/vgui/Logo.vmt', 'f:materials/vgui/logo.vtf', 'f:materials/a.png', 'd:resource', 'f:addoninfo.txt']],
    // A query lists matching files flat whatever is open, any case.
    [[], 'LOGO', ['f:materials/vgui/Logo.vmt', 'f:materials/vgui/logo.vtf']],
    [['resource'], '.res', ['f:resource/ui/radialmenu.res']],
    [[], 'nothing', []],
  ])('open %j, query %j', (open, query, keys) => {
    expect(visibleRows(tree, new Set(open), query).map((r) => r.key)).toEqual(keys)
  })
  it('indents children one level per folder', () => {
    const rows = visibleRows(tree, new Set(['materials', 'materials/vgui']), '')
    expect(rows.map((r) => r.depth)).toEqual([0, 1, 2, 2, 1, 0, 0])
  })
  it('opens a lone chain of folders at first', () => {
    expect([...initialOpen(buildTree([{ path: 'a/b/c.txt', size: 1 }]))]).toEqual(['a', 'a/b'])
    expect(initialOpen(buildTree([{ path: 'x.txt', size: 1 }])).size).toBe(0)
  })
  it('lists 20,000 entries quickly enough to build once', () => {
    const big = Array.from({ length: 20000 }, (_, i) => ({ path: `models/d${i % 50}/m${i}.mdl`, size: i }))
    const t = buildTree(big)
    expect(t.files).toBe(20000)
    expect(visibleRows(t, new Set(['models', 'models/d0']), '').length).toBe(1 + 50 + 400)
  })
})

describe('previewKind', () => {
  it.each([
    ['scripts/radialmenu.txt', 'text'],
    ['materials/x.VMT', 'text'],
    ['resource/ui/hud.res', 'text'],
    ['materials/x.png', 'image'],
    ['a/b.JPEG', 'image'],
    ['materials/x.vtf', 'vtf'],
    ['sound/a.wav', 'audio'],
    ['models/a.mdl', 'binary'],
    ['README', 'binary'],
    ['.cfg', 'binary'],
  ])('%s is %s', (path, kind) => {
    expect(previewKind(path)).toBe(kind)
  })
})

describe('highlightKeyValues', () => {
  it.each([
    ['"Key"\t"Value" // note', [['key', '"Key"'], ['plain', '\t'], ['value', '"Value"'], ['plain', ' '], ['comment', '// note']]],
    ['{', [['brace', '{']]],
    ['  $basetexture "a/b" [$WIN32]', [['plain', '  '], ['key', '$basetexture'], ['plain', ' '], ['value', '"a/b"'], ['plain', ' '], ['cond', '[$WIN32]']]],
    ['"un\\"closed', [['key', '"un\\"closed']]],
    ['', []],
  ])('%j', (line, tokens) => {
    expect(highlightKeyValues(line)[0].map((t) => [t.kind, t.text])).toEqual(tokens)
  })
  it('gives every line back unchanged, CRLF dropped', () => {
    const text = '"A"\r\n{\r\n\t"b" "c"\r\n}'
    expect(highlightKeyValues(text).map((l) => l.map((t) => t.text).join(''))).toEqual(['"A"', '{', '\t"b" "c"', '}'])
  })
})

describe('packing', () => {
  it.each([
    // header 12; tree: "txt\0" " \0" "a\0"+18 NUL NUL, final NUL; data 5
    [[{ path: 'a.txt', size: 5 }], 12 + (4 + 2 + 2 + 18 + 1 + 1 + 1) + 5],
    // readme without extension lives under extension " " and directory " ".
    [[{ path: 'readme', size: 3 }, { path: 'materials/X.vmt', size: 7 }], 12 + (2 + 2 + 7 + 18 + 1 + 1) + (4 + 10 + 2 + 18 + 1 + 1) + 1 + 10],
    // Backslashes and doubled slashes are normalised; an empty path is skipped.
    [[{ path: 'a\\\\b.txt', size: 1 }, { path: '', size: 9 }], 12 + (4 + 2 + 2 + 18 + 1 + 1) + 1 + 1],
    // Non-ASCII names count in UTF-8 bytes.
    [[{ path: '名.txt', size: 0 }], 12 + (4 + 2 + 4 + 18 + 1 + 1) + 1],
  ])('packedSize(%j) = %d', (files, size) => {
    expect(packedSize(files)).toBe(size)
  })
  it.each([
    ['/home/u/mods/my mod', '/home/u/mods/my mod.vpk'],
    ['/home/u/mods/my mod/', '/home/u/mods/my mod.vpk'],
    ['/home/u/a<b>c', '/home/u/a_b_c.vpk'],
    ['/home/u/   ', '/home/u/package.vpk'],
  ])('packedPath(%j) = %j', (folder, out) => {
    expect(packedPath(folder)).toBe(out)
  })
  it('names a folder with a tab safely', () => {
    expect(packageFileName('a\tb')).toBe('a_b.vpk')
  })
})

describe('typed and dropped paths', () => {
  it.each([
    ['  /a/b.vpk ', '/a/b.vpk'],
    ['"/a/my b.vpk"', '/a/my b.vpk'],
    ["'/a/c'", '/a/c'],
    ['file:///a/my%20b.vpk', '/a/my b.vpk'],
  ])('cleanTypedPath(%j) = %j', (typed, path) => {
    expect(cleanTypedPath(typed)).toBe(path)
  })
  it('adds paths once, in order', () => {
    expect(addUnique(['/a'], ['/b', '/a', '', '/c', '/b'])).toEqual(['/a', '/b', '/c'])
  })
})

describe('comparePackages', () => {
  it('splits paths into only-in-one, different size and same size', () => {
    const a = [{ path: 'x.txt', size: 1 }, { path: 'y.txt', size: 2 }, { path: 'z.txt', size: 3 }]
    const b = [{ path: 'Y.txt', size: 2 }, { path: 'x.txt', size: 5 }, { path: 'z.txt', size: 3 }]
    const d = comparePackages(a, b)
    expect(d.onlyA.map((e) => e.path)).toEqual(['y.txt'])
    expect(d.onlyB.map((e) => e.path)).toEqual(['Y.txt'])
    expect(d.sizeDiffers).toEqual([{ path: 'x.txt', a: 1, b: 5 }])
    expect(d.sameSize).toEqual(['z.txt'])
  })
})

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [3 * 1024 * 1024, '3.0 MB'],
    [1.25 * 1024 ** 3, '1.25 GB'],
    [-1, '-'],
  ])('%d → %s', (n, s) => {
    expect(formatSize(n)).toBe(s)
  })
})

describe('crc32', () => {
  it.each([
    ['', 0],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('%j', async (text, crc) => {
    const { crc32 } = await import('./crc')
    expect(crc32(new TextEncoder().encode(text))).toBe(crc)
  })
})
