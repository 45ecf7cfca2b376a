import { describe, expect, it } from 'vitest'
import type { MapEntry } from '@/bridge/types/service-records'
import { activityText, boardRows, catalogueByName, rankChangeLabel, rankTone } from './topStats'

describe('rank change against yesterday', () => {
  it.each([
    [null, '新上榜', 'new'],
    [undefined, '新上榜', 'new'],
    [Number.NaN, '新上榜', 'new'],
    [0, '持平', 'same'],
    [1, '较昨日上升 1 位', 'up'],
    [3, '较昨日上升 3 位', 'up'],
    [20, '较昨日上升 20 位', 'up'],
    [-1, '较昨日下降 1 位', 'down'],
    [-7, '较昨日下降 7 位', 'down'],
  ])('%s → %s', (change, label, tone) => {
    expect(rankChangeLabel(change)).toBe(label)
    expect(rankTone(change)).toBe(tone)
  })
})

const entry = (chinese_name: string, display_name: string, image_url = ''): MapEntry => ({
  chinese_name,
  display_name,
  identifier: '',
  codes: '',
  download_link: '',
  image_url,
})

describe('boardRows', () => {
  const index = catalogueByName([
    entry('自杀闪电战 2', 'Suicide Blitz 2', 'https://img/sb2.jpg'),
    entry('黑暗狂欢', 'Dark Carnival Remix [v1.3]', 'https://img/dkr.jpg'),
    entry('17号城市', ''),
    entry('another 17', '17号城市', 'https://img/second.jpg'),
  ])

  it('finds covers and names by either name, ignoring case and version marks', () => {
    const rows = boardRows(
      [
        { stat_value: 'suicide blitz 2', total_count: 1234567, rank_change: 3 },
        { stat_value: 'Dark Carnival Remix', total_count: 804, rank_change: null },
        { stat_value: '17号城市', total_count: 443, rank_change: 0 },
        { stat_value: 'Unknown Map', total_count: 12, rank_change: -2 },
      ],
      index,
    )
    expect(rows).toEqual([
      { rank: 1, name: '自杀闪电战 2', alias: 'Suicide Blitz 2', image: 'https://img/sb2.jpg', total: 1234567, change: '较昨日上升 3 位', tone: 'up' },
      { rank: 2, name: '黑暗狂欢', alias: 'Dark Carnival Remix [v1.3]', image: 'https://img/dkr.jpg', total: 804, change: '新上榜', tone: 'new' },
      { rank: 3, name: '17号城市', alias: '', image: '', total: 443, change: '持平', tone: 'same' },
      { rank: 4, name: 'Unknown Map', alias: '', image: '', total: 12, change: '较昨日下降 2 位', tone: 'down' },
    ])
  })

  it('a board name without the chapter number finds the numbered catalogue name; an exact name wins', () => {
    const idx = catalogueByName([
      entry('闪电战 2', 'Suicide Blitz 2', 'https://img/2.jpg'),
      entry('闪电战', 'Suicide Blitz', 'https://img/1.jpg'),
      entry('城市 17', 'City 17', 'https://img/17.jpg'),
    ])
    const names = (stat: string) => boardRows([{ stat_value: stat, total_count: 1, rank_change: 0 }], idx)[0]!.name
    expect(names('Suicide Blitz')).toBe('闪电战')
    expect(names('Suicide Blitz 2')).toBe('闪电战 2')
    expect(names('City')).toBe('城市 17')
    expect(names('city 1')).toBe('city 1')
  })

  it('an empty or missing board has no rows', () => {
    expect(boardRows(null, index)).toEqual([])
    expect(boardRows([], catalogueByName([]))).toEqual([])
  })
})

describe('activityText', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1,000'],
    [1234567, '1,234,567'],
    [12.9, '12'],
    [Number.NaN, '-'],
  ])('%s → %s', (n, want) => {
    expect(activityText(n)).toBe(want)
  })
})
