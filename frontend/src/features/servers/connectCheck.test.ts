import { describe, expect, it } from 'vitest'
import type { MapEntry } from '@/bridge/types/service-records'
import type { MyMapsResult } from '@/bridge/types/mymaps'
import { buildMapIndex, connectDecision, downloadLines, mapCode, scanVerdict, workshopIds } from './connectCheck'

const entries: MapEntry[] = [
  { identifier: 'urban_flight', chinese_name: '城市航班', display_name: 'Urban Flight', codes: 'uf1_boulevard,uf2_rooftops', download_link: 'https://steamcommunity.com/sharedfiles/filedetails/?id=1001', image_url: '' },
  { identifier: 'dbd', chinese_name: '黎明前的死亡', display_name: 'Dead Before Dawn', codes: 'dbd1_mall', download_link: 'https://a.example.test/x.zip, https://b.example.test/' + 'y'.repeat(60), image_url: '' },
]
const idx = buildMapIndex(entries)

describe('map code and the connect decision', () => {
  it.each([
    ['', ''],
    ['N/A', ''],
    ['未知地图', ''],
    ['UF1_Boulevard', 'urban_flight'],
    ['Urban Flight [v3.1]', 'urban_flight'],
    ['some_unknown_map', 'some_unknown_map'],
  ])('%j has code %j', (map, code) => expect(mapCode(map, idx)).toBe(code))

  it.each<[string, string, string]>([
    ['c1m1_hotel', '/g', 'connect'],
    ['Dead Center 1: Hotel', '/g', 'connect'],
    ['死亡中心 [官方]', '/g', 'connect'],
    ['', '/g', 'connect'],
    ['uf1_boulevard', '', 'connect'],
    ['uf1_boulevard', '   ', 'connect'],
    ['uf1_boulevard', '/g', 'scan'],
  ])('%j with game path %j: %s', (map, path, kind) => {
    expect(connectDecision(map, idx, path).kind).toBe(kind)
  })
})

describe('scan verdict', () => {
  const scan = {
    campaigns: [
      { identifier: 'Urban_Flight', chapters: ['uf1_boulevard'], missing: false },
      { identifier: 'dbd', chapters: ['dbd1_mall'], missing: true },
      { identifier: '', chapters: ['lonely_map'], missing: false },
    ],
  } as unknown as MyMapsResult
  it.each<[MyMapsResult | null, string, string, string]>([
    [scan, 'urban_flight', 'uf1_boulevard', 'connect'],
    [scan, 'dbd', 'dbd1_mall', 'missing'],
    [scan, 'nothing', 'nothing', 'no-map'],
    [scan, 'lonely_map', 'lonely_map', 'connect'],
    [null, 'urban_flight', 'uf1_boulevard', 'no-map'],
  ])('%#: %s → %s', (result, code, map, want) => expect(scanVerdict(result, code, map)).toBe(want))
})

describe('download lines', () => {
  it.each([
    ['https://steamcommunity.com/sharedfiles/filedetails/?id=123&searchtext=x', ['123']],
    ['https://steamcommunity.com/workshop/filedetails/?id=12a3', ['123']],
    ['https://a.test/?id=55, https://b.test/?x=1&id=55, https://c.test/?id=66', ['55', '66']],
    ['https://a.test/file.zip', []],
    ['', []],
  ])('%j has ids %j', (field, ids) => expect(workshopIds(field)).toEqual(ids))

  it('offers the two mirror lines for the first id whose status is ok with a Chinese name', () => {
    const lines = downloadLines(
      { download_link: 'https://steamcommunity.com/?id=1, https://steamcommunity.com/?id=2' },
      { '1': { status: 'error', chinese_name: 'x', last_time_updated: 0 }, '2': { status: 'ok', chinese_name: '城市 航班', last_time_updated: 0 } },
      'http://127.0.0.1:9/',
    )
    expect(lines).toEqual([
      { label: '直接下载 [三网优化]', url: 'http://127.0.0.1:9/map/%E5%9F%8E%E5%B8%82%20%E8%88%AA%E7%8F%AD.zip', mirror: true, file: '城市 航班.zip' },
      { label: '直接下载 [Cloudflare]', url: 'http://127.0.0.1:9/get/%E5%9F%8E%E5%B8%82%20%E8%88%AA%E7%8F%AD.zip', mirror: true, file: '城市 航班.zip' },
    ])
  })

  it('falls back to each link, labels cut to 50 characters', () => {
    const lines = downloadLines(entries[1], {})
    expect(lines.map((l) => [l.label.length, l.mirror])).toEqual([[28, false], [53, false]])
    expect(lines[1]!.label.endsWith('...')).toBe(true)
    expect(downloadLines(undefined, null)).toEqual([])
  })
})
