// Reading autoexec.cfg lines: comments, quotations, segments, commands and key bindings.
// Plain functions, no Vue: the studio's merge and its recognised entries build on these.

export interface CommandSegment {
  kind: 'command'
  text: string
  name: string
  value: string
  /** value without one pair of equal surrounding quotes */
  normValue: string
  valueQuote: string
}

export interface BindingSegment {
  kind: 'binding'
  text: string
  key: string
  keyQuote: string
  command: string
  commandQuote: string
  /** trimmed, lower-cased key */
  normKey: string
}

export type Segment = CommandSegment | BindingSegment

export interface CfgLine {
  raw: string
  code: string
  comment: string
  indent: string
  segments: Segment[]
}

/** Carriage return + line feed pairs and lone carriage returns become line feeds. */
export function normaliseNewlines(text: string): string {
  return text.replace(/\r\n?/g, '\n')
}

export function splitLines(text: string): string[] {
  return normaliseNewlines(text).split('\n')
}

/** Index of the first `needle` outside double quotes (a backslash before a quote escapes it), or -1. */
function findOutsideQuotes(s: string, needle: string): number {
  let inQuote = false
  for (let i = 0; i < s.length; i++) {
    const c = s[i]
    if (c === '"' && (i === 0 || s[i - 1] !== '\\')) {
      inQuote = !inQuote
      continue
    }
    if (!inQuote && s.startsWith(needle, i)) return i
  }
  return -1
}

function splitOutsideQuotes(s: string, sep: string): string[] {
  const parts: string[] = []
  let inQuote = false
  let start = 0
  for (let i = 0; i < s.length; i++) {
    const c = s[i]
    if (c === '"' && (i === 0 || s[i - 1] !== '\\')) inQuote = !inQuote
    else if (!inQuote && c === sep) {
      parts.push(s.slice(start, i))
      start = i + 1
    }
  }
  parts.push(s.slice(start))
  return parts
}

/** One pair of equal surrounding quotes (double or single) removed, and which quote it was. */
export function unquote(value: string): { text: string; quote: string } {
  if (value.length >= 2) {
    const q = value[0]
    if ((q === '"' || q === "'") && value[value.length - 1] === q) return { text: value.slice(1, -1), quote: q }
  }
  return { text: value, quote: '' }
}

function parseBinding(seg: string): BindingSegment | null {
  const m = /^bind\b/i.exec(seg)
  if (!m) return null
  const rest = seg.slice(4).trimStart()
  if (rest === '') return null
  let key = ''
  let keyQuote = ''
  let after = ''
  const q = rest[0]
  let closed = -1
  if (q === '"' || q === "'") {
    for (let i = 1; i < rest.length; i++) {
      if (rest[i] === q && rest[i - 1] !== '\\') {
        closed = i
        break
      }
    }
  }
  if (closed > 0) {
    key = rest.slice(1, closed)
    keyQuote = q
    after = rest.slice(closed + 1)
  } else {
    const km = /^\S+/.exec(rest)!
    key = km[0]
    after = rest.slice(key.length)
  }
  const { text: command, quote: commandQuote } = unquote(after.trim())
  if (after.trim() === '') return null
  return { kind: 'binding', text: seg, key, keyQuote, command, commandQuote, normKey: key.trim().toLowerCase() }
}

export function parseSegment(seg: string): Segment {
  const b = parseBinding(seg)
  if (b) return b
  const m = /^[^\s;]+/.exec(seg)
  const name = m ? m[0] : ''
  const value = seg.slice(name.length).trim()
  const { text: normValue, quote: valueQuote } = unquote(value)
  return { kind: 'command', text: seg, name, value, normValue, valueQuote }
}

/** Read one line (already without line feed). */
export function parseLine(raw: string): CfgLine {
  const trimmed = raw.trim()
  if (trimmed === '') return { raw, code: '', comment: '', indent: '', segments: [] }
  if (trimmed.startsWith('//')) return { raw, code: '', comment: raw, indent: '', segments: [] }
  const at = findOutsideQuotes(raw, '//')
  const code = at < 0 ? raw : raw.slice(0, at)
  const comment = at < 0 ? '' : raw.slice(at)
  const indent = /^\s*/.exec(code)![0]
  const segments = splitOutsideQuotes(code, ';')
    .map((s) => s.trim())
    .filter((s) => s !== '')
    .map(parseSegment)
  return { raw, code, comment, indent, segments }
}

/** Rebuild a line from its indent, remaining segment texts and comment. */
export function rebuildLine(indent: string, segments: string[], comment: string): string {
  if (segments.length === 0) return comment
  const code = indent + segments.join('; ')
  if (comment === '') return code
  const sep = /\s$/.test(code) || /^\s/.test(comment) ? '' : ' '
  return code + sep + comment
}

/** Wrap a value in `quote`, or when it has none, in double quotes if it holds white space or ";". */
export function wrapValue(value: string, quote: string): string {
  if (quote) return quote + value + quote
  return /[\s;]/.test(value) ? `"${value}"` : value
}
