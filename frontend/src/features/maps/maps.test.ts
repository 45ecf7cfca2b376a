import { describe, expect, it } from 'vitest'
import type { MapEntry } from '@/bridge/types/service-records'
import type { MyCampaignItem } from '@/bridge/types/mymaps'
import {
  DEFAULT_MARK_FILTER,
  archiveName,
  buildCards,
  campaignFor,
  cutLabel,
  downloadLines,
  guestKey,
  heatIndex,
  installState,
  localLaunchArgs,
  makeGuestKey,
  mapDisplayName,
  markIndex,
  matchesCampaign,
  nextMark,
  pageOf,
  passesMarkFilter,
  passesTagFilter,
  progressText,
  readFolderRoute,
  idsToAdd,
  folderNameError,
  serversByMap,
  serversOn,
  viewCards,
  workshopIDs,
  type CatalogueQuery,
  type MarkFilter,
  type MarkKind,
} from './maps'

describe('mapDisplayName', () => {
  it.each([
    ['Dark Carnival', 'Dark Carnival'],
    ['Dark Carnival [v2.1]', 'Dark Carnival'],
    ['死亡中心【汉化版】', '死亡中心'],
    ['City 17 [A] [B]', 'City 17 [A]'],
    ['Urban Flight 3: The Bridge', 'Urban Flight'],
    ['Suicide Blitz 2 12：终章', 'Suicide Blitz 2'],
    ['[仅标签]', '[仅标签]'],
    ['  Spaced  ', 'Spaced'],
    ['2: only', '2: only'],
  ])('%s → %s', (name, want) => expect(mapDisplayName(name)).toBe(want))
})

describe('mark filter', () => {
  const f = (over: Partial<MarkFilter>): MarkFilter => ({ ...DEFAULT_MARK_FILTER, ...over })
  it.each<[string, MarkKind | undefined, Partial<MarkFilter>, boolean]>([
    ['no filter shows unmarked', undefined, {}, true],
    ['no filter shows disliked', 'disliked', {}, true],
    ['hidden unmarked', undefined, { showUnmarked: false }, false],
    ['marked stays when unmarked hidden', 'liked', { showUnmarked: false }, true],
    ['exclude disliked', 'disliked', { includeDisliked: false }, false],
    ['exclude disliked keeps others', 'played', { includeDisliked: false }, true],
    ['chosen kind kept', 'liked', { kinds: ['liked', 'interested'] }, true],
    ['other kind dropped', 'played', { kinds: ['liked'] }, false],
    ['unmarked still follows its switch with kinds', undefined, { kinds: ['liked'] }, true],
    ['disliked chosen but excluded', 'disliked', { kinds: ['disliked'], includeDisliked: false }, false],
    ['disliked chosen and included', 'disliked', { kinds: ['disliked'] }, true],
  ])('%s', (_name, mark, over, want) => expect(passesMarkFilter(mark, f(over))).toBe(want))

  it('indexes the service answer and clears a mark chosen twice', () => {
    const idx = markIndex({ played: ['a', 'b'], liked: null, disliked: ['b'], unknown: ['c'] })
    expect([...idx]).toEqual([
      ['a', 'played'],
      ['b', 'disliked'],
    ])
    expect(nextMark('liked', 'liked')).toBe('none')
    expect(nextMark('liked', 'played')).toBe('played')
    expect(nextMark(undefined, 'disliked')).toBe('disliked')
  })
})

describe('tag filter', () => {
  it.each<[string[], string[], boolean]>([
    [[], [], true],
    [['城市'], [], true],
    [[], ['城市'], false],
    [['城市', '经典'], ['经典'], true],
    [['城市'], ['经典', '城市'], true],
    [['长篇'], ['经典', '城市'], false],
  ])('tags %j chosen %j → %s', (tags, chosen, want) => expect(passesTagFilter(tags, chosen)).toBe(want))
})

const entry = (identifier: string, cn: string, en: string, extra: Partial<MapEntry> = {}): MapEntry => ({
  identifier,
  chinese_name: cn,
  display_name: en,
  codes: '',
  download_link: '',
  image_url: '',
  ...extra,
})

