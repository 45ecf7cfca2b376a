import { describe, expect, it } from 'vitest'
import { addSample, rates, sparkPath, type SpeedSample } from './speed'

const feed = (points: [number, number][], windowMs?: number) =>
  points.reduce<SpeedSample[]>((acc, [t, bytes]) => addSample(acc, { t, bytes }, windowMs), [])

describe('addSample', () => {
  it.each([
    ['keeps samples in order', [[0, 0], [1000, 10], [2000, 30]], undefined, [0, 1000, 2000]],
    ['a sample at the same time replaces the last', [[0, 0], [1000, 10], [1000, 20]], undefined, [0, 1000]],
    ['drops what fell out of the window, keeping one before it', [[0, 0], [1000, 1], [2000, 2], [5000, 5]], 2500, [2000, 5000]],
    ['a smaller count starts the series again', [[0, 0], [1000, 500], [2000, 100]], undefined, [2000]],
  ] as const)('%s', (_name, points, windowMs, times) => {
    expect(feed(points as unknown as [number, number][], windowMs).map((s) => s.t)).toEqual(times)
  })
})

describe('rates', () => {
  it.each([
    [[], []],
    [[[0, 0]], []],
    [[[0, 0], [1000, 1024], [3000, 5120]], [1024, 2048]],
    [[[0, 0], [500, 1000]], [2000]],
  ])('%j → %j', (points, want) => {
    expect(rates((points as [number, number][]).map(([t, bytes]) => ({ t, bytes })))).toEqual(want)
  })
})

describe('sparkPath', () => {
  it.each([
    [[], ''],
    [[5], ''],
    [[0, 10], 'M0.0,20.0 L100.0,0.0'],
    [[0, 0, 0], 'M0.0,20.0 L50.0,20.0 L100.0,20.0'],
    [[10, 5, 10], 'M0.0,0.0 L50.0,10.0 L100.0,0.0'],
  ])('%j', (values, want) => expect(sparkPath(values, 100, 20)).toBe(want))
})
