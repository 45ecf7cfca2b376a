import { describe, expect, it } from 'vitest'
import {
  addonPath,
  changedNames,
  conflictedNames,
  conflictPairs,
  EMPTY_FILTER,
  filterAddons,
  isDirty,
  letWin,
  moveItem,
  type AddonEntry,
} from './addons'

const e = (name: string, enabled = true, title = name.toUpperCase()): AddonEntry => ({ name, title, image: '', enabled })
const names = (l: AddonEntry[]) => l.map((x) => x.name)

describe('addonPath', () => {
  it.each([
    ['/g/L4D2/left4dead2.exe', 'a.vpk', '/g/L4D2/left4dead2/addons/a.vpk'],
    ['/g/L4D2/hl2.sh', 'workshop\\123.vpk', '/g/L4D2/left4dead2/addons/workshop/123.vpk'],
    ['C:\\Games\\L4D2\\left4dead2.exe', 'a.vpk', 'C:/Games/L4D2/left4dead2/addons/a.vpk'],
    ['/left4dead2.exe', 'a.vpk', '/left4dead2/addons/a.vpk'],
    ['', 'a.vpk', ''],
  ])('%s + %s', (game, name, want) => expect(addonPath(game, name)).toBe(want))
})

describe('moving rows', () => {
  it.each([
    [0, 2, ['b', 'c', 'a', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [1, 1, ['a', 'b', 'c', 'd']],
    [1, 99, ['a', 'c', 'd', 'b']],
    [9, 0, ['a', 'b', 'c', 'd']],
  ])('%i → %i', (from, to, want) => expect(moveItem(['a', 'b', 'c', 'd'], from, to)).toEqual(want))

  it('unsaved changes: order and on/off count, titles do not', () => {
    const saved = [e('a'), e('b'), e('c')]
    expect(isDirty(saved, [e('a', true, 'x'), e('b'), e('c')])).toBe(false)
    expect(isDirty(saved, [e('b'), e('a'), e('c')])).toBe(true)
    expect(isDirty(saved, [e('a'), e('b', false), e('c')])).toBe(true)
    expect(isDirty(saved, [e('a'), e('b')])).toBe(true)
    expect([...changedNames(saved, [e('b'), e('a'), e('c', false)])]).toEqual(['b', 'a', 'c'])
  })
})

describe('filter box', () => {
  const rows = [e('workshop\\1.vpk', true, '坦克 皮肤'), e('hud.vpk', false, 'Clean HUD'), e('guns.vpk', true, '武器 Pack'), e('workshop\\2.vpk', false, '地图')]
  it.each([
    ['no filter', {}, [0, 1, 2, 3]],
    ['title words, any case', { query: 'clean hud' }, [1]],
    ['file name', { query: 'GUNS' }, [2]],
    ['all words must match', { query: '坦克 武器' }, []],
    ['enabled only', { enabled: 'enabled' }, [0, 2]],
    ['disabled only', { enabled: 'disabled' }, [1, 3]],
    ['workshop folder', { source: 'workshop' }, [0, 3]],
    ['local files', { source: 'local' }, [1, 2]],
    ['with conflicts', { conflictsOnly: true }, [1, 3]],
    ['combined', { source: 'workshop', enabled: 'enabled', query: '皮肤' }, [0]],
  ] as const)('%s', (_n, f, want) => {
    const got = filterAddons(rows, { ...EMPTY_FILTER, ...f }, new Set(['hud.vpk', 'workshop\\2.vpk']))
    expect(got.map((x) => x.index)).toEqual(want)
  })
})

describe('conflicts', () => {
  const rows = [e('a'), e('b', false), e('c'), e('d')]
  const map = {
    c: [{ name: 'a', files: ['models/x.mdl', 'sound/s.wav'] }, { name: 'b', files: ['scripts/z.txt'] }],
    a: [{ name: 'c', files: ['models/x.mdl', 'materials/m.vmt'] }],
    b: [{ name: 'c', files: ['scripts/z.txt'] }],
    gone: [{ name: 'd', files: ['f'] }],
  }
  it('lists each pair once in list order with the add-on the game uses', () => {
    expect(conflictPairs(map, rows)).toEqual([
      { first: 'a', second: 'c', files: ['materials/m.vmt', 'models/x.mdl', 'sound/s.wav'], winner: 'a' },
      // a disabled add-on never wins
      { first: 'b', second: 'c', files: ['scripts/z.txt'], winner: 'c' },
      { first: 'd', second: 'gone', files: ['f'], winner: 'd' },
    ])
    expect(conflictPairs(null, rows)).toEqual([])
    expect([...conflictedNames(conflictPairs(map, rows))].sort()).toEqual(['a', 'b', 'c', 'd', 'gone'])
  })
  it('winners follow the order after a move', () => {
    const moved = letWin(rows, 'c', 'a')
    expect(names(moved)).toEqual(['c', 'a', 'b', 'd'])
    expect(conflictPairs(map, moved)[0]).toMatchObject({ first: 'c', second: 'a', winner: 'c' })
    expect(names(letWin(rows, 'a', 'c'))).toEqual(['a', 'b', 'c', 'd'])
    expect(names(letWin(rows, 'zz', 'a'))).toEqual(['a', 'b', 'c', 'd'])
  })
  it('neither enabled: no winner', () => {
    expect(conflictPairs({ a: [{ name: 'b', files: ['f'] }] }, [e('a', false), e('b', false)])[0]!.winner).toBe('')
  })
})
