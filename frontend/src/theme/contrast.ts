// WCAG contrast of the theme colours: relative luminance of sRGB colours and their ratio.

/** "#rgb" or "#rrggbb" → [r, g, b] in 0..255. */
export function parseHex(colour: string): [number, number, number] {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(colour.trim())
  if (!m) throw new Error(`not a hexadecimal colour: ${colour}`)
  const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1]
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number]
}

export function luminance(colour: string): number {
  const [r, g, b] = parseHex(colour).map((v) => {
    const c = v / 255
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
  })
  return 0.2126 * r + 0.7152 * g + 0.0722 * b
}

export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

/** Theme name → its variables (name without "--" → value), from the text of themes.css. */
export function themeVariables(css: string): Map<string, Record<string, string>> {
  const out = new Map<string, Record<string, string>>()
  for (const block of css.matchAll(/([^{}]+)\{([^}]*)\}/g)) {
    const vars: Record<string, string> = {}
    for (const d of block[2].matchAll(/--([\w-]+)\s*:\s*([^;]+);/g)) vars[d[1]] = d[2].trim()
    for (const name of block[1].matchAll(/data-theme='([\w-]+)'/g)) out.set(name[1], { ...out.get(name[1]), ...vars })
  }
  return out
}
