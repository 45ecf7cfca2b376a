import { describe, expect, it } from 'vitest'
import { pickBgAddress } from './deploy'

describe('pickBgAddress', () => {
  it.each([
    [{ url: 'https://a/1.jpg' }, 0.9, 'https://a/1.jpg'],
    [{ url: ['https://a/1.jpg', 'https://a/2.jpg', 'https://a/3.jpg'] }, 0, 'https://a/1.jpg'],
    [{ url: ['https://a/1.jpg', 'https://a/2.jpg', 'https://a/3.jpg'] }, 0.999, 'https://a/3.jpg'],
    [{ url: ['', 5, ' https://a/2.jpg '] }, 0.5, 'https://a/2.jpg'],
    [{ url: [] }, 0.5, ''],
    [{}, 0.5, ''],
    [null, 0.5, ''],
    ['https://a/1.jpg', 0.5, ''],
  ])('%j', (record, r, want) => expect(pickBgAddress(record, () => r)).toBe(want))
})
