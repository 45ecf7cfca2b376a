import { describe, expect, it } from 'vitest'
import pkg from '../../../package.json'
import { badUrls, INTERFACE_CREDITS, parseUrlList } from './settings'

describe('parseUrlList', () => {
  it.each([
    ['', []],
    ['a\nb', ['a', 'b']],
    ['  a  \r\n\n b \na', ['a', 'b']],
  ])('%j', (text, want) => expect(parseUrlList(text)).toEqual(want))
})

describe('badUrls', () => {
  it('keeps only what is not an http(s) address', () => {
    expect(badUrls(['https://x.example/a.jpg', 'http://127.0.0.1:8/b.png', 'ftp://x/y', 'x.jpg', 'https://'])).toEqual(['ftp://x/y', 'x.jpg', 'https://'])
  })
})

describe('acknowledgements', () => {
  it('name every library the interface ships', () => {
    const named = new Set(INTERFACE_CREDITS.map((c) => c.name))
    expect(Object.keys(pkg.dependencies).filter((d) => !named.has(d))).toEqual([])
  })
})
