import { describe, expect, it, vi } from 'vitest'
import type { TrayMenuItem } from '@/bridge/types/tray'
import { buildTrayItems, coalescedSender, enabledLeaves, toHexColour, trayAction } from './tray'

/** The tree as "id label" lines, children indented. */
function outline(items: TrayMenuItem[], depth = 0): string[] {
  return items.flatMap((it) => [`${'  '.repeat(depth)}${it.id} ${it.label}`, ...outline(it.children ?? [], depth + 1)])
}

const TOOLS = [
  '    /tools 工具总览',
  '    /tools/bg-mod-installer 背景模组直装',
  '    /tools/cvars-studio Autoexec 配置',
  '    /tools/workshop-browser L4D2 创意工坊',
  '    /tools/vpk-unpacker VPK 解包预览',
  '    /tools/font-replacer 游戏字体替换',
  '    /tools/character-names 角色名称替换',
  '    /tools/radial-menu-studio 快捷语音面板',
]
const TAIL = ['/ 启动页', '  / 启动页总览', '  /addons 模组目录', '    /addons 模组目录总览', '    /addons/cloud 云端记录', '    /addons/my 我的模组', 'launch 启动游戏']

describe('buildTrayItems', () => {
  it('signed in: every entry, the folders leaf and the friends views', () => {
    expect(outline(buildTrayItems(true, '/'))).toEqual([
      '/dashboard 组服',
      '/public-servers 公服',
      '/favorites 收藏',
      '/friends 好友',
      '  /friends?view=friends 好友列表',
      '  /friends?view=servers 好友所在服务器',
      '/history 历史',
      '/top-stats 热门',
      '/maps 地图',
      '  /maps 地图总览',
      '  /maps/collection 地图合集',
      '  /maps/my-maps 我的地图',
      '  /maps/collection?view=folders 地图收藏夹',
      '/downloads 下载',
      '/tools 工具',
      ...TOOLS.map((l) => l.slice(2)),
      '/settings 设置',
      ...TAIL,
    ])
  })

  it('guest or signed out: no favourites, friends or map folders', () => {
    const lines = outline(buildTrayItems(false, '/'))
    for (const gone of ['/favorites 收藏', '/friends 好友', '  /maps/collection?view=folders 地图收藏夹']) {
      expect(lines).not.toContain(gone)
    }
    expect(lines.slice(0, 4)).toEqual(['/dashboard 组服', '/public-servers 公服', '/history 历史', '/top-stats 热门'])
    expect(lines.slice(-TAIL.length)).toEqual(TAIL)
  })

  it.each([
    ['/maps/my-maps', ['/maps', '/maps/my-maps']],
    ['/maps/collection?view=folders', ['/maps', '/maps/collection', '/maps/collection?view=folders']],
    ['/addons/cloud', ['/', '/addons', '/addons/cloud']],
    ['/', ['/', '/']],
    ['/friends?view=servers', ['/friends', '/friends?view=servers']],
    ['/group/abc', []],
  ])('marks the items under %s active', (route, want) => {
    const active: string[] = []
    const walk = (list: TrayMenuItem[]) => list.forEach((i) => (i.active && active.push(i.id), walk(i.children ?? [])))
    walk(buildTrayItems(true, route))
    expect(active).toEqual(want)
  })
})

describe('trayAction', () => {
  const signedIn = buildTrayItems(true, '/')
  const guest = buildTrayItems(false, '/')
  it.each([
    ['launch', signedIn, { launch: true }],
    ['/maps/my-maps', signedIn, { route: '/maps/my-maps' }],
    ['/friends?view=servers', signedIn, { route: '/friends?view=servers' }],
    ['/friends?view=servers', guest, null],
    ['/favorites', guest, null],
    ['/addons/cloud', guest, { route: '/addons/cloud' }],
    ['/maps', signedIn, { route: '/maps' }], // the overview leaf
    ['https://example.invalid/', signedIn, null],
    ['/nowhere', signedIn, null],
  ])('%s', (id, items, want) => expect(trayAction(id, items)).toEqual(want))

  it('ignores disabled leaves', () => {
    const items = [{ id: '/history', label: 'x', active: false, enabled: false }]
    expect(enabledLeaves(items)).toEqual([])
    expect(trayAction('/history', items)).toBeNull()
  })
})

describe('toHexColour', () => {
  it.each([
    ['#abc', '#aabbcc'],
    ['#ABCD', '#aabbcc'],
    ['#2f6f5e', '#2f6f5e'],
    ['#2F6F5E80', '#2f6f5e'],
    ['rgb(47, 111, 94)', '#2f6f5e'],
    ['rgba(255, 255, 255, 0.5)', '#ffffff'],
    ['rgb(0 0 0 / 50%)', '#000000'],
    ['rgb(300, -1, 12.6)', null],
    ['red', null],
    ['', null],
  ])('%s → %s', (css, want) => expect(toHexColour(css)).toBe(want))
})

describe('coalescedSender', () => {
  it('sends once more after requests made while a send was in flight', async () => {
    const resolvers: Array<() => void> = []
    const send = vi.fn(() => new Promise<void>((r) => resolvers.push(r)))
    const request = coalescedSender(send)
    const first = request()
    request()
    request()
    request()
    expect(send).toHaveBeenCalledTimes(1)
    resolvers.shift()!()
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(2))
    resolvers.shift()!()
    await first
    expect(send).toHaveBeenCalledTimes(2)
    request()
    expect(send).toHaveBeenCalledTimes(3)
    resolvers.shift()!()
  })

  it('keeps going after a failed send', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    let n = 0
    const send = vi.fn(async () => {
      if (n++ === 0) throw new Error('down')
    })
    const request = coalescedSender(send)
    await request()
    await request()
    expect(send).toHaveBeenCalledTimes(2)
    warn.mockRestore()
  })
})
