import { describe, expect, it } from 'vitest'
import {
  bestSpan,
  defaultFilters,
  filterAndSort,
  filterByMaps,
  gameModeKey,
  listFigures,
  loadDataSource,
  loadViewMode,
  matchSpan,
  paginate,
  playerPreview,
  type FilterState,
  type ServerRow,
} from './servers'
import type { KeyValueStore } from '@/lib/storage'

function row(address: string, over: Partial<ServerRow> = {}): ServerRow {
  return {
    server_address: address,
    online: true,
    name: address,
    map: 'c1m1_hotel',
    players_online: 1,
    players_max: 8,
    ping: 40,
    game_desc: 'Left 4 Dead 2',
    keywords: 'coop',
    player_list: [],
    ...over,
  }
}

const noCtx = { localMaps: new Set<string>(), gamePathSet: false }
const addrs = (l: ServerRow[]) => l.map((s) => s.server_address)
const f = (over: Partial<FilterState>): FilterState => ({ ...defaultFilters(), ...over })

describe('matchSpan and bestSpan', () => {
  it.each([
    ['c2m', 'c2m1_highway', 2],
    ['cm1', 'c2m1_highway', 3],
    ['x', 'c2m1_highway', -1],
    ['', 'anything', 0],
    ['a', 'A', 0],
    ['萌新', '萌新友好服', 1],
    ['新萌', '萌新', -1],
  ])('%j in %j spans %d', (q, text, span) => {
    expect(matchSpan(q, text)).toBe(span)
  })

  it('takes the smallest span over name, map and address, -1 when none matches', () => {
    const s = row('10.0.0.1:27015', { name: 'c-x-x-2-m', map: 'c2m1_highway' })
    expect(bestSpan('c2m', s)).toBe(2)
    expect(bestSpan('zzz', s)).toBe(-1)
  })
})

describe('gameModeKey', () => {
  it.each([
    ['coop,mutation', 'coop'],
    ['mutation', 'unknown'],
    ['TeamVersus, empty', 'versus'],
    ['realismversus', 'versus'],
    ['', 'unknown'],
    ['  Coop , 8slots', 'coop'],
    ['mutations,tank', 'unknown'],
    ['survival', 'survival'],
  ])('%j is %j', (kw, key) => expect(gameModeKey(kw)).toBe(key))
})

describe('filterAndSort', () => {
  const list = [
    row('a:1', { players_online: 0 }),
    row('b:1', { online: false, players_online: 3 }),
    row('c:1', { players_online: 4, map: 'dbd1_mall', keywords: 'versus' }),
    row('d:1', { players_online: 2, map: 'uf1_boulevard', keywords: 'mutation' }),
    row('e:1', { players_online: 4, map: 'C2M1_Highway', keywords: 'survival' }),
  ]

  it.each<[string, Partial<FilterState>, string[]]>([
    ['defaults keep everything in order', {}, ['a:1', 'b:1', 'c:1', 'd:1', 'e:1']],
    ['both state flags off equal both on', { showOnline: false, showEmpty: false }, ['a:1', 'b:1', 'c:1', 'd:1', 'e:1']],
    ['online with players only', { showEmpty: false }, ['c:1', 'd:1', 'e:1']],
    ['empty or offline only', { showOnline: false }, ['a:1', 'b:1']],
    ['official maps off (any letter case)', { showOfficial: false }, ['c:1', 'd:1']],
    ['third-party off', { showThird: false }, ['a:1', 'b:1', 'e:1']],
    ['modes', { modes: ['versus', 'unknown'] }, ['c:1', 'd:1']],
    ['no modes keeps all', { modes: [] }, ['a:1', 'b:1', 'c:1', 'd:1', 'e:1']],
    ['players descending is stable', { sort: 'players_desc' }, ['c:1', 'e:1', 'b:1', 'd:1', 'a:1']],
    ['players ascending is stable', { sort: 'players_asc' }, ['a:1', 'd:1', 'b:1', 'c:1', 'e:1']],
  ])('%s', (_, over, want) => {
    expect(addrs(filterAndSort(list, f(over), noCtx))).toEqual(want)
  })

  it('orders search hits by span, then players, as the sort asks', () => {
    const l = [row('x:1', { name: 'c..2..m', players_online: 5 }), row('y:1', { name: 'c2m', players_online: 1 }), row('z:1', { name: 'nothing' })]
    expect(addrs(filterAndSort(l, f({ search: '  C2M ' }), noCtx))).toEqual(['y:1', 'x:1'])
    expect(addrs(filterAndSort(l, f({ search: 'c2m', sort: 'players_desc' }), noCtx))).toEqual(['x:1', 'y:1'])
    expect(addrs(filterAndSort(l, f({ search: 'c2m', sort: 'players_asc' }), noCtx))).toEqual(['y:1', 'x:1'])
  })

  it('local maps need includeLocalMaps only while a game path is set and the set is not empty', () => {
    const local = new Set(['uf1_boulevard'])
    expect(addrs(filterAndSort(list, f({ includeLocalMaps: false }), { localMaps: local, gamePathSet: true }))).toEqual(['a:1', 'b:1', 'c:1', 'e:1'])
    // local maps count as local even when third-party maps are hidden
    expect(addrs(filterAndSort(list, f({ showThird: false }), { localMaps: local, gamePathSet: true }))).toEqual(['a:1', 'b:1', 'd:1', 'e:1'])
    expect(addrs(filterAndSort(list, f({ includeLocalMaps: false }), { localMaps: local, gamePathSet: false }))).toHaveLength(5)
  })

  it('runs the custom decision last, only on survivors', () => {
    const seen: string[] = []
    const keep = (s: ServerRow) => (seen.push(s.server_address), s.server_address !== 'c:1')
    expect(addrs(filterAndSort(list, f({ showEmpty: false }), { ...noCtx, keep }))).toEqual(['d:1', 'e:1'])
    expect(seen).toEqual(['c:1', 'd:1', 'e:1'])
  })
})

