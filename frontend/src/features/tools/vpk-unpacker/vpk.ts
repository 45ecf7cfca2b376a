// Rules of the package browser: the entry tree and its rows, what a preview can show,
// KeyValues colouring, sizes, the size of a package packed from a folder, and comparing
// two packages. No Vue, no bridge.
import type { VPKFileEntry } from '@/bridge/types/addons'

// --- Sizes -----------------------------------------------------------------------------------

/** "512 B", "1.5 KB", "3.2 MB", "1.25 GB". */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '-'
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`
}

// --- Entry tree ------------------------------------------------------------------------------

export interface TreeFolder {
  path: string
  name: string
  size: number
  files: number
  folders: TreeFolder[]
  entries: VPKFileEntry[]
}

/** The folders of a package listing, each with its total size and file count (sorted by name). */
export function buildTree(entries: readonly VPKFileEntry[]): TreeFolder {
  const root: TreeFolder = { path: '', name: '', size: 0, files: 0, folders: [], entries: [] }
  const byPath = new Map<string, TreeFolder>([['', root]])
  const folderOf = (dir: string): TreeFolder => {
    const known = byPath.get(dir)
    if (known) return known
    const cut = dir.lastIndexOf('/')
    const parent = folderOf(cut < 0 ? '' : dir.slice(0, cut))
    const f: TreeFolder = { path: dir, name: dir.slice(cut + 1), size: 0, files: 0, folders: [], entries: [] }
    parent.folders.push(f)
    byPath.set(dir, f)
    return f
  }
  for (const e of entries) {
    const cut = e.path.lastIndexOf('/')
    const folder = folderOf(cut < 0 ? '' : e.path.slice(0, cut))
    folder.entries.push(e)
    for (let p: string | null = folder.path; p !== null; ) {
      const f = byPath.get(p)!
      f.size += e.size
      f.files += 1
      if (p === '') p = null
      else {
        const c = p.lastIndexOf('/')
        p = c < 0 ? '' : p.slice(0, c)
      }
    }
  }
  const sortRec = (f: TreeFolder) => {
    f.folders.sort((a, b) => byName(a.name, b.name))
    f.entries.sort((a, b) => byName(baseName(a.path), baseName(b.path)))
    f.folders.forEach(sortRec)
  }
  sortRec(root)
  return root
}

function byName(a: string, b: string): number {
  const x = a.toLowerCase()
  const y = b.toLowerCase()
  return x < y ? -1 : x > y ? 1 : a < b ? -1 : a > b ? 1 : 0
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1)
}

export type TreeRow =
  | { kind: 'folder'; key: string; depth: number; name: string; path: string; size: number; files: number; open: boolean }
  | { kind: 'file'; key: string; depth: number; name: string; path: string; size: number }

/**
 * The rows shown: with an empty query the tree, folders first, children of open folders
 * only; with a query every file whose path contains it (any case), flat, with its full path.
 */
export function visibleRows(tree: TreeFolder, open: ReadonlySet<string>, query: string): TreeRow[] {
  const rows: TreeRow[] = []
  const q = query.trim().toLowerCase()
  if (q) {
    const walk = (f: TreeFolder) => {
      for (const sub of f.folders) walk(sub)
      for (const e of f.entries) {
        if (e.path.toLowerCase().includes(q)) rows.push({ kind: 'file', key: 'f:' + e.path, depth: 0, name: e.path, path: e.path, size: e.size })
      }
    }
    walk(tree)
    return rows
  }
  const walk = (f: TreeFolder, depth: number) => {
    for (const sub of f.folders) {
      const isOpen = open.has(sub.path)
      rows.push({ kind: 'folder', key: 'd:' + sub.path, depth, name: sub.name, path: sub.path, size: sub.size, files: sub.files, open: isOpen })
      if (isOpen) walk(sub, depth + 1)
    }
    for (const e of f.entries) rows.push({ kind: 'file', key: 'f:' + e.path, depth, name: baseName(e.path), path: e.path, size: e.size })
  }
  walk(tree, 0)
  return rows
}

/** Folders to open at first: the single-child chain from the root, so a lone top folder is open. */
export function initialOpen(tree: TreeFolder): Set<string> {
  const open = new Set<string>()
  let f = tree
  while (f.folders.length === 1 && f.entries.length === 0) {
    f = f.folders[0]
    open.add(f.path)
  }
  if (tree.folders.length > 0 && open.size === 0 && tree.folders.length <= 3) tree.folders.forEach((s) => open.add(s.path))
  return open
}

// --- Previews --------------------------------------------------------------------------------

export type PreviewKind = 'text' | 'image' | 'vtf' | 'audio' | 'binary'

const TEXT_EXT = new Set([
  'txt', 'vmt', 'res', 'cfg', 'vdf', 'lst', 'nut', 'nuc', 'db', 'scr', 'lua', 'ini', 'json', 'xml', 'csv', 'md',
  'qc', 'smd', 'vmf', 'inf', 'rc', 'bns', 'kv', 'log', 'html', 'htm', 'css', 'js',
])
const IMAGE_EXT = new Set(['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp', 'svg'])
const AUDIO_EXT = new Set(['wav', 'mp3', 'ogg'])

export function extensionOf(path: string): string {
  const name = baseName(path)
  const dot = name.lastIndexOf('.')
  return dot <= 0 ? '' : name.slice(dot + 1).toLowerCase()
}

/** What the preview pane can do with an entry. */
export function previewKind(path: string): PreviewKind {
  const ext = extensionOf(path)
  if (TEXT_EXT.has(ext)) return 'text'
  if (IMAGE_EXT.has(ext)) return 'image'
  if (ext === 'vtf') return 'vtf'
  if (AUDIO_EXT.has(ext)) return 'audio'
  return 'binary'
}

/** Files whose text reads as KeyValues (coloured in the preview). */
export function isKeyValuesLike(path: string): boolean {
  return ['vmt', 'res', 'vdf', 'txt', 'cfg', 'scr', 'db', 'lst', 'bns', 'kv', 'inf', 'rc'].includes(extensionOf(path))
}

/** Text larger than this is shown without colouring. */
export const HIGHLIGHT_LIMIT = 256 * 1024

export type TokenKind = 'comment' | 'key' | 'value' | 'brace' | 'cond' | 'plain'
export interface Token {
  kind: TokenKind
  text: string
}

/**
 * Splits KeyValues-like text into coloured runs line by line: "//" comments, quoted strings
 * (the first string of a line is a key, later ones values), braces, [$CONDITIONS] and the rest.
 * Joining every token's text gives the line back unchanged.
 */
export function highlightKeyValues(text: string): Token[][] {
  const lines = text.split('\n')
  return lines.map((raw) => {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw
    const out: Token[] = []
    let seenString = false
    let i = 0
    const push = (kind: TokenKind, t: string) => {
      if (!t) return
      const last = out[out.length - 1]
      if (last && last.kind === kind && kind === 'plain') last.text += t
      else out.push({ kind, text: t })
    }
    while (i < line.length) {
      const c = line[i]
      if (c === '/' && line[i + 1] === '/') {
        push('comment', line.slice(i))
        break
      }
      if (c === '"') {
        let j = i + 1
        while (j < line.length && line[j] !== '"') j += line[j] === '\\' ? 2 : 1
        const end = Math.min(j + 1, line.length)
        push(seenString ? 'value' : 'key', line.slice(i, end))
        seenString = true
        i = end
        continue
      }
      if (c === '{' || c === '}') {
        push('brace', c)
        i++
        continue
      }
      if (c === '[') {
        const j = line.indexOf(']', i)
        if (j > i) {
          push('cond', line.slice(i, j + 1))
          i = j + 1
          continue
        }
      }
      if (c === ' ' || c === '\t') {
        let j = i
        while (j < line.length && (line[j] === ' ' || line[j] === '\t')) j++
        push('plain', line.slice(i, j))
        i = j
        continue
      }
      // An unquoted word: a key first, a value after one.
      let j = i
      while (j < line.length && !' \t"{}'.includes(line[j]) && !(line[j] === '/' && line[j + 1] === '/')) j++
      push(seenString ? 'value' : 'key', line.slice(i, j))
      seenString = true
      i = j
    }
    return out
  })
}

// --- Packing ---------------------------------------------------------------------------------

/** normalizeVPKPath of the writer: "/" separators, no empty segments, no leading slash. */
export function normalizeInternalPath(path: string): string {
  return path.replace(/\\/g, '/').split('/').filter((s) => s !== '').join('/')
}

/** (directory, name, extension) as the writer groups them. */
export function splitInternalPath(path: string): { dir: string; name: string; ext: string } {
  const p = normalizeInternalPath(path)
  const cut = p.lastIndexOf('/')
  const dir = cut < 0 ? '' : p.slice(0, cut)
  const file = p.slice(cut + 1)
  const dot = file.lastIndexOf('.')
  if (dot <= 0) return { dir, name: file, ext: '' }
  return { dir, name: file.slice(0, dot), ext: file.slice(dot + 1) }
}

const utf8Length = (s: string) => new TextEncoder().encode(s).length

/**
 * Bytes of the version-1 package the writer makes from these folder files: 12-byte header,
 * the tree (extension, directory and name strings with their NULs and an 18-byte record per
 * file) and the files' bytes.
 */
export function packedSize(files: readonly VPKFileEntry[]): number {
  const groups = new Map<string, Map<string, number>>()
  let data = 0
  let tree = 1
  for (const f of files) {
    const p = normalizeInternalPath(f.path)
    if (p === '' || p === '.') continue
    const { dir, name, ext } = splitInternalPath(p)
    const e = ext === '' ? ' ' : ext
    const d = dir === '' ? ' ' : dir
    let dirs = groups.get(e)
    if (!dirs) groups.set(e, (dirs = new Map()))
    dirs.set(d, (dirs.get(d) ?? 0) + 1)
    tree += utf8Length(name) + 1 + 18
    data += f.size
  }
  for (const [ext, dirs] of groups) {
    tree += utf8Length(ext) + 1 + 1
    for (const d of dirs.keys()) tree += utf8Length(d) + 1 + 1
  }
  return 12 + tree + data
}

/** sanitizeFileName of the writer: the package's file name made from a folder's name. */
export function packageFileName(folderName: string): string {
  let s = folderName.trim()
  if (s === '') return 'package.vpk'
  s = s.replace(/[<>:"/\\|?*]/g, '_').replace(/[\u0000-\u001f]/g, '_')
  return (s === '' ? 'package' : s) + '.vpk'
}

/** Where PackDirToVPK writes the package of a folder: beside it. */
export function packedPath(folder: string): string {
  const trimmed = folder.replace(/[\\/]+$/, '')
  const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'))
  const parent = cut < 0 ? '' : trimmed.slice(0, cut + 1)
  return parent + packageFileName(trimmed.slice(cut + 1))
}

// --- Dropped and typed paths -----------------------------------------------------------------

export function isPackagePath(path: string): boolean {
  return /\.vpk$/i.test(path.trim())
}

/**
 * A typed path as the back end takes it: surrounding quotes (as file managers copy them) and
 * white space removed; a "file://" address turned into its path.
 */
export function cleanTypedPath(text: string): string {
  let s = text.trim()
  if (s.length >= 2 && ((s[0] === '"' && s.endsWith('"')) || (s[0] === "'" && s.endsWith("'")))) s = s.slice(1, -1).trim()
  if (s.startsWith('file://')) {
    try {
      s = decodeURIComponent(new URL(s).pathname)
    } catch {
      /* keep as typed */
    }
  }
  return s
}

/** Adds paths to a list, keeping its order and dropping ones already present. */
export function addUnique(list: readonly string[], paths: readonly string[]): string[] {
  const out = [...list]
  for (const p of paths) if (p && !out.includes(p)) out.push(p)
  return out
}

// --- Comparing two packages ------------------------------------------------------------------

export interface PackageDiff {
  onlyA: VPKFileEntry[]
  onlyB: VPKFileEntry[]
  /** Paths in both whose sizes differ (certainly different). */
  sizeDiffers: { path: string; a: number; b: number }[]
  /** Paths in both with the same size: equal only if their bytes are. */
  sameSize: string[]
}

/** Paths compare exactly; each side's listing in its own order. */
export function comparePackages(a: readonly VPKFileEntry[], b: readonly VPKFileEntry[]): PackageDiff {
  const mb = new Map(b.map((e) => [e.path, e]))
  const ma = new Map(a.map((e) => [e.path, e]))
  const diff: PackageDiff = { onlyA: [], onlyB: [], sizeDiffers: [], sameSize: [] }
  for (const e of a) {
    const o = mb.get(e.path)
    if (!o) diff.onlyA.push(e)
    else if (o.size !== e.size) diff.sizeDiffers.push({ path: e.path, a: e.size, b: o.size })
    else diff.sameSize.push(e.path)
  }
  for (const e of b) if (!ma.has(e.path)) diff.onlyB.push(e)
  return diff
}
