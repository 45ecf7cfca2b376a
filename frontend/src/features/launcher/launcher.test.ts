import { describe, expect, it } from 'vitest'
import {
  gameExeNameError,
  markShown,
  OFFLINE_ANNOUNCEMENT,
  parseAnnouncement,
  parseShown,
  parseView,
  setupGaps,
  shouldAutoOpen,
  splitOptions,
  toggleArg,
  type SetupFacts,
} from './launcher'

describe('parseAnnouncement', () => {
  it.each([
    [{ title: '维护', content: '今晚维护', time: '2026-12-01' }, { title: '维护', content: '今晚维护', time: '2026-12-01' }],
    [{ content: 'x', time: 't' }, { title: '公告', content: 'x', time: 't' }],
    [{ title: '  ', content: 'x', time: 7 }, { title: '公告', content: 'x', time: '7' }],
    [null, OFFLINE_ANNOUNCEMENT],
    [[1, 2], OFFLINE_ANNOUNCEMENT],
    ['text', OFFLINE_ANNOUNCEMENT],
  ])('%j', (value, want) => expect(parseAnnouncement(value)).toEqual(want))
})

describe('announcement once per time', () => {
  const a = (time: string) => ({ title: '公告', content: '', time })
  it.each([
    ['a new time opens', [], 't1', true],
    ['a shown time stays closed', ['t0', 't1'], 't1', false],
    ['a later time opens again', ['t1'], 't2', true],
    ['the offline notice opens once', [], '离线', true],
    ['and not again', ['离线'], '离线', false],
  ] as const)('%s', (_n, shown, time, want) => expect(shouldAutoOpen(a(time), shown)).toBe(want))

  it('marking keeps one entry per time and the newest ones', () => {
    expect(markShown(['a'], 'a')).toEqual(['a'])
    expect(markShown(['a'], 'b')).toEqual(['a', 'b'])
    expect(markShown(['a', 'b', 'c'], 'd', 3)).toEqual(['b', 'c', 'd'])
    // what is marked no longer opens
    const shown = markShown(parseShown(undefined), 't9')
    expect(shouldAutoOpen(a('t9'), shown)).toBe(false)
  })

  it.each([
    [undefined, []],
    ['x', []],
    [['a', 3, 'b'], ['a', 'b']],
  ])('stored list %j', (v, want) => expect(parseShown(v)).toEqual(want))
})

describe('launch argument tags', () => {
  it.each([
    ['', '-novid', '-novid'],
    ['-console', '-novid', '-console -novid'],
    ['-novid -console', '-novid', '-console'],
    ['-console +fps_max 144 -high', '+fps_max 0', '-console -high'],
    ['-console', '+fps_max 0', '-console +fps_max 0'],
    ['  -high   -console ', '-high', '-console'],
  ])('%j toggle %j → %j', (args, tag, want) => expect(toggleArg(args, tag)).toBe(want))

  it('groups values with their option', () => {
    expect(splitOptions('-w 1920 -h 1080 +exec a.cfg -novid')).toEqual(['-w 1920', '-h 1080', '+exec a.cfg', '-novid'])
  })
})

describe('parseView', () => {
  it.each([
    ['terminal', 'terminal'],
    ['overview', 'overview'],
    [null, 'overview'],
    ['x', 'overview'],
  ] as const)('%j', (v, want) => expect(parseView(v)).toBe(want))
})

describe('setupGaps', () => {
  const base: SetupFacts = {
    config: { gamePath: '/g/hl2.sh', anyPath: '', mode: 'steam', args: '' },
    detectError: '',
    downloadDir: '/home/u/Downloads/Quivlet',
    steamRefusal: '',
  }
  const ids = (f: Partial<SetupFacts>, c: Partial<SetupFacts['config']> = {}) =>
    setupGaps({ ...base, ...f, config: { ...base.config, ...c } }).map((g) => g.id)
  it.each([
    ['all set', {}, {}, []],
    ['no game', {}, { gamePath: '' }, ['game']],
    ['any mode without a program', {}, { mode: 'any' as const }, ['any']],
    ['steam running', { steamRefusal: '检测到 Steam 正在运行' }, {}, ['steam-running']],
    ['no download folder', { downloadDir: '' }, {}, ['download-dir']],
    ['a new user', { downloadDir: '' }, { gamePath: '' }, ['game', 'download-dir']],
  ])('%s', (_n, f, c, want) => expect(ids(f, c)).toEqual(want))

  it('tells why detection failed', () => {
    const [gap] = setupGaps({ ...base, config: { ...base.config, gamePath: '' }, detectError: '未找到 Steam 客户端安装目录' })
    expect(gap?.detail).toBe('未找到 Steam 客户端安装目录')
  })
})

describe('gameExeNameError', () => {
  it.each([
    ['/g/Left 4 Dead 2/left4dead2.exe', ''],
    ['/g/Left 4 Dead 2/hl2.sh', ''],
    ['/g/HL2_LINUX', ''],
    ['  /g/hl2.sh  ', ''],
    ['', '请输入游戏程序的完整路径'],
    ['g/hl2.sh', '请输入以 / 开头的完整路径'],
    ['/g/steam.exe', '请选择 left4dead2.exe、hl2.sh 或 hl2_linux，当前选择的文件为 steam.exe'],
  ])('%j', (path, want) => expect(gameExeNameError(path)).toBe(want))
})