describe('catalogue view', () => {
  const list = [
    entry('dbd', '黎明前的死亡', 'Dead Before Dawn', { codes: 'dbd1_mall,dbd2_parking' }),
    entry('uf', '城市航班【汉化】', 'Urban Flight 3: Bridge', { download_link: 'https://x.invalid/f?id=123&id=123' }),
    entry('war', '', 'Warcelona'),
  ]
  const heat = heatIndex([
    { stat_value: 'Urban Flight', total_count: 40 },
    { stat_value: 'Dead Before Dawn', total_count: 10 },
    { stat_value: 'urban flight', total_count: 2 },
    { stat_value: 7 },
  ])
  const cards = buildCards(list, { dbd: ['经典'], uf: ['城市', '经典'] }, heat, { dbd: { map_id: 'dbd', count: 2, avg: 4.5 } })
  const marks = markIndex({ liked: ['dbd'], disliked: ['war'] })
  const base: CatalogueQuery = { search: '', sort: 'added', marks: DEFAULT_MARK_FILTER, tags: [], only: null }
  const ids = (q: Partial<CatalogueQuery>) => viewCards(cards, marks, { ...base, ...q }).map((c) => c.id)

  it('builds cards with titles, heat, workshop ids and ratings', () => {
    expect(cards.map((c) => [c.title, c.heat])).toEqual([
      ['黎明前的死亡', 10],
      ['城市航班', 42],
      ['Warcelona', 0],
    ])
    expect(cards[1]!.workshopIDs).toEqual(['123'])
    expect(cards[0]!.rating?.avg).toBe(4.5)
    expect(cards[0]!.codes).toEqual(['dbd1_mall', 'dbd2_parking'])
  })

  it.each<[string, Parameters<typeof ids>[0], string[]]>([
    ['catalogue order', {}, ['dbd', 'uf', 'war']],
    ['hot first', { sort: 'hot' }, ['uf', 'dbd', 'war']],
    ['search English, any case', { search: 'dawn' }, ['dbd']],
    ['search Chinese', { search: '城市' }, ['uf']],
    ['search by chapter code', { search: 'DBD2' }, ['dbd']],
    ['search by workshop id', { search: '123' }, ['uf']],
    ['every word must match', { search: 'dead flight' }, []],
    ['tag', { tags: ['经典'] }, ['dbd', 'uf']],
    ['marks: liked only', { marks: { kinds: ['liked'], includeDisliked: true, showUnmarked: false } }, ['dbd']],
    ['marks: without disliked', { marks: { kinds: [], includeDisliked: false, showUnmarked: true } }, ['dbd', 'uf']],
    ['one folder', { only: new Set(['war', 'uf']) }, ['uf', 'war']],
  ])('%s', (_n, q, want) => expect(ids(q)).toEqual(want))

  it('pages clamp to the last page', () => {
    const items = Array.from({ length: 50 }, (_, i) => i)
    expect(pageOf(items, 3, 24)).toEqual({ items: [48, 49], page: 3 })
    expect(pageOf(items, 9, 24).page).toBe(3)
    expect(pageOf([], 2, 24)).toEqual({ items: [], page: 1 })
    expect(pageOf(items, 0, 24).items[0]).toBe(0)
  })
})

