import { describe, expect, it } from 'vitest'
import { remoteImageUrl } from './images'

const env = { streamBase: 'http://127.0.0.1:5000/?t=abc', hosts: ['cf.example.invalid', 'la.example.invalid', 'la2.example.invalid'] }
const src = 'https://img.example.invalid/a b.jpg?x=1'
const wrapped = (host: string) => encodeURIComponent(`https://${host}/?url=${encodeURIComponent(src)}`)

describe('remoteImageUrl', () => {
  it.each([
    ['data', 'data:image/png;base64,AAA', 'cf', env, 'data:image/png;base64,AAA'],
    ['steam route', src, 'steam', env, src],
    ['cf through the endpoint', src, 'cf', env, `http://127.0.0.1:5000/?t=abc&u=${wrapped('cf.example.invalid')}`],
    ['la2 through the endpoint', src, 'la2', env, `http://127.0.0.1:5000/?t=abc&u=${wrapped('la2.example.invalid')}`],
    ['endpoint down', src, 'la', { ...env, streamBase: '' }, `/img-stream?u=${wrapped('la.example.invalid')}`],
    ['no accelerator known', src, 'cf', { ...env, hosts: [] }, src],
    ['empty address', '', 'cf', env, ''],
  ] as const)('%s', (_n, address, route, e, want) => {
    expect(remoteImageUrl(address, route, e)).toBe(want)
  })
})
