import { describe, expect, it } from 'vitest'
import { extractAddresses, folderNameError, folderRows, skipSummary } from './favorites'
import type { ServerRow } from '../servers'

describe('extractAddresses', () => {
  it.each([
    { name: 'IPv4 with a port', text: '1.2.3.4:27015', want: ['1.2.3.4:27015'], skipped: [] },
    { name: 'port 1 and port 65535 are the bounds', text: '1.2.3.4:1\n1.2.3.4:65535', want: ['1.2.3.4:1', '1.2.3.4:65535'], skipped: [] },
    { name: 'port 0 is ignored', text: '1.2.3.4:0', want: [], skipped: [[1, '1.2.3.4:0', 'bad-port']] },
    { name: 'port 65536 is ignored', text: '1.2.3.4:65536', want: [], skipped: [[1, '1.2.3.4:65536', 'bad-port']] },
    { name: 'a long digit run is one port, not cut short', text: '1.2.3.4:2701500', want: [], skipped: [[1, '1.2.3.4:2701500', 'bad-port']] },
    { name: 'IPv4 without a port', text: '1.2.3.4', want: [], skipped: [[1, '1.2.3.4', 'no-port']] },
    { name: 'impossible IPv4', text: '300.2.3.4:27015', want: [], skipped: [[1, '300.2.3.4:27015', 'bad-ip']] },
    { name: 'leading zeros of an IPv4 part are dropped', text: '010.002.3.4:27015', want: ['10.2.3.4:27015'], skipped: [] },
    { name: 'host names, lower-cased', text: 'L4D2.Example.com:27016\nplay-1.example.net:27015', want: ['l4d2.example.com:27016', 'play-1.example.net:27015'], skipped: [] },
    { name: 'a word without a dot is no host', text: 'localhost:27015', want: [], skipped: [[1, 'localhost:27015', 'no-address']] },
    { name: 'full-width colons', text: '1.2.3.4：27015\n服务器地址：5.6.7.8：27016', want: ['1.2.3.4:27015', '5.6.7.8:27016'], skipped: [] },
    { name: 'spaces around the colon', text: '1.2.3.4 : 27015', want: ['1.2.3.4:27015'], skipped: [] },
    {
      name: 'text around the addresses, several on one line',
      text: '【萌新服】connect 1.2.3.4:27015; 备用 steam://connect/5.6.7.8:27016。欢迎!',
      want: ['1.2.3.4:27015', '5.6.7.8:27016'],
      skipped: [],
    },
    { name: 'end of a sentence', text: '地址是 1.2.3.4:27015.', want: ['1.2.3.4:27015'], skipped: [] },
    { name: 'five dotted numbers are no address', text: '1.2.3.4.5:27015', want: [], skipped: [[1, '1.2.3.4.5:27015', 'no-address']] },
    {
      name: 'duplicates keep the first',
      text: '1.2.3.4:27015\n1.2.3.4：27015\nA.example.com:1 a.EXAMPLE.com:1',
      want: ['1.2.3.4:27015', 'a.example.com:1'],
      skipped: [[2, '1.2.3.4:27015', 'duplicate'], [3, 'a.example.com:1', 'duplicate']],
    },
    {
      name: 'lines without anything, blank lines are silent',
      text: '服务器列表\n\n   \n1.2.3.4:27015\n// 结束',
      want: ['1.2.3.4:27015'],
      skipped: [[1, '服务器列表', 'no-address'], [5, '// 结束', 'no-address']],
    },
    { name: 'Windows line ends', text: '1.2.3.4:1\r\n1.2.3.4:2\r\n', want: ['1.2.3.4:1', '1.2.3.4:2'], skipped: [] },
  ])('$name', ({ text, want, skipped }) => {
    const r = extractAddresses(text)
    expect(r.addresses).toEqual(want)
    expect(r.skipped.map((s) => [s.line, s.text, s.reason])).toEqual(skipped)
  })

  it('skips addresses already in the folder, whatever their case', () => {
    const r = extractAddresses('1.2.3.4:27015\nplay.example.com:27015\n9.9.9.9:1', ['1.2.3.4:27015', 'PLAY.example.com:27015'])
    expect(r.addresses).toEqual(['9.9.9.9:1'])
    expect(r.skipped.map((s) => [s.line, s.reason])).toEqual([
      [1, 'in-folder'],
      [2, 'in-folder'],
    ])
  })

  it('reads a pasted config file and forum post in one go', () => {
    const text = [
      '// server.cfg of our group',
      'hostname "萌新对抗 #1"',
      'sv_region 4',
      '一服：203.0.113.7:27015  二服：203.0.113.7:27016',
      '三服 203.0.113.8（维护中，端口 0）：203.0.113.8:0',
      '四服 203.0.113.9',
    ].join('\n')
    const r = extractAddresses(text)
    expect(r.addresses).toEqual(['203.0.113.7:27015', '203.0.113.7:27016'])
    expect(skipSummary(r.skipped)).toEqual([
      { reason: 'no-address', text: '没有找到地址', count: 3 },
      { reason: 'bad-port', text: '端口不在 1–65535 之间', count: 1 },
      { reason: 'no-port', text: '缺少端口', count: 1 },
    ])
  })
})

describe('folderRows', () => {
  const known = [{ server_address: '1.2.3.4:27015', name: 'A', online: true, map: 'c1m1_hotel' }] as ServerRow[]
  it('keeps the folder order, known rows as they are, unknown ones offline by address, no repeats', () => {
    const rows = folderRows(['9.9.9.9:1', '1.2.3.4:27015', '', '9.9.9.9:1'], known)
    expect(rows.map((r) => [r.server_address, r.name, r.online])).toEqual([
      ['9.9.9.9:1', '9.9.9.9:1', false],
      ['1.2.3.4:27015', 'A', true],
    ])
  })
  it('an empty or missing folder has no rows', () => {
    expect(folderRows(null, known)).toEqual([])
  })
})

describe('folderNameError', () => {
  it.each([
    ['', '请输入收藏夹名称'],
    ['   ', '请输入收藏夹名称'],
    ['常玩', '已有同名的收藏夹'],
    [' 常玩 ', '已有同名的收藏夹'],
    ['字'.repeat(41), '收藏夹名称最多 40 个字'],
    ['字'.repeat(40), ''],
    ['新的', ''],
  ])('%j → %j', (name, want) => expect(folderNameError(name, ['常玩'])).toBe(want))
})
