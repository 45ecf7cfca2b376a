import { describe, expect, it } from 'vitest'
import { addEntry, badgeText, makeEntry, MAX_ENTRIES, parseEntries, relativeTime } from './notices'

describe('notification centre entries', () => {
  it('makes ids from the time and a counter, unread, with empty texts filled in', () => {
    const a = makeEntry({ kind: 'info', title: 'A' }, 1700000000000)
    const b = makeEntry({ kind: 'success', title: 'B', actionTarget: 'downloads' }, 1700000000000)
    expect(a.id).toMatch(/^ovnq-1700000000000-\d+$/)
    expect(a.id).not.toBe(b.id)
    expect(a).toMatchObject({ kind: 'info', title: 'A', message: '', source: '', read: false, createdAt: 1700000000000 })
    expect(b.actionTarget).toBe('downloads')
  })

  it('keeps the newest 60 in front', () => {
    let list = parseEntries([])
    for (let i = 0; i < 75; i++) list = addEntry(list, makeEntry({ kind: 'info', title: String(i) }, i))
    expect(list).toHaveLength(MAX_ENTRIES)
    expect(list[0]!.title).toBe('74')
    expect(list[59]!.title).toBe('15')
  })

  it('reads stored entries, dropping damaged ones', () => {
    const stored = [
      { id: 'x', kind: 'info', title: 't', message: 'm', createdAt: 5, read: true, actionTarget: 'friends' },
      { id: 'y', kind: 'shout', title: 't' },
      { kind: 'info', title: 'no id' },
      'junk',
    ]
    expect(parseEntries(stored)).toEqual([
      { id: 'x', kind: 'info', title: 't', message: 'm', source: '', createdAt: 5, read: true, actionTarget: 'friends' },
    ])
    expect(parseEntries({})).toEqual([])
    expect(parseEntries(Array(80).fill({ id: 'a', kind: 'info', title: 't' }))).toHaveLength(60)
  })
})

describe('badgeText', () => {
  it.each([
    [0, ''],
    [-1, ''],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [6000, '99+'],
  ])('%d → %s', (n, want) => expect(badgeText(n)).toBe(want))
})

describe('relativeTime', () => {
  const now = new Date(2026, 5, 15, 12, 0, 0).getTime()
  it.each([
    [now, '刚刚'],
    [now + 5000, '刚刚'],
    [now - 59_000, '刚刚'],
    [now - 60_000, '1 分钟前'],
    [now - 59 * 60_000, '59 分钟前'],
    [now - 3 * 3600_000, '3 小时前'],
    [now - 26 * 3600_000, '1 天前'],
    [new Date(2026, 0, 2).getTime(), '2026-01-02'],
  ])('%d', (t, want) => expect(relativeTime(t, now)).toBe(want))
})
