// The real program in headless mode, driven through headless Chromium.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, startBrowser, callInPage } from './harness.mjs'

let program
let browser
let page

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
  page = await browser.context.newPage()
  await page.goto(program.url)
  await page.waitForSelector('#app *', { timeout: 20000 })
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

test('the page loads with its title and the token leaves the address bar', async () => {
  assert.equal(await page.title() !== '', true)
  assert.equal(new URL(page.url()).searchParams.get('token'), null)
  const nav = await page.locator('nav').innerText()
  for (const label of ['组服', '公服', '历史', '热门', '地图', '下载', '工具', '设置']) {
    assert.ok(nav.includes(label), `navigation lacks ${label}`)
  }
})

test('Greet answers through the bridge from the page', async () => {
  const token = await page.evaluate(() => sessionStorage.getItem('ovnq_token'))
  assert.equal(token, program.token)
  for (const name of ['', '世界']) {
    const r = await callInPage(page, 'Greet', [name], token)
    assert.deepEqual(r, { status: 200, body: { result: 'Tovanel Quivlet Ready' } })
  }
})

test('a call with a wrong token is refused', async () => {
  const r = await callInPage(page, 'Greet', ['x'], 'f'.repeat(64))
  assert.equal(r.status, 403)
  const noToken = await callInPage(page, 'Greet', ['x'], '')
  assert.equal(noToken.status, 403)
})

test('an event emitted by the back end reaches the page', async () => {
  const token = program.token
  // The page listens on its own event stream, then asks for a query of no servers,
  // which the back end finishes at once with an "a2s:done:" event.
  const got = page.evaluate((token) => new Promise((resolve, reject) => {
    const es = new EventSource('/bridge/events?token=' + token)
    const timer = setTimeout(() => reject(new Error('no event')), 10000)
    es.addEventListener('a2s:done:e2e', (e) => { clearTimeout(timer); es.close(); resolve(JSON.parse(e.data)) })
    es.onopen = () => { window.__streamOpen = true }
  }), token)
  await page.waitForFunction(() => window.__streamOpen === true)
  const r = await callInPage(page, 'QueryServersLocally', ['e2e', []], token)
  assert.equal(r.status, 200)
  assert.ok(!('error' in r.body), JSON.stringify(r.body))
  assert.deepEqual(await got, { total: 0, online: 0 })
})

test('every route shows its title', async () => {
  const routes = [
    ['/', '启动页'], ['/dashboard', '服务器组'], ['/group/g1', '服务器列表'], ['/top-stats', '热门统计'],
    ['/public-servers', '公共服务器'], ['/favorites', '服务器收藏'], ['/friends', '好友'], ['/maps', '地图'],
    ['/maps/collection', '地图合集'], ['/maps/my-maps', '我的地图'], ['/settings', '设置'],
    ['/downloads', '下载管理'], ['/addons', '模组目录'], ['/addons/my', '我的模组'],
    ['/addons/cloud', '云端记录'], ['/history', '历史记录'], ['/tools', '工具'], ['/tools/x', '工具详情'],
  ]
  for (const [path, title] of routes) {
    await page.evaluate((p) => { window.location.hash = '#' + p }, path)
    const shown = await page.waitForFunction((t) => document.title.includes(t), title, { timeout: 5000 })
      .then(() => true, () => false)
    assert.ok(shown, `route ${path}: title is "${await page.title()}", wanted ${title}`)
    const header = await page.locator('header').first().innerText()
    assert.ok(header.includes(title), `route ${path}: title bar shows "${header}"`)
  }
})
