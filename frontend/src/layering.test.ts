// @vitest-environment node
// Which folders may import which: the bridge stands on nothing, lib on the bridge, stores on
// both and on the features' plain rules; pages, components and start-up wiring sit on top.
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const SRC = fileURLToPath(new URL('.', import.meta.url))

function files(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return files(path)
    return /\.(ts|vue)$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : []
  })
}

/** Top folders ("bridge", "lib", ...) that a file imports through the "@/" alias. */
function importedTops(path: string): string[] {
  const text = readFileSync(path, 'utf8')
  return [...text.matchAll(/from '@\/([^/']+)/g)].map((m) => m[1].replace(/\.(ts|vue)$/, ''))
}

const ALLOWED: Record<string, string[]> = {
  bridge: ['bridge'],
  lib: ['bridge', 'lib'],
  theme: ['theme'],
  runtime: ['runtime', 'bridge'],
  stores: ['bridge', 'lib', 'stores', 'theme', 'features', 'app', 'runtime', 'router'],
}

describe('layering', () => {
  it.each(Object.entries(ALLOWED))('%s imports only from %j', (top, allowed) => {
    const bad = files(join(SRC, top)).flatMap((f) =>
      importedTops(f)
        .filter((t) => !allowed.includes(t))
        .map((t) => `${relative(SRC, f)} → @/${t}`),
    )
    expect(bad).toEqual([])
  })

  it('stores import no pages, components or start-up wiring', () => {
    const bad = files(join(SRC, 'stores')).flatMap((f) => {
      const text = readFileSync(f, 'utf8')
      return [...text.matchAll(/from '@\/((?:app\/(?:start|services)|components|pages)[^']*|features\/[^']*\.vue)'/g)].map(
        (m) => `${relative(SRC, f)} → @/${m[1]}`,
      )
    })
    expect(bad).toEqual([])
  })

  it('the plain rules of a feature (<area>.ts) import no Vue, stores or bridge calls', () => {
    const featureDir = join(SRC, 'features')
    const rules = readdirSync(featureDir).flatMap((area) => {
      const path = join(featureDir, area, `${area.replace(/^_/, '')}.ts`)
      try {
        return [[path, readFileSync(path, 'utf8')] as const]
      } catch {
        return []
      }
    })
    expect(rules.length).toBeGreaterThan(0)
    // Type-only imports are fine: they vanish from the built code.
    const runtimeImport = /^import (?!type )[^\n]*from '(vue|pinia|@\/stores[^']*|@\/bridge)'/m
    const bad = rules.filter(([, text]) => runtimeImport.test(text)).map(([p]) => relative(SRC, p))
    expect(bad).toEqual([])
  })
})
