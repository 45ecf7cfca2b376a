import { describe, expect, it } from 'vitest'
import {
  applyOrder,
  applyRecord,
  buildRows,
  checkCounts,
  checkSelection,
  companionImageName,
  downloadable,
  installPosition,
  localItemIDs,
  orderedRecords,
  planOrderSync,
  removeConfirm,
  scanEntries,
  stateOf,
  syncReport,
  unchangedReport,
  workshopFileName,
  type RecordMap,
  type WsInstall,
} from './cloud'
import type { AddonEntry } from '@/bridge/types/addons'

function rec(id: string, sort: number, installed = 100): WsInstall {
  return { item_id: id, content_hash: 'h' + id, size_bytes: 10, sort_order: sort, installed_ts: installed, installed_at: '', updated_at: '' }
}
function recs(...list: WsInstall[]): RecordMap {
  return Object.fromEntries(list.map((r) => [r.item_id, r]))
}
const entry = (name: string, enabled = true): AddonEntry => ({ name, title: name, image: '', enabled })
const names = (l: AddonEntry[]) => l.map((e) => e.name)

describe('stateOf', () => {
  const records = recs(rec('1', 1, 100), rec('2', 2, 0), rec('3', 3, 100))
  const local = localItemIDs({ 'a.vpk': '1', 'b.vpk': '2', 'workshop\\3.vpk': '3' })
  it.each([
    ['no record', '9', 500, 'none'],
    ['record without a local file', '1', 50, 'installed'],
    ['newer workshop update', '1', 101, 'outdated'],
    ['same time counts as installed', '1', 100, 'installed'],
    ['unknown install time', '2', 500, 'installed'],
    ['unknown update time', '3', 0, 'installed'],
  ])('%s', (_n, id, updated, want) => expect(stateOf(id, updated, records, local)).toBe(want))

  it('a record whose file was deleted by hand is "none"', () => {
    expect(stateOf('1', 500, records, localItemIDs({ 'b.vpk': '2' }))).toBe('none')
  })
})

describe('ordered records', () => {
  it('sorts by sort_order, missing as 0, ties keep their order', () => {
    const r = recs(rec('a', 3), { ...rec('b', 0), sort_order: undefined as unknown as number }, rec('c', 1), rec('d', 1))
    expect(orderedRecords(r).map((x) => x.item_id)).toEqual(['b', 'c', 'd', 'a'])
  })
})

describe('applyRecord', () => {
  it.each([
    {
      name: 'a new item comes first and pushes the others down',
      before: [rec('a', 1), rec('b', 2)],
      add: rec('n', 0, 999),
      want: [['n', 1], ['a', 2], ['b', 3]],
    },
    {
      name: 'a known item keeps its place and takes the new record',
      before: [rec('a', 1), rec('b', 2)],
      add: rec('b', 0, 999),
      want: [['a', 1], ['b', 2]],
    },
    { name: 'into no records', before: [], add: rec('n', 7), want: [['n', 1]] },
  ])('$name', ({ before, add, want }) => {
    const out = applyRecord(recs(...before), add)
    expect(orderedRecords(out).map((r) => [r.item_id, r.sort_order])).toEqual(want)
    expect(out[add.item_id]!.installed_ts).toBe(add.installed_ts)
  })

  it('a saved order numbers the listed records from 1 and leaves the rest', () => {
    const out = applyOrder(recs(rec('a', 1), rec('b', 2), rec('c', 9)), ['b', 'a', 'gone'])
    expect([out.a!.sort_order, out.b!.sort_order, out.c!.sort_order]).toEqual([2, 1, 9])
  })
})

describe('installPosition', () => {
  const ordered = [rec('1', 1), rec('2', 2), rec('3', 3), rec('4', 4)]
  const local = { 'one.vpk': '1', 'three.vpk': '3', 'workshop\\4.vpk': '4', 'four-b.vpk': '4' }
  it.each([
    ['first item: every later item that has a file', '1', ['three.vpk', 'workshop\\4.vpk', 'four-b.vpk']],
    ['skips items without a local file', '2', ['three.vpk', 'workshop\\4.vpk', 'four-b.vpk']],
    ['last item goes to the end', '4', []],
    ['an item without a record goes before all', '9', ['one.vpk', 'three.vpk', 'workshop\\4.vpk', 'four-b.vpk']],
  ])('%s', (_n, id, want) => expect(installPosition(id, ordered, local)).toEqual(want))
})

