import { describe, expect, it } from 'vitest'
import { companionImageName, stateOf, workshopFileName } from '@/features/addons/cloud'
import type { DownloadTask } from '@/features/downloads/downloads'
import {
  addHistory,
  collectionPlan,
  cycleTag,
  defaultQuery,
  downloadingIDs,
  itemJobs,
  markOf,
  parseHistory,
  parseItemID,
  parseSteamID,
  queryArgs,
  routedDownloadUrl,
} from './workshop'

const HOSTS = ['cf.test', 'la.test', 'la2.test']

describe('download names (takeover: title made safe + "_" + id + extension, at most 42)', () => {
  it.each([
    ['each forbidden character', 'a<b>c:d/e\\f|g?h*i"j\u0001k\u001fl\u007fm', '1', 'a_b_c_d_e_f_g_h_i_j_k_l_m_1.vpk'],
    ['leading dots go, the rest is trimmed', ' ...hidden mod  ', '2', 'hidden mod_2.vpk'],
    ['nothing left is "unnamed"', ' .. ', '3', 'unnamed_3.vpk'],
    ['empty', '', '4', 'unnamed_4.vpk'],
    ['fits exactly', 'x'.repeat(42 - 6), '5', 'x'.repeat(36) + '_5.vpk'],
    ['one over is cut with "..."', 'x'.repeat(37), '5', 'x'.repeat(33) + '..._5.vpk'],
    ['counted in characters, not bytes', '坦'.repeat(50), '6', '坦'.repeat(33) + '..._6.vpk'],
    ['suffix alone at 42 is the name', 't', '9'.repeat(37), '_' + '9'.repeat(37) + '.vpk'],
    ['suffix above 42 is the name', 't', '9'.repeat(50), '_' + '9'.repeat(50) + '.vpk'],
    ['room under 3 gives the suffix alone', 'long title', '9'.repeat(36), '_' + '9'.repeat(36) + '.vpk'],
    ['room of exactly 3 gives "..."', 'long title', '9'.repeat(34), '...' + '_' + '9'.repeat(34) + '.vpk'],
  ])('%s', (_n, title, id, want) => {
    const got = workshopFileName(title, id, true)
    expect(got).toBe(want)
  })

  it.each([
    ['a.jpg', 'jpg'],
    ['a.JPEG', 'jpeg'],
    ['a.Png?size=2', 'png'],
    ['a.GIF#x', 'gif'],
    ['a.webp', 'webp'],
    ['a.bmp', 'jpg'],
    ['a', 'jpg'],
    ['a.png/next', 'jpg'],
  ])('picture %s has extension %s', (path, ext) => {
    expect(companionImageName('T', '7', 'http://127.0.0.1/p/' + path, true)).toBe(`T_7.${ext}`)
    expect(companionImageName('T', '7', 'http://127.0.0.1/p/' + path, false)).toBe(`T.${ext}`)
  })
})

describe('installed, outdated and downloading marks', () => {
  const records = { '1': { item_id: '1', content_hash: 'h', size_bytes: 1, sort_order: 1, installed_ts: 1000, installed_at: '', updated_at: '' } }
  it.each([
    ['updated after the install is outdated', '1', 2000, new Set(['1']), 'outdated'],
    ['updated before the install is installed', '1', 500, new Set(['1']), 'installed'],
    ['unknown update time is installed', '1', 0, new Set(['1']), 'installed'],
    ['a record without a file on disk is not installed', '1', 2000, new Set<string>(), 'none'],
    ['no record is not installed', '2', 2000, new Set(['2']), 'none'],
  ] as const)('%s', (_n, id, updated, local, want) => expect(stateOf(id, updated, records, local)).toBe(want))

  it.each([
    ['none', false, null],
    ['none', true, 'downloading'],
    ['installed', true, 'downloading'],
    ['outdated', false, 'outdated'],
    ['installed', false, 'installed'],
  ] as const)('%s, downloading %s → %s', (state, dl, want) => expect(markOf(state, dl)).toBe(want))

  it('only active workshop downloads of the registry count as downloading', () => {
    const t = (id: string, status: DownloadTask['status']) => ({ id, status }) as DownloadTask
    const reg = {
      a: { kind: 'workshop' as const, itemID: '1', sourceURL: '' },
      b: { kind: 'workshop' as const, itemID: '2', sourceURL: '' },
      c: { kind: 'workshop-image' as const, itemID: '3' },
      d: { kind: 'workshop' as const, itemID: '4', sourceURL: '' },
    }
    expect(downloadingIDs([t('a', 'running'), t('b', 'complete'), t('c', 'running'), t('d', 'paused'), t('e', 'pending')], reg)).toEqual(new Set(['1', '4']))
  })
})

