import { describe, expect, it } from 'vitest'
import {
  compactError,
  formatSize,
  installJobs,
  kindByExtension,
  nameList,
  parseRegistry,
  pruneRegistry,
  watchDownloads,
  type DownloadTask,
  type Registry,
  type TaskStatus,
} from './downloads'

function task(id: string, status: TaskStatus, extra: Partial<DownloadTask> = {}): DownloadTask {
  return {
    id,
    url: 'http://127.0.0.1/' + id,
    filename: `f${id}.zip`,
    status,
    progress: 0,
    total_size: 0,
    downloaded_size: 0,
    speed: '',
    created_at: 100,
    ...extra,
  }
}

describe('nameList', () => {
  it.each([
    [[], ''],
    [['a'], 'a'],
    [['a', 'b', 'c'], 'a、b、c'],
    [['a', 'b', 'c', 'd'], 'a、b、c 等 4 个文件'],
    [['a', 'b', 'c', 'd', 'e', 'f'], 'a、b、c 等 6 个文件'],
  ])('%j → %s', (names, want) => expect(nameList(names)).toBe(want))
})

describe('compactError', () => {
  it('collapses white space and cuts to 160 characters', () => {
    expect(compactError('  a\n\tb   c ')).toBe('a b c')
    expect(compactError('x'.repeat(200))).toHaveLength(160)
    expect(compactError(undefined)).toBe('')
  })
})

describe('watchDownloads', () => {
  const fresh = () => ({ lastAddedToast: -Infinity })

  it('only primes on the first list', () => {
    expect(watchDownloads(null, [task('1', 'running'), task('2', 'complete')], fresh(), 0)).toEqual([])
  })

  it.each([
    {
      name: 'one new task',
      prev: [],
      next: [task('1', 'pending')],
      want: [{ kind: 'info', title: '已添加下载任务', message: 'f1.zip', quiet: false }],
    },
    {
      name: 'one completion',
      prev: [task('1', 'running')],
      next: [task('1', 'complete')],
      want: [{ kind: 'success', title: '下载完成', message: 'f1.zip', actionTarget: 'downloads-dir' }],
    },
    {
      name: 'four completions at once',
      prev: ['1', '2', '3', '4'].map((i) => task(i, 'running')),
      next: ['1', '2', '3', '4'].map((i) => task(i, 'complete')),
      want: [{ kind: 'success', title: '4 个下载完成', message: 'f1.zip、f2.zip、f3.zip 等 4 个文件', actionTarget: 'downloads-dir' }],
    },
    {
      name: 'one failure with its error on one line',
      prev: [task('1', 'running')],
      next: [task('1', 'failed', { error: 'HTTP 404\n  not found' })],
      want: [{ kind: 'error', title: '下载失败', message: 'f1.zip：HTTP 404 not found', actionTarget: 'downloads' }],
    },
    {
      name: 'two failures',
      prev: [task('1', 'running'), task('2', 'pending')],
      next: [task('1', 'failed'), task('2', 'failed')],
      want: [{ kind: 'error', title: '2 个下载失败', message: 'f1.zip、f2.zip', actionTarget: 'downloads' }],
    },
    {
      name: 'a task that was already complete stays quiet',
      prev: [task('1', 'complete')],
      next: [task('1', 'complete')],
      want: [],
    },
    {
      name: 'a task added and finished between two polls counts as completed',
      prev: [],
      next: [task('9', 'complete')],
      want: [{ kind: 'success', title: '下载完成', message: 'f9.zip', actionTarget: 'downloads-dir' }],
    },
    {
      name: 'cancelling gives no notice',
      prev: [task('1', 'running')],
      next: [task('1', 'canceled')],
      want: [],
    },
  ])('$name', ({ prev, next, want }) => {
    expect(watchDownloads(prev, next, fresh(), 1000)).toEqual(want)
  })

  it('sends at most one "added" toast to the desktop per 60 s', () => {
    const state = fresh()
    const a = watchDownloads([], [task('1', 'pending')], state, 10_000)
    const b = watchDownloads([task('1', 'pending')], [task('1', 'pending'), task('2', 'pending')], state, 69_999)
    const c = watchDownloads([task('2', 'pending')], [task('2', 'pending'), task('3', 'pending')], state, 70_000)
    expect([a[0]!.quiet, b[0]!.quiet, c[0]!.quiet]).toEqual([false, true, false])
  })
})