describe('filterByMaps', () => {
  const l = [row('a:1', { map: 'DBD1_Mall [v2]' }), row('b:1', { map: 'c1m1_hotel' }), row('c:1', { map: ' uf1_boulevard ' })]
  it.each([
    [[], ['a:1', 'b:1', 'c:1']],
    [['dbd1_mall'], ['a:1']],
    [['UF1_BOULEVARD', 'c1m1_hotel'], ['b:1', 'c:1']],
  ])('%j keeps %j', (picked, want) => expect(addrs(filterByMaps(l, picked))).toEqual(want))
})

describe('paginate', () => {
  const items = Array.from({ length: 450 }, (_, i) => i)
  it.each([
    [1, 1, 3, 0, 200],
    [3, 3, 3, 400, 50],
    [9, 3, 3, 400, 50],
    [0, 1, 3, 0, 200],
    [-4, 1, 3, 0, 200],
    [Number.NaN, 1, 3, 0, 200],
  ])('page %d → %d of %d', (page, want, total, first, len) => {
    const p = paginate(items, page)
    expect([p.page, p.totalPages, p.items[0], p.items.length]).toEqual([want, total, first, len])
  })

  it('an empty list has one page', () => {
    expect(paginate([], 5)).toEqual({ items: [], page: 1, totalPages: 1, total: 0 })
  })
})

describe('stored choices', () => {
  const mem = (v: Record<string, string>): KeyValueStore => ({
    getItem: (k) => v[k] ?? null,
    setItem: (k, x) => void (v[k] = x),
    removeItem: (k) => void delete v[k],
  })
  it.each([
    [{}, 'bar', 'cloud'],
    [{ l4d2_global_view_mode_v1: 'card', l4d2_global_data_source_v1: 'local' }, 'card', 'local'],
    [{ l4d2_global_view_mode_v1: 'grid', l4d2_global_data_source_v1: 'LOCAL' }, 'bar', 'cloud'],
    [{ l4d2_global_view_mode_v1: '"card"', l4d2_global_data_source_v1: '' }, 'bar', 'cloud'],
  ])('%j reads as %s and %s', (stored, view, source) => {
    const s = mem(stored as Record<string, string>)
    expect([loadViewMode(s), loadDataSource(s)]).toEqual([view, source])
  })
})

describe('presentation', () => {
  it('shows five players, then +N', () => {
    const seven = Array.from({ length: 7 }, (_, i) => ({ name: 'p' + i, score: 0, duration: 0 }))
    expect(playerPreview(seven)).toEqual({ names: ['p0', 'p1', 'p2', 'p3', 'p4'], more: 2 })
    expect(playerPreview(null)).toEqual({ names: [], more: 0 })
  })

  it('counts the dashboard figures over online servers', () => {
    const l = [row('a:1', { players_online: 0 }), row('b:1', { online: false }), row('c:1', { players_online: 3, map: 'x [v1]' }), row('d:1', { players_online: 2, map: 'X' })]
    expect(listFigures(l)).toEqual({ total: 4, online: 3, busy: 2, players: 5, maps: 2 })
  })
})
