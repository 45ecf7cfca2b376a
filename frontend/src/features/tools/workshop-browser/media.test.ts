import { describe, expect, it } from 'vitest'
import { mediaOf } from './media'

const p = (o: Partial<Record<'type' | 'thumb' | 'url' | 'youtubevideoid' | 'movie_mp4' | 'movie_webm', string>>) => ({ type: '', thumb: '', url: '', youtubevideoid: '', movie_mp4: '', movie_webm: '', ...o })
const img = (u: string) => 'img:' + u

describe('pictures and videos of an item', () => {
  it('puts the main preview first, keeps videos, drops unusable addresses and repeats', () => {
    const got = mediaOf('http://h/main.jpg', [
      p({ url: 'http://h/a.jpg', thumb: 'http://h/a_t.jpg' }),
      p({ url: 'full1.jpg', thumb: 'thumb1.jpg' }),
      p({ youtubevideoid: 'abc123XYZ_0' }),
      p({ movie_mp4: 'http://h/v.mp4', thumb: 'http://h/v.jpg' }),
      p({ url: 'http://h/a.jpg' }),
      p({ youtubevideoid: 'x"><b' }),
    ], img)
    expect(got.map((m) => [m.kind, m.src])).toEqual([
      ['image', 'img:http://h/main.jpg'],
      ['image', 'img:http://h/a.jpg'],
      ['youtube', 'https://www.youtube.com/watch?v=abc123XYZ_0'],
      ['video', 'http://h/v.mp4'],
    ])
    expect(got[1]!.thumb).toBe('img:http://h/a_t.jpg')
  })
  it('the main preview is not repeated and nothing gives nothing', () => {
    expect(mediaOf('http://h/a.jpg', [p({ url: 'http://h/a.jpg' })], img)).toHaveLength(1)
    expect(mediaOf('', null, img)).toEqual([])
  })
})