describe('download plans', () => {
  const item = { id: '42', title: 'Tank: Skin', file_url: 'http://127.0.0.1/f/42.vpk', preview: 'http://127.0.0.1/p/42.PNG' }
  it.each([
    ['file and picture by title', { companion: true, takeover: false }, [['Tank_ Skin.vpk', 'workshop'], ['Tank_ Skin.png', 'workshop-image']]],
    ['takeover names', { companion: true, takeover: true }, [['Tank_ Skin_42.vpk', 'workshop'], ['Tank_ Skin_42.png', 'workshop-image']]],
    ['no companion', { companion: false, takeover: false }, [['Tank_ Skin.vpk', 'workshop']]],
  ])('%s', (_n, prefs, want) => {
    const jobs = itemJobs(item, prefs, 'steam', HOSTS)
    expect(jobs.map((j) => [j.name, j.kind])).toEqual(want)
    expect(jobs.every((j) => j.itemID === '42')).toBe(true)
    expect(jobs[0]!.url).toBe(item.file_url)
  })
  it('an item without a file gives nothing; one without a picture only the file', () => {
    expect(itemJobs({ ...item, file_url: null }, { companion: true, takeover: false }, 'cf', HOSTS)).toEqual([])
    expect(itemJobs({ ...item, preview: '' }, { companion: true, takeover: false }, 'cf', HOSTS)).toHaveLength(1)
  })
  it.each([
    ['cf', 'https://cf.test/?url=http%3A%2F%2F127.0.0.1%2Ff%2F1.vpk'],
    ['la', 'https://la.test/?url=http%3A%2F%2F127.0.0.1%2Ff%2F1.vpk'],
    ['la2', 'https://la2.test/?url=http%3A%2F%2F127.0.0.1%2Ff%2F1.vpk'],
    ['steam', 'http://127.0.0.1/f/1.vpk'],
  ] as const)('download route %s', (route, want) => expect(routedDownloadUrl('http://127.0.0.1/f/1.vpk', route, HOSTS)).toBe(want))
  it('without a known accelerator the address is kept', () => expect(routedDownloadUrl('http://x/1', 'la', ['only-cf'])).toBe('http://x/1'))

  it('a collection skips items installed and current, downloading or without a file', () => {
    const c = (id: string, file: string | null, updated = 0) => ({ id, title: id, file_url: file, preview: '', time_updated: updated })
    const state = (id: string, updated: number) => (id === 'a' ? 'installed' : id === 'b' ? (updated > 10 ? 'outdated' : 'installed') : 'none')
    const plan = collectionPlan([c('a', 'u'), c('b', 'u', 20), c('c', 'u'), c('d', null), c('e', 'u'), c('c', 'u')], state, new Set(['e']))
    expect(plan.items.map((i) => i.id)).toEqual(['b', 'c'])
    expect([plan.current, plan.downloading, plan.noFile]).toEqual([1, 1, 1])
  })
})

describe('query, ids and history', () => {
  it('builds the query arguments with included and excluded tags', () => {
    let tags = cycleTag({}, 'Maps')
    tags = cycleTag(tags, 'Sounds')
    tags = cycleTag(tags, 'Sounds')
    tags = cycleTag(tags, 'Models')
    tags = cycleTag(cycleTag(cycleTag(tags, 'UI'), 'UI'), 'UI')
    expect(queryArgs({ ...defaultQuery(), page: 3, search: '  tank ', sort: 'toprated', days: 7, tags })).toEqual([3, 20, 'tank', 'toprated', 7, 'Maps,Models', 'Sounds'])
  })
  it.each([
    ['3100000001', '3100000001'],
    [' 0042 ', '42'],
    ['https://steamcommunity.com/sharedfiles/filedetails/?id=3100000006&searchtext=', '3100000006'],
    ['filedetails/?l=en&id=123', '123'],
    ['tank skin', null],
    ['12 34', null],
    ['?id=12x', null],
  ])('item id in %j', (text, want) => expect(parseItemID(text)).toBe(want))
  it.each([
    ['76561198000000101', '76561198000000101'],
    ['https://steamcommunity.com/profiles/76561198000000102/', '76561198000000102'],
    ['765611980000001011', null],
    ['bob', null],
  ])('Steam id in %j', (text, want) => expect(parseSteamID(text)).toBe(want))

  it('history keeps each item once, newest first, and survives foreign values', () => {
    const h = parseHistory([{ id: '1', title: 'a', preview: '', at: 1 }, { id: 2, title: 'b' }, { id: '1' }, 'x', { id: '../x' }, null])
    expect(h.map((x) => x.id)).toEqual(['1', '2'])
    expect(addHistory(h, { id: '2', title: 'b2', preview: '', at: 9 }).map((x) => [x.id, x.title])).toEqual([['2', 'b2'], ['1', 'a']])
    expect(parseHistory('nope')).toEqual([])
    const many = Array.from({ length: 80 }, (_, i) => ({ id: String(i), title: '', preview: '', at: i }))
    expect(parseHistory(many)).toHaveLength(60)
  })
})
