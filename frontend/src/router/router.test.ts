import { describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from './index'
import { routes } from './routes'

const TITLES: [string, string][] = [
  ['/', '启动页'],
  ['/dashboard', '服务器组'],
  ['/group/%E5%AE%98%E6%96%B9%E7%BB%84', '服务器列表'],
  ['/top-stats', '热门统计'],
  ['/public-servers', '公共服务器'],
  ['/favorites', '服务器收藏'],
  ['/friends?view=servers', '好友'],
  ['/maps', '地图'],
  ['/maps/collection?view=folders&folder=3', '地图合集'],
  ['/maps/my-maps', '我的地图'],
  ['/settings', '设置'],
  ['/downloads', '下载管理'],
  ['/addons', '模组目录'],
  ['/addons/my', '我的模组'],
  ['/addons/cloud', '云端记录'],
  ['/history', '历史记录'],
  ['/tools', '工具'],
  ['/tools/vpk-unpacker', '工具详情'],
  ['/tools/no-such-tool', '工具详情'],
]

describe('routes', () => {
  it.each(TITLES)('%s is titled %s', async (path, title) => {
    const router = createAppRouter(createMemoryHistory())
    await router.push(path)
    expect(router.currentRoute.value.matched.length).toBeGreaterThan(0)
    expect(router.currentRoute.value.meta.title).toBe(title)
    expect(document.title).toBe(title)
  })

  it('keeps the query of a route', async () => {
    const router = createAppRouter(createMemoryHistory())
    await router.push('/maps/collection?view=folders&folder=3')
    expect(router.currentRoute.value.query).toEqual({ view: 'folders', folder: '3' })
  })

  it.each(['/nowhere', '/maps/collection/extra/deep', '/group'])('an unknown address %s opens the start page', async (path) => {
    const router = createAppRouter(createMemoryHistory())
    await router.push('/settings')
    await router.push(path)
    expect(router.currentRoute.value.path).toBe('/')
    expect(document.title).toBe('启动页')
  })

  it('has a titled test case for every page', () => {
    const pages = routes.filter((r) => !r.redirect)
    for (const r of pages) expect(r.meta?.title, r.path).toBeTruthy()
    const tested = new Set(
      TITLES.map(([p]) => createAppRouter(createMemoryHistory()).resolve(p).matched.at(-1)?.path),
    )
    expect([...tested].sort()).toEqual(pages.map((r) => r.path).sort())
  })
})
