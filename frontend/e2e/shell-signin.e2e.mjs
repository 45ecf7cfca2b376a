// The sign-in gate, guest mode and the page titles against the real program and the
// stand-in service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, startBrowser } from './harness.mjs'
import { startStandin } from './standin.mjs'

let standin
let program
let browser

before(async () => {
  standin = await startStandin()
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

async function freshPage() {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => localStorage.clear())
  await page.goto(program.url)
  await page.waitForSelector('form[aria-label="登录"]', { timeout: 20000 })
  return page
}

const navText = (page) => page.locator('nav[aria-label="主导航"]').innerText()

test('a wrong password shows the credentials message and keeps the sign-in page', async () => {
  const page = await freshPage()
  await page.fill('input[name="username"]', 'alice')
  await page.fill('input[name="password"]', 'not-her-password')
  await page.click('button[type="submit"]')
  const alert = page.locator('form[aria-label="登录"] [role="alert"]')
  await alert.waitFor()
  assert.equal(await alert.innerText(), '请确保用户名和密码正确')
  assert.equal(await page.locator('form[aria-label="登录"]').isVisible(), true)
  await page.close()
})

test('guest mode hides favourites and friends and is remembered', async () => {
  const page = await freshPage()
  await page.getByRole('button', { name: '游客模式' }).click()
  await page.locator('form[aria-label="登录"]').waitFor({ state: 'detached' })
  const nav = await navText(page)
  for (const label of ['组服', '公服', '历史', '热门', '地图', '下载', '工具', '设置']) assert.ok(nav.includes(label), label)
  assert.ok(!nav.includes('收藏') && !nav.includes('好友'), nav)
  assert.equal(await page.evaluate(() => localStorage.getItem('guest_mode')), '1')
  await page.reload()
  await page.waitForSelector('nav[aria-label="主导航"]')
  await page.waitForFunction(() => !document.querySelector('[role="status"].connecting'))
  assert.equal(await page.locator('form[aria-label="登录"]').count(), 0)
  await page.close()
})

test('signing in shows every entry and the user name', async () => {
  const page = await freshPage()
  await page.fill('input[name="username"]', 'alice')
  await page.fill('input[name="password"]', 'alice-pass')
  await page.click('button[type="submit"]')
  await page.locator('form[aria-label="登录"]').waitFor({ state: 'detached' })
  const nav = await navText(page)
  for (const label of ['组服', '公服', '收藏', '好友', '历史', '热门', '地图', '下载', '工具', '设置']) assert.ok(nav.includes(label), label)
  assert.equal(await page.locator('.account__name').innerText(), 'alice')
  // A reload finds the session through VerifySession.
  await page.reload()
  await page.waitForSelector('nav a[href="#/friends"]', { timeout: 20000 })
  assert.equal(await page.locator('form[aria-label="登录"]').count(), 0)
  await page.close()
})

const ROUTES = [
  ['/', '启动页'],
  ['/dashboard', '服务器组'],
  ['/group/夜猫子', '服务器列表'],
  ['/top-stats', '热门统计'],
  ['/public-servers', '公共服务器'],
  ['/favorites', '服务器收藏'],
  ['/friends?view=servers', '好友'],
  ['/maps', '地图'],
  ['/maps/collection?view=folders', '地图合集'],
  ['/maps/my-maps', '我的地图'],
  ['/settings', '设置'],
  ['/downloads', '下载管理'],
  ['/addons', '模组目录'],
  ['/addons/my', '我的模组'],
  ['/addons/cloud', '云端记录'],
  ['/history', '历史记录'],
  ['/tools', '工具'],
  ['/tools/vpk-unpacker', '工具详情'],
]

test('every route shows its title in the title bar and the window title', async () => {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => localStorage.setItem('guest_mode', '1'))
  for (const [path, title] of ROUTES) {
    await page.evaluate((p) => (location.hash = '#' + p), path)
    await page.waitForFunction((t) => document.title === t, title, { timeout: 5000 })
    assert.equal(await page.locator('.title-bar__title').innerText(), title, path)
  }
  await page.close()
})