describe('download lines', () => {
  const status = {
    '111': { status: 'broken', chinese_name: '坏的', last_time_updated: 0 },
    '222': { status: 'ok', chinese_name: '城市 航班', last_time_updated: 0 },
    '333': { status: 'ok', chinese_name: '', last_time_updated: 0 },
  }
  const long = 'https://files.invalid/packs/a-very-long-name-that-goes-on-and-on-and-on.zip'
  const steam = (id: string) => 'https://steamcommunity.com/sharedfiles/filedetails/?id=' + id
  const cut = (s: string) => s.slice(0, 50) + '...'
  it.each<[string, string, string, string[][]]>([
    [
      'mirror lines for the first ok id with a Chinese name',
      'https://steamcommunity.com/sharedfiles/filedetails/?id=111,https://steamcommunity.com/sharedfiles/filedetails/?id=222',
      'https://mirror.invalid/',
      [
        ['直接下载 [三网优化]', 'https://mirror.invalid/map/%E5%9F%8E%E5%B8%82%20%E8%88%AA%E7%8F%AD.zip', 'true'],
        ['直接下载 [Cloudflare]', 'https://mirror.invalid/get/%E5%9F%8E%E5%B8%82%20%E8%88%AA%E7%8F%AD.zip', 'true'],
      ],
    ],
    [
      'no Chinese name: the links',
      'https://steamcommunity.com/sharedfiles/filedetails/?id=333',
      'https://mirror.invalid',
      [[cut(steam('333')), steam('333'), 'false']],
    ],
    [
      'no mirror host: the links, archives fetched, long labels cut',
      `https://steamcommunity.com/sharedfiles/filedetails/?id=222, ${long}`,
      '',
      [
        [cut(steam('222')), steam('222'), 'false'],
        [long.slice(0, 50) + '...', long, 'true'],
      ],
    ],
    ['empty field', '', 'https://mirror.invalid', []],
  ])('%s', (_n, field, host, want) => {
    expect(downloadLines(field, status, host).map((l) => [l.label, l.url, String(l.archive)])).toEqual(want)
  })

  it.each([
    ['short', 'short'],
    ['x'.repeat(50), 'x'.repeat(50)],
    ['x'.repeat(51), 'x'.repeat(50) + '...'],
    ['地'.repeat(51), '地'.repeat(50) + '...'],
  ])('cutLabel(%s)', (text, want) => expect(cutLabel(text)).toBe(want))

  it.each([
    ['https://x.invalid/storage/maps/dead%20dawn.zip', 'fallback', 'dead dawn.zip'],
    ['https://x.invalid/page?id=1', '城市:航班', '城市_航班.zip'],
    ['not a url', 'a/b', 'a_b.zip'],
  ])('archiveName(%s)', (url, fallback, want) => expect(archiveName(url, fallback)).toBe(want))

  it('workshop ids are digits of id values, once each', () => {
    expect(workshopIDs('https://a.invalid/?id=12&x=1, https://b.invalid/f?foo=1&id=34,https://c.invalid/?id=12 https://d.invalid/?fileid=9')).toEqual(['12', '34'])
  })
})

const campaign = (over: Partial<MyCampaignItem>): MyCampaignItem => ({
  identifier: '',
  displayTitle: '',
  scriptPath: '',
  scriptPkg: '',
  chapters: [],
  missingMaps: [],
  ownerVpks: [],
  requiredVpks: [],
  optionalCnt: 0,
  requiredRefs: 0,
  missingRefs: 0,
  missingRate: 0,
  missing: false,
  refCount: 0,
  official: false,
  ...over,
})

describe('install state', () => {
  const scan = [
    campaign({ identifier: 'DeadBeforeDawn', chapters: ['dbd1_mall'], ownerVpks: ['dbd.vpk'] }),
    campaign({ identifier: 'urban', chapters: ['uf1_boulevard', 'uf2'], missing: true }),
    campaign({ identifier: 'half', chapters: ['h1'], missingMaps: ['h2'] }),
    campaign({ identifier: 'c1', chapters: ['c1m1_hotel'], official: true }),
  ]
  it.each<[string, string[], ReturnType<typeof installState>]>([
    ['identifier, any case', ['deadbeforedawn'], 'installed'],
    ['chapter code', ['uf1_boulevard'], 'incomplete'],
    ['missing chapter file', ['half'], 'incomplete'],
    ['official campaigns never count', ['c1', 'c1m1_hotel'], 'absent'],
    ['no codes', [], 'absent'],
  ])('%s', (_n, codes, want) => expect(installState({ codes }, scan)).toBe(want))
  it('is unknown before a scan', () => expect(installState({ codes: ['x'] }, null)).toBe('unknown'))
  it('finds the campaign', () => expect(campaignFor({ codes: ['DBD1_MALL'] }, scan)?.identifier).toBe('DeadBeforeDawn'))
})

