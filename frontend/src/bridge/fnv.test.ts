// @vitest-environment node
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { fnv1a32, methodId } from './fnv'
import { methodNames } from './methods'

describe('method ids', () => {
  it.each([
    ['GetAddonList', 3451734987],
    ['Login', 1387155178],
    ['Greet', 2659711170],
  ])('main.App.%s → %i', (name, id) => {
    expect(methodId(name)).toBe(id)
  })

  it.each([
    ['', 2166136261], // the offset basis: no bytes hashed
    ['a', 3826002220],
    ['foobar', 3214735720],
    ['中文', 3297308741], // hashed over UTF-8 bytes, not UTF-16 code units
  ])('fnv1a32(%j) = %i', (text, hash) => {
    expect(fnv1a32(text)).toBe(hash)
  })
})

describe('method list', () => {
  // A name that the back end does not bind hashes to an id it answers with "unknown method".
  const table = readFileSync(fileURLToPath(new URL('../../../src/app/methods.cpp', import.meta.url)), 'utf8')
  const bound = new Set([...table.matchAll(/\bbind\(\s*t\s*,\s*"([A-Za-z0-9_]+)"/g)].map((m) => m[1]))

  it('names only methods bound by the back end', () => {
    expect(bound.size).toBeGreaterThan(0)
    expect(methodNames.filter((n) => !bound.has(n))).toEqual([])
  })
})
