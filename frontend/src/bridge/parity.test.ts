// @vitest-environment node
// The interface's method list and event catalogue against the back end's, as the C++ build
// writes them (bridge-methods.json, bridge-events.json in the build folder). CTest runs this
// with QUIVLET_BRIDGE_CATALOGUE pointing there; a plain `npm test` without a build skips it.
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { EVENT_NAMES } from './events'
import { methodNames } from './methods'

const dir = process.env.QUIVLET_BRIDGE_CATALOGUE ?? ''
const source = readFileSync(fileURLToPath(new URL('./methods.ts', import.meta.url)), 'utf8')

/** Parameter count of each method line `Name: m<[a: T, b: U], R>()` of methods.ts. */
export function declaredArity(text: string): Map<string, number> {
  const out = new Map<string, number>()
  for (const m of text.matchAll(/^\s{2}(\w+): m<\[/gm)) {
    let depth = 0
    let params = 0
    let sawAny = false
    for (let i = m.index + m[0].length; i < text.length; i++) {
      const ch = text[i]
      if (depth === 0 && ch === ']') break
      if (!/\s/.test(ch)) sawAny = true
      if ('<[{('.includes(ch)) depth++
      else if ('>]})'.includes(ch)) depth--
      else if (ch === ',' && depth === 0) params++
    }
    out.set(m[1], sawAny ? params + 1 : 0)
  }
  return out
}

describe('declaredArity', () => {
  it.each([
    ['  A: m<[], null>(),', 0],
    ['  B: m<[name: string], string>(),', 1],
    ['  C: m<[texts: Record<string, string>, ids: string[] | null, p: { a: 1, b: 2 }], null>(),', 3],
    ['  D: m<[edits: E[], flag: boolean], string>(),', 2],
  ])('%s', (line, n) => {
    expect([...declaredArity(line).values()]).toEqual([n])
  })
})

describe.skipIf(!dir)('bridge parity with the back end', () => {
  const read = (name: string) => {
    const path = join(dir, name)
    if (!existsSync(path)) throw new Error(`${path} is missing: build the C++ targets first`)
    return JSON.parse(readFileSync(path, 'utf8'))
  }

  it('lists every bound method, in table order, with its argument count', () => {
    const table: { name: string; args: number }[] = read('bridge-methods.json').methods
    expect(methodNames).toEqual(table.map((m) => m.name))
    const arity = declaredArity(source)
    expect(Object.fromEntries(table.map((m) => [m.name, arity.get(m.name)]))).toEqual(
      Object.fromEntries(table.map((m) => [m.name, m.args])),
    )
  })

  it('knows every event the back end emits', () => {
    const events: string[] = read('bridge-events.json').events
    expect([...EVENT_NAMES].sort()).toEqual([...events].sort())
  })
})
