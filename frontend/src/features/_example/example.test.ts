import { describe, expect, it } from 'vitest'
import { filterEntries } from './example'

const entries = [
  { address: '1.2.3.4:27015', timestamp: 100 },
  { address: 'coop.example.test:27016', timestamp: 300 },
  { address: '5.6.7.8:27015', timestamp: 200 },
]

describe('filterEntries', () => {
  it.each([
    ['', ['coop.example.test:27016', '5.6.7.8:27015', '1.2.3.4:27015']],
    ['   ', ['coop.example.test:27016', '5.6.7.8:27015', '1.2.3.4:27015']],
    ['27015', ['5.6.7.8:27015', '1.2.3.4:27015']],
    ['COOP', ['coop.example.test:27016']],
    ['nothing', []],
  ])('%j keeps %j', (query, addresses) => {
    expect(filterEntries(entries, query).map((e) => e.address)).toEqual(addresses)
  })
})
