import { describe, expect, it } from 'vitest'
import { autoMap, bikPaths, presentSlots, chosenSlots, copyMappings, extractMappings, joinPath, mediaDir, restoreMappings } from './bgmod'

describe('mediaDir', () => {
  it.each([
    ['/games/l4d2/left4dead2.exe', '/games/l4d2/left4dead2/media'],
    ['C:\\Games\\L4D2\\left4dead2.exe', 'C:\\Games\\L4D2\\left4dead2\\media'],
    ['  ', ''],
  ])('%j → %j', (exe, dir) => {
    expect(mediaDir(exe)).toBe(dir)
  })
  it('joins names to a folder with its own separator', () => {
    expect(joinPath('/b/', 'x.bik')).toBe('/b/x.bik')
    expect(joinPath('D:\\b', 'x.bik')).toBe('D:\\b\\x.bik')
  })
})

describe('autoMap', () => {
  it.each([
    // Same names go to their slot, whatever the case or folder; other slots keep the game's.
    [['media/Background01.BIK', 'media/background03.bik'], { 'background01.bik': 'media/Background01.BIK', 'background03.bik': 'media/background03.bik' }],
    // A single video fills every slot.
    [['media/my_menu.bik'], Object.fromEntries([1, 2, 3, 4, 5, 6].map((i) => [`background0${i}.bik`, 'media/my_menu.bik']))],
    // Several videos with other names map nothing by themselves.
    [['a.bik', 'b.bik'], {}],
    [[], {}],
  ])('%j', (sources, expected) => {
    const map = autoMap(sources)
    expect(Object.fromEntries(Object.entries(map).filter(([, v]) => v))).toEqual(expected)
    expect(Object.keys(map)).toHaveLength(6)
  })
})

describe('mappings', () => {
  const map = { 'background02.bik': 'media/b.bik', 'background01.bik': 'media/a.bik', 'background03.bik': '' }
  it('lists chosen slots in slot order for extraction and copies', () => {
    expect(chosenSlots(map)).toEqual(['background01.bik', 'background02.bik'])
    expect(extractMappings(map)).toEqual([
      { source: 'media/a.bik', target: 'background01.bik' },
      { source: 'media/b.bik', target: 'background02.bik' },
    ])
    expect(copyMappings({ 'background05.bik': '/home/u/x.bik' })).toEqual([{ source: '/home/u/x.bik', target: 'background05.bik' }])
  })
  it('restores only the slot files the backup holds', () => {
    expect(restoreMappings('/bk', ['background02.bik', 'notes.txt', 'BACKGROUND04.BIK', 'old/background05.bik'])).toEqual([
      { source: '/bk/background02.bik', target: 'background02.bik' },
      { source: '/bk/BACKGROUND04.BIK', target: 'background04.bik' },
    ])
  })
  it('keeps .bik paths once', () => {
    expect(bikPaths(['/a.bik', '/b.BIK', '/c.txt', '/a.bik'])).toEqual(['/a.bik', '/b.BIK'])
  })
})

describe('presentSlots', () => {
  it('names the slot files at the top of the media folder, in slot order', () => {
    const listing = [{ path: 'background03.bik' }, { path: 'Background01.bik' }, { path: 'old/background02.bik' }, { path: 'background01.bik' }, { path: 'intro.bik' }]
    expect(presentSlots(listing.map((f) => ({ ...f, size: 1 })))).toEqual(['background01.bik', 'background03.bik'])
  })
})
