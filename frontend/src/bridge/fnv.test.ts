// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { fnv1a32, methodId } from './fnv'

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