describe('page rows', () => {
  const records = recs(rec('1', 1, 100), rec('2', 2, 100), rec('3', 3, 100), rec('4', 4, 100), rec('5', 5, 100), rec('6', 6, 100))
  const mini = (id: string, updated: number, url: string | null = 'http://127.0.0.1/' + id) => ({
    id,
    title: 'T' + id,
    preview: 'p' + id,
    file_url: url,
    time_updated: updated,
  })
  const rows = buildRows({
    records,
    local: { 'one.vpk': '1', 'two.vpk': '2', 'six.vpk': '6' },
    details: { 1: mini('1', 50), 2: mini('2', 200), 3: mini('3', 50), 5: mini('5', 50, null), 6: mini('6', 50) },
    notReturned: new Set(['4', '6']),
    installing: new Set(['5']),
  })
  it('gives each row its state, title and whether it can be acted on', () => {
    expect(rows.map((r) => [r.id, r.state, r.title, r.fileName, r.actionable])).toEqual([
      ['1', 'installed', 'T1', 'one.vpk', false],
      ['2', 'outdated', 'T2', 'two.vpk', true],
      ['3', 'missing', 'T3', '', true],
      ['4', 'delisted', '物品 #4', '', false],
      ['5', 'installing', 'T5', '', false],
      // not returned, but its file is here: shown by its state on disk
      ['6', 'installed', 'T6', 'six.vpk', false],
    ])
  })
  it('the check selects missing and outdated rows and counts them', () => {
    expect([...checkSelection(rows)]).toEqual(['2', '3'])
    expect(checkCounts(rows)).toEqual({ installing: 1, missing: 1, outdated: 1 })
  })
  it('only rows with an address, not installing and not delisted are downloaded', () => {
    expect(downloadable(rows, new Set(['1', '3', '4', '5'])).map((r) => r.id)).toEqual(['1', '3'])
  })
})

describe('removeConfirm', () => {
  it.each([
    [[], '本机没有检测到这个物品的文件；移除后只取消这条云同步记录。'],
    [['a.vpk'], '将删除本机 left4dead2\\addons 下的 a.vpk（及同名预览图），并取消这条云同步记录；建议先关闭游戏，重启后该模组不再加载。'],
    [
      ['a', 'b', 'c', 'd'],
      '将删除本机 left4dead2\\addons 下的 a、b、c 等 4 个文件（及同名预览图），并取消这条云同步记录；建议先关闭游戏，重启后该模组不再加载。',
    ],
  ])('%j', (files, text) => expect(removeConfirm('坦克', files)).toEqual({ title: '移除「坦克」', text }))
})

describe('workshop download names', () => {
  it.each([
    ['plain title gets .vpk', '坦克皮肤', '123', false, '坦克皮肤.vpk'],
    ['unsafe characters even without takeover', 'a/b:c', '1', false, 'a_b_c.vpk'],
    ['takeover adds the id', ' ..My "Mod" ', '42', true, 'My _Mod__42.vpk'],
    ['takeover cuts long titles', 'x'.repeat(60), '1234567890', true, 'x'.repeat(42 - 15 - 3) + '..._1234567890.vpk'],
    ['empty title', '', '7', true, 'unnamed_7.vpk'],
  ])('%s', (_n, title, id, takeover, want) => {
    const got = workshopFileName(title, id, takeover)
    expect(got).toBe(want)
    if (takeover) expect([...got].length).toBeLessThanOrEqual(42)
  })
  it('a suffix of 42 or more characters is the name', () => {
    expect(workshopFileName('t', '9'.repeat(40), true)).toBe('_' + '9'.repeat(40) + '.vpk')
  })
  it.each([
    ['http://127.0.0.1/p/a.PNG?x=1', false, '坦克.png'],
    ['http://127.0.0.1/p/a', false, '坦克.jpg'],
    ['http://127.0.0.1/p/a.webp', true, '坦克_5.webp'],
  ])('picture %s', (url, takeover, want) => expect(companionImageName('坦克', '5', url, takeover)).toBe(want))
})