describe('installed campaigns', () => {
  const c = campaign({ identifier: 'dbd', displayTitle: 'Dead Before Dawn', chapters: ['dbd1_mall', 'dbd2_parking'], missingMaps: ['dbd3_roof'], ownerVpks: ['dbd.vpk'] })
  it.each([
    ['', true],
    ['dawn', true],
    ['DBD.VPK', true],
    ['parking', true],
    ['dbd3', true],
    ['dawn hotel', false],
  ])('search %s', (q, want) => expect(matchesCampaign(c, q)).toBe(want))

  it('progress text', () => expect(progressText({ current: 3, total: 12, name: 'a.vpk' })).toBe('解析 VPK 3/12 a.vpk'))

  it.each<[Parameters<typeof localLaunchArgs>[0], string, string, string | null]>([
    ['local', '/g/left4dead2', '-novid', '-novid +map dbd1_mall'],
    ['local', '/g/left4dead2', '  ', '+map dbd1_mall'],
    ['steam', '/g/left4dead2', '', null],
    ['any', '/g/left4dead2', '', null],
    ['local', '', '', null],
  ])('launch %s %s %s', (mode, path, args, want) => expect(localLaunchArgs(mode, path, args, c)).toBe(want))
  it('no chapters cannot be launched', () => expect(localLaunchArgs('local', '/g', '', campaign({}))).toBeNull())

  it('servers on a campaign by chapter, any case', () => {
    const idx = serversByMap([
      { map: 'DBD1_Mall', n: 1 },
      { map: 'c1m1_hotel', n: 2 },
      { map: '', n: 3 },
      { map: 'dbd2_parking', n: 4 },
    ])
    expect(serversOn(c, idx).map((s) => s.n)).toEqual([1, 4])
  })
})

describe('folders and guests', () => {
  it.each<[Record<string, unknown>, { folders: boolean; folder: number | null }]>([
    [{}, { folders: false, folder: null }],
    [{ view: 'folders' }, { folders: true, folder: null }],
    [{ view: 'folders', folder: '12' }, { folders: true, folder: 12 }],
    [{ folder: ['7', '8'] }, { folders: true, folder: 7 }],
    [{ view: 'list', folder: 'x1' }, { folders: false, folder: null }],
  ])('route %j', (q, want) => expect(readFolderRoute(q)).toEqual(want))

  it('adds only new ids to a folder', () => {
    expect(idsToAdd({ id: 1, name: 'a', maps: ['x'] }, ['x', 'y', 'y', 'z'])).toEqual(['y', 'z'])
    expect(idsToAdd({ id: 1, name: 'a', maps: null }, ['x'])).toEqual(['x'])
  })

  it.each([
    ['', '请输入收藏夹名称'],
    ['   ', '请输入收藏夹名称'],
    ['周末', ''],
    ['长'.repeat(41), '收藏夹名称最多 40 个字'],
  ])('folder name %j', (name, want) => expect(folderNameError(name)).toBe(want))

  it('guest key: made once, kept, damaged values replaced', () => {
    const mem = new Map<string, string>()
    const s = { getItem: (k: string) => mem.get(k) ?? null, setItem: (k: string, v: string) => void mem.set(k, v), removeItem: (k: string) => void mem.delete(k) }
    const made = makeGuestKey((b) => b.map((_, i) => i * 17))
    expect(made).toBe('g00112233445566778899aabb')
    expect(guestKey(s, () => made)).toBe(made)
    expect(guestKey(s, () => 'gffffffffffffffffffffffff')).toBe(made)
    mem.set('l4d2QuivletGuestKey', 'G123')
    expect(guestKey(s, () => 'gffffffffffffffffffffffff')).toBe('gffffffffffffffffffffffff')
    expect(makeGuestKey()).toMatch(/^g[0-9a-f]{24}$/)
  })
})