describe('kindByExtension', () => {
  it.each([
    ['c1m1.zip', 'map'],
    ['/home/u/Downloads/MAP.ZIP', 'map'],
    ['item.vpk', 'workshop'],
    ['a.jpg', 'workshop-image'],
    ['a.JPEG', 'workshop-image'],
    ['a.png', 'workshop-image'],
    ['a.gif', 'workshop-image'],
    ['a.webp', 'workshop-image'],
    ['a.rar', null],
    ['zip', null],
    ['.zip', null],
    ['dir.zip/file', null],
  ])('%s → %s', (name, want) => expect(kindByExtension(name)).toBe(want))
})

describe('registry', () => {
  it('keeps only well-formed entries', () => {
    expect(
      parseRegistry({ 1: { kind: 'map' }, 2: { kind: 'workshop', itemID: '55', sourceURL: 'u' }, 3: { kind: 'x' }, 4: 'map' }),
    ).toEqual({ 1: { kind: 'map' }, 2: { kind: 'workshop', itemID: '55', sourceURL: 'u' } })
    expect(parseRegistry([1])).toEqual({})
    expect(parseRegistry(null)).toEqual({})
  })

  it('drops entries of tasks that are no longer pending, running or paused', () => {
    const reg = { 1: { kind: 'map' as const }, 2: { kind: 'map' as const }, 3: { kind: 'map' as const }, 4: { kind: 'map' as const } }
    const tasks = [task('1', 'running'), task('2', 'complete'), task('3', 'paused')]
    expect(Object.keys(pruneRegistry(reg, tasks))).toEqual(['1', '3'])
  })
})

describe('installJobs', () => {
  const on = { map: true, workshop: true }
  const started = 1000

  it.each([
    { name: 'registered map', tasks: [task('1', 'complete', { completed_at: 1001 })], reg: { 1: { kind: 'map' as const } }, auto: on, want: [['1', 'map']] },
    { name: 'vpk outside the registry', tasks: [task('2', 'complete', { completed_at: 1001, filename: 'x.vpk' })], reg: {}, auto: on, want: [['2', 'workshop']] },
    { name: 'completed before the start', tasks: [task('3', 'complete', { completed_at: 999 })], reg: {}, auto: on, want: [] },
    { name: 'still running', tasks: [task('4', 'running')], reg: { 4: { kind: 'map' as const } }, auto: on, want: [] },
    { name: 'map installation off', tasks: [task('5', 'complete', { completed_at: 1001 })], reg: {}, auto: { map: false, workshop: true }, want: [] },
    { name: 'image under the workshop switch', tasks: [task('6', 'complete', { completed_at: 1001, filename: 'p.png' })], reg: {}, auto: { map: true, workshop: false }, want: [] },
    { name: 'unknown kind', tasks: [task('7', 'complete', { completed_at: 1001, filename: 'x.7z' })], reg: {}, auto: on, want: [] },
    { name: 'registry wins over the extension', tasks: [task('8', 'complete', { completed_at: 1001, filename: 'x.zip' })], reg: { 8: { kind: 'workshop' as const, itemID: '9' } }, auto: on, want: [['8', 'workshop']] },
  ])('$name', ({ tasks, reg, auto, want }) => {
    expect(installJobs(tasks, reg as Registry, new Set(), started, auto).map((j) => [j.task.id, j.kind])).toEqual(want)
  })

  it('handles a task once', () => {
    const t = [task('1', 'complete', { completed_at: 2000 })]
    expect(installJobs(t, {}, new Set(['1']), started, on)).toEqual([])
  })
})

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1073741823, '1024.0 MB'],
    [1073741824, '1.00 GB'],
    [5 * 1073741824 + 1073741824 / 4, '5.25 GB'],
    [undefined, '-'],
    [null, '-'],
    [Number.NaN, '-'],
    [-1, '-'],
  ])('%s → %s', (bytes, want) => expect(formatSize(bytes)).toBe(want))
})