describe('order sync', () => {
  const records = recs(rec('A', 1), rec('B', 2), rec('C', 3))
  const ids = ['A', 'B', 'C']
  const run = (list: string[], local: Record<string, string>, deleted: string[] = []) => {
    const scan = scanEntries(list, local, records)
    const plan = planOrderSync(list.map((n) => entry(n)), deleted, ids, scan.entryOf)
    return { scan, plan }
  }

  it.each<{ name: string; list: string[]; local: Record<string, string>; want: string[]; reordered: boolean }>([
    {
      name: 'synced entries take their own positions in cloud order, others stay',
      list: ['x', 'c.vpk', 'y', 'a.vpk', 'b.vpk', 'z'],
      local: { 'a.vpk': 'A', 'b.vpk': 'B', 'c.vpk': 'C' },
      want: ['x', 'a.vpk', 'y', 'b.vpk', 'c.vpk', 'z'],
      reordered: true,
    },
    {
      name: 'already in order',
      list: ['a.vpk', 'x', 'b.vpk', 'c.vpk'],
      local: { 'a.vpk': 'A', 'b.vpk': 'B', 'c.vpk': 'C' },
      want: ['a.vpk', 'x', 'b.vpk', 'c.vpk'],
      reordered: false,
    },
    {
      name: 'fewer than two synced items are left alone',
      list: ['x', 'c.vpk', 'y'],
      local: { 'c.vpk': 'C', 'stray.vpk': 'Z' },
      want: ['x', 'c.vpk', 'y'],
      reordered: false,
    },
    {
      name: 'repeated names are listed once',
      list: ['b.vpk', 'x', 'b.vpk', 'a.vpk'],
      local: { 'a.vpk': 'A', 'b.vpk': 'B' },
      want: ['a.vpk', 'x', 'b.vpk'],
      reordered: true,
    },
  ])('$name', ({ list, local, want, reordered }) => {
    const { plan } = run(list, local)
    expect(names(plan.list)).toEqual(want)
    expect(plan.reordered).toBe(reordered)
    expect(plan.changed).toBe(want.join() !== list.join())
  })

  it('a second file of one item is a duplicate, each name once, and leaves the list', () => {
    const list = ['b2.vpk', 'a.vpk', 'b.vpk', 'b2.vpk', 'b3.vpk']
    const local = { 'a.vpk': 'A', 'b.vpk': 'B', 'b2.vpk': 'B', 'b3.vpk': 'B' }
    const { scan } = run(list, local)
    expect(scan.duplicates).toEqual(['b.vpk', 'b3.vpk'])
    expect(scan.entryOf.get('B')).toBe('b2.vpk')
    // b3 could not be deleted: it stays listed
    const plan = planOrderSync(list.map((n) => entry(n)), ['b.vpk'], ids, scan.entryOf)
    expect(names(plan.list)).toEqual(['a.vpk', 'b2.vpk', 'b3.vpk'])
    expect(
      syncReport({ plan, removedDuplicates: ['b.vpk'], failedDuplicates: ['b3.vpk'], orderChangedMeanwhile: false }),
    ).toBe('已按云端顺序同步 2 个云同步条目到本机；已移除重复条目 1 个（b.vpk）；以下重复文件删除失败，已保留其列表项：b3.vpk')
  })

  it.each([
    [{ reordered: false, cloud: 3 }, ['d1', 'd2', 'd3', 'd4'], false, '已移除重复条目 4 个（d1、d2、d3）'],
    [{ reordered: true, cloud: 2 }, [], true, '已写入，但期间云端顺序又有变化，可再点一次同步'],
    [{ reordered: false, cloud: 0 }, [], false, '已清理列表里的重复条目'],
  ])('report %j %j', (p, removed, meanwhile, want) => {
    const plan = { list: [], cloudNames: Array(p.cloud).fill('n'), changed: true, reordered: p.reordered }
    expect(syncReport({ plan, removedDuplicates: removed, failedDuplicates: [], orderChangedMeanwhile: meanwhile })).toBe(want)
  })

  it.each([
    [['a', 'b'], '本机顺序已与云端一致'],
    [['a'], '本机云同步条目不足两个，无需调整顺序'],
    [[], '本机云同步条目不足两个，无需调整顺序'],
  ])('nothing changed with %j synced', (cloudNames, want) => {
    expect(unchangedReport({ list: [], cloudNames, changed: false, reordered: false })).toBe(want)
  })
})
