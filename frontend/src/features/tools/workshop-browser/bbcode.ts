// Workshop descriptions: BBCode as the workshop writes it, turned into HTML by @bbob/html
// with its HTML5 preset (extended with the workshop's own tags), and then always through
// DOMPurify. Text is escaped before it reaches the HTML; links keep only http(s) addresses
// (an address without a scheme gets "https://"); pictures go through the page's image
// route; nothing the author writes can add a script, an event attribute or a style that
// loads anything.
import bbobHTML from '@bbob/html'
import presetHTML5 from '@bbob/preset-html5'
import DOMPurify from 'dompurify'

type Attrs = Record<string, unknown>
interface Node {
  tag: string
  attrs?: Attrs
  content: Content[] | null
}
type Content = Node | string

const isNode = (n: unknown): n is Node => typeof n === 'object' && n !== null && 'tag' in n

function node(tag: string, attrs: Attrs, content: Content[] | null): Node {
  return { tag, attrs, content }
}

/** The text of a node's content, tags dropped. */
function textOf(content: Content[] | null | undefined): string {
  if (!content) return ''
  return content.map((c) => (typeof c === 'string' ? c : textOf(c.content))).join('')
}

/** The one unnamed attribute ([url=x] gives {x: x}). */
function uniqAttr(attrs: Attrs | undefined): string {
  if (!attrs) return ''
  for (const [k, v] of Object.entries(attrs)) if (k === v && typeof v === 'string') return v
  return ''
}

