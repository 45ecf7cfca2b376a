import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import App from './App.vue'
import { resetLinkForTests } from './bridge/link'
import { TOOLS } from './app/navigation'
import { createAppRouter } from './router'
import { useSessionStore } from './stores/session'

let posted: string[]

async function mountAt(path: string) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  const wrapper = mount(App, { global: { plugins: [pinia, router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, session: useSessionStore() }
}

const navLabels = (w: Awaited<ReturnType<typeof mountAt>>['wrapper']) =>
  w.findAll('nav a').map((a) => a.text())

beforeEach(() => {
  // No back end answers here: a page's failed calls must not carry over to the next test.
  resetLinkForTests()
  posted = []
  window.webkit = { messageHandlers: { quivlet: { postMessage: (t: string) => void posted.push(t) } } }
})

afterEach(() => {
  delete window.webkit
  document.body.innerHTML = ''
})

describe('app frame', () => {
  // The first visit loads the page's modules: allow a slow, busy test machine.
  it('shows the page title in the title bar and marks the current section', async () => {
    const { wrapper, router } = await mountAt('/maps/my-maps')
    expect(wrapper.get('header h1').text()).toBe('我的地图')
    expect(wrapper.get('[aria-current="page"]').text()).toBe('地图')

    await router.push('/group/abc')
    await flushPromises()
    expect(wrapper.get('header h1').text()).toBe('服务器列表')
    expect(wrapper.get('[aria-current="page"]').text()).toBe('组服')

    await router.push('/addons/cloud')
    await flushPromises()
    expect(wrapper.get('[aria-current="page"]').text()).toBe('启动页')
    wrapper.unmount()
  }, 30000)

  it.each([
    ['nobody signed in', false, false, ['启动页', '组服', '公服', '历史', '热门', '地图', '下载', '工具', '设置']],
    ['a guest', false, true, ['启动页', '组服', '公服', '历史', '热门', '地图', '下载', '工具', '设置']],
    ['a signed-in user', true, false, ['启动页', '组服', '公服', '收藏', '好友', '历史', '热门', '地图', '下载', '工具', '设置']],
  ])('navigation for %s', async (_, loggedIn, guest, labels) => {
    const { wrapper, session } = await mountAt('/')
    session.loggedIn = loggedIn
    session.guest = guest
    await flushPromises()
    expect(navLabels(wrapper)).toEqual(labels)
    const launch = wrapper.get('#launch')
    expect(launch.text()).toBe('启动')
    expect(launch.attributes('aria-label')).toBe('启动游戏')
    wrapper.unmount()
  })

  it('sends the window buttons to the shell; closing asks first', async () => {
    // A page that makes no bridge calls: with no back end here a failed call would show the
    // window with the connection notice.
    const { wrapper } = await mountAt('/tools')
    await wrapper.get('button[aria-label="最小化"]').trigger('click')
    expect(wrapper.find('dialog[open]').exists()).toBe(false)
    await wrapper.get('button[aria-label="关闭"]').trigger('click')
    await flushPromises()
    const dialog = wrapper.get('dialog[open]')
    expect(dialog.text()).toContain('是否关闭到托盘？')
    expect(dialog.text()).toContain('不再询问')
    await wrapper.get('button[aria-label="关闭"]').trigger('mousedown', { button: 0 })
    await wrapper.get('header h1').trigger('mousedown', { button: 0 })
    expect(posted).toEqual(['minimise', 'drag'])
    wrapper.unmount()
  })

  it.each([
    ['/maps', ['/maps/collection', '/maps/my-maps']],
    ['/addons', ['/addons/cloud', '/addons/my']],
    ['/tools', TOOLS.map((t) => '/tools/' + t.id)],
  ])('catalogue %s links its entries', async (path, links) => {
    const { wrapper } = await mountAt(path)
    const hrefs = wrapper.findAll('main a').map((a) => a.attributes('href'))
    expect(hrefs).toEqual(links)
    wrapper.unmount()
  })

  it.each([
    ['/tools/font-replacer', '游戏字体替换'],
    ['/tools/radial-menu', '工具不存在'],
  ])('tool page %s shows %s', async (path, heading) => {
    const { wrapper } = await mountAt(path)
    // A built tool's page is loaded lazily.
    await vi.waitFor(() => expect(wrapper.get('main h2').text()).toBe(heading), { timeout: 10000 })
    expect(wrapper.get('header h1').text()).toBe('工具详情')
    wrapper.unmount()
  })
})