/** A link target: http(s) only; "www.x" and "x.com/y" get https://. "" when unusable. */
export function safeHref(raw: string): string {
  const t = raw.trim().replace(/^["']|["']$/g, '')
  if (!t) return ''
  if (/^https?:\/\//i.test(t)) return t
  if (/^\/\//.test(t)) return 'https:' + t
  // Any other scheme (javascript:, data:, file:, steam: ...) is refused.
  if (/^[a-z][a-z0-9+.-]*:/i.test(t) && !/^[^:/]+:\d+(\/|$)/.test(t)) return ''
  if (/^[\w-]+(\.[\w-]+)+(:\d+)?(\/|$|\?|#)/.test(t)) return 'https://' + t
  return ''
}

const BLOCKS = new Set(['h3', 'h4', 'h5', 'blockquote', 'ul', 'ol', 'li', 'pre', 'table', 'tr', 'td', 'th', 'hr', 'div', 'p'])
const NO_TEXT = new Set(['ul', 'ol', 'table', 'tr'])

function workshopTags(imageUrl: (src: string) => string) {
  // The preset's own node types are looser than ours; the tags below only build plain nodes.
  const extend = (tags: Record<string, unknown>) => ({
    ...tags,
    h1: (n: Node) => node('h3', {}, n.content),
    h2: (n: Node) => node('h4', {}, n.content),
    h3: (n: Node) => node('h5', {}, n.content),
    strike: (n: Node) => node('s', {}, n.content),
    s: (n: Node) => node('s', {}, n.content),
    spoiler: (n: Node) => node('span', { class: 'bb-spoiler', tabindex: '0', title: '剧透：悬停或聚焦查看' }, n.content),
    noparse: (n: Node) => node('span', {}, n.content),
    hr: () => node('hr', {}, null),
    olist: (n: Node) => node('ol', {}, listItems(n.content)),
    list: (n: Node) => node(uniqAttr(n.attrs) ? 'ol' : 'ul', {}, listItems(n.content)),
    quote: (n: Node) => {
      const who = uniqAttr(n.attrs).split(';')[0]!.trim()
      const head = who ? [node('div', { class: 'bb-quote-author' }, [`${who} 写道：`])] : []
      return node('blockquote', {}, [...head, ...(n.content ?? [])])
    },
    code: (n: Node) => node('pre', {}, n.content),
    url: (n: Node) => {
      const href = safeHref(uniqAttr(n.attrs) || textOf(n.content))
      return href ? node('a', { href, rel: 'noopener noreferrer' }, n.content) : node('span', {}, n.content)
    },
    img: (n: Node) => {
      const src = safeHref(textOf(n.content))
      return src ? node('img', { src: imageUrl(src), alt: '', loading: 'lazy' }, null) : node('span', {}, [])
    },
    previewyoutube: (n: Node) => {
      const id = uniqAttr(n.attrs).split(';')[0]!.trim()
      if (!/^[\w-]{6,20}$/.test(id)) return node('span', {}, [])
      return node('a', { href: `https://www.youtube.com/watch?v=${id}`, rel: 'noopener noreferrer', class: 'bb-video' }, ['▶ YouTube 视频'])
    },
    table: (n: Node) => node('table', {}, n.content),
    tr: (n: Node) => node('tr', {}, n.content),
    td: (n: Node) => node('td', {}, n.content),
    th: (n: Node) => node('th', {}, n.content),
    // Colours and sizes of the generic preset would write author text into a style.
    color: (n: Node) => node('span', {}, n.content),
    size: (n: Node) => node('span', {}, n.content),
    style: (n: Node) => node('span', {}, n.content),
  })
  return presetHTML5.extend(extend as never)
}

/** "[*]a[*]b" inside a list: each "*" starts an item. */
function listItems(content: Content[] | null): Content[] {
  const out: Content[] = []
  for (const c of content ?? []) {
    const last = out[out.length - 1]
    if (isNode(c) && c.tag === '*') {
      out.push(node('li', {}, [...(c.content ?? [])]))
    } else if (typeof c === 'string' && c.startsWith('*')) {
      out.push(node('li', {}, [c.slice(1)]))
    } else if (isNode(last) && last.tag === 'li') {
      last.content = [...(last.content ?? []), c]
    } else out.push(c)
  }
  return out
}

const ESC: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
const escape = (s: string) => s.replace(/[&<>"']/g, (c) => ESC[c]!)

// The workshop's tags; anything else in square brackets is the author's text.
const KNOWN = new Set(['b', 'i', 'u', 's', 'strike', 'h1', 'h2', 'h3', 'url', 'img', 'quote', 'code', 'noparse', 'spoiler', 'hr', 'list', 'olist', '*', 'table', 'tr', 'td', 'th', 'previewyoutube', 'color', 'size', 'style'])

function openText(n: Node): string {
  let attrs = ''
  for (const [k, v] of Object.entries(n.attrs ?? {})) attrs += k === v ? `=${String(v)}` : ` ${k}=${String(v)}`
  return `[${n.tag}${attrs}]`
}

// Before the preset: tag names are matched in any case, as the workshop does, and an unknown
// tag stays as the text it was written as.
function lowerTags(tree: Content[]): Content[] {
  const walk = (list: Content[]): Content[] => {
    const out: Content[] = []
    for (const c of list) {
      if (!isNode(c)) {
        out.push(c)
        continue
      }
      const content = c.content ? walk(c.content) : null
      const tag = c.tag.toLowerCase()
      if (!KNOWN.has(tag)) {
        out.push(openText(c), ...(content ?? []))
        if (content && content.length > 0) out.push(`[/${c.tag}]`)
        continue
      }
      c.tag = tag
      c.content = content
      out.push(c)
    }
    return out
  }
  return walk(tree)
}

// After the preset: text is escaped; white space between list and table parts goes, and the
// line break right after a block is dropped (the container keeps the author's line breaks).
function escapeText(tree: Content[]): Content[] {
  const walk = (list: Content[], parent: string): Content[] => {
    const out: Content[] = []
    let afterBlock = false
    for (const c of list) {
      if (typeof c === 'string') {
        let s = c
        if (NO_TEXT.has(parent) && s.trim() === '') continue
        if (afterBlock) s = s.replace(/^\r?\n/, '')
        afterBlock = false
        if (s) out.push(escape(s))
        continue
      }
      if (!isNode(c)) continue
      if (c.content) c.content = walk(c.content, c.tag)
      out.push(c)
      afterBlock = BLOCKS.has(c.tag)
    }
    return out
  }
  return walk(tree, '')
}

const ALLOWED_TAGS = ['a', 'span', 'div', 'p', 'br', 'hr', 'h3', 'h4', 'h5', 'blockquote', 'ul', 'ol', 'li', 'pre', 'img', 's', 'table', 'tr', 'td', 'th', 'tbody']
const ALLOWED_ATTR = ['href', 'src', 'alt', 'loading', 'rel', 'class', 'tabindex', 'title', 'style']
const FIXED_STYLES = new Set(['font-weight: bold;', 'font-style: italic;', 'text-decoration: underline;', 'text-decoration: line-through;'])

let purifier: ReturnType<typeof DOMPurify> | null = null

function getPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier
  const p = DOMPurify(window)
  p.addHook('afterSanitizeAttributes', (el) => {
    // Only the preset's own fixed styles survive.
    const style = el.getAttribute('style')
    if (style !== null && !FIXED_STYLES.has(style.trim())) el.removeAttribute('style')
    if (el.tagName === 'A') {
      const href = el.getAttribute('href') ?? ''
      if (!/^https?:\/\//i.test(href)) el.removeAttribute('href')
      el.setAttribute('rel', 'noopener noreferrer')
    }
  })
  purifier = p
  return p
}

/** Safe HTML of a workshop description. `imageUrl` maps a picture address for display. */
export function renderDescription(source: string, imageUrl: (src: string) => string = (s) => s): string {
  if (!source) return ''
  const html = bbobHTML(source, [lowerTags as never, workshopTags(imageUrl)(), escapeText as never], {
    contextFreeTags: ['noparse', 'code'],
  })
  return getPurifier().sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    // Values without a scheme, or http(s); every other scheme is refused.
    ALLOWED_URI_REGEXP: /^(?:https?:|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
  }) as string
}
