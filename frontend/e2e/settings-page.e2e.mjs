// The settings page against the real program and the stand-in: the theme survives a reload,
// the stored choices are written under their keys, the version and the update offer, signing
// in from the page, and the acknowledgements.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, startBrowser, saveScreenshot } from './harness.mjs'
import { startStandin } from './standin.mjs'

let standin
let program
let browser
let page

before(async () => {
  standin = await startStandin()
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => {
    localStorage.clear()
    localStorage.setItem('app-theme', JSON.stringify({ visual: 'suzhi', mode: 'light' }))
    localStorage.setItem('guest_mode', '1')
    localStorage.setItem('announce-shown', JSON.stringify(['2026-12-01 20:00']))
  })
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

async function openSettings() {
  await page.goto(program.url + '#/settings')
  await page.waitForSelector('[data-section="about"]', { timeout: 20000 })
}
const section = (id) => page.locator(`[data-section="${id}"]`)
const stored = (key) => page.evaluate((k) => localStorage.getItem(k), key)

test('a theme chosen here survives a reload', async () => {
  await openSettings()
  await saveScreenshot(page, 'settings-light')
  await section('theme').getByRole('radio', { name: '晴岚' }).click()
  await section('theme').getByRole('radio', { name: '深色' }).click()
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'qinglan-dark')
  await page.reload()
  await page.waitForSelector('[data-section="theme"]', { timeout: 20000 })
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'qinglan-dark')
  assert.deepEqual(JSON.parse(await stored('app-theme')), { visual: 'qinglan', mode: 'dark' })
  assert.equal(await section('theme').locator('[role="radio"][aria-checked="true"]').first().innerText(), '晴岚')
  await saveScreenshot(page, 'settings-dark')
  await section('theme').getByRole('radio', { name: '素纸' }).click()
  await section('theme').getByRole('radio', { name: '浅色' }).click()
})

test('window, download and notification choices are stored under their keys', async () => {
  await openSettings()
  await section('window').getByLabel('关闭到托盘').uncheck()
  await section('downloads').getByLabel('工坊自动安装').uncheck()
  await section('notifications').getByLabel('铃铛角标').uncheck()
  assert.deepEqual(JSON.parse(await stored('window_close_preferences')), { closeToTray: false, askBeforeClose: true })
  assert.equal(await stored('dl_auto_install_workshop'), 'false')
  assert.equal(await stored('ovnq_notification_badge_enabled'), '0')
  await page.reload()
  await page.waitForSelector('[data-section="window"]', { timeout: 20000 })
  assert.equal(await section('window').getByLabel('关闭到托盘').isChecked(), false)
  assert.equal(await section('downloads').getByLabel('工坊自动安装').isChecked(), false)
  assert.equal(await section('downloads').getByLabel('地图自动安装').isChecked(), true)

  await page.fill('#random-bg-urls', 'https://img.example/a.jpg\n\n  https://img.example/a.jpg \nnot-an-address')
  await section('background').getByRole('button', { name: '保存列表' }).click()
  assert.deepEqual(JSON.parse(await stored('random-main-bg-urls')), ['https://img.example/a.jpg', 'not-an-address'])
  assert.match(await section('background').locator('[role="alert"]').innerText(), /not-an-address/)

  // A typed game path is checked like a picked one.
  await page.fill('input[name="game-path"]', '/games/l4d2/left4dead2.exe')
  await page.press('input[name="game-path"]', 'Enter')
  assert.equal(JSON.parse(await stored('launch_config')).gamePath, '/games/l4d2/left4dead2.exe')
})

test('about shows the version, the update offer answer and the acknowledgements', async () => {
  await openSettings()
  await page.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="app-version"]')?.textContent ?? ''))
  await section('about').getByRole('button', { name: '获取新版本' }).click()
  await section('about').getByText('当前已是最新版本').waitFor()
  await section('about').locator('summary').click()
  const credits = await page.locator('[data-testid="credits"]').innerText()
  for (const name of ['vue', 'pinia', 'WebKitGTK', 'libcurl']) assert.ok(credits.includes(name), name)

  // A newer release: the offer opens with it.
  await standin.putRecord('version', { version: '99.0.0', notes: '新版本说明', url: standin.url + '/storage/releases/tovanel-quivlet-demo' })
  await page.reload()
  await page.waitForSelector('[data-section="about"]', { timeout: 20000 })
  const offer = page.locator('dialog[open][aria-label="发现新版本"]')
  if (await offer.count()) await offer.getByRole('button', { name: '稍后再说' }).click()
  await section('about').getByRole('button', { name: '获取新版本' }).click()
  await offer.waitFor()
  assert.match(await offer.innerText(), /99\.0\.0/)
  await offer.getByRole('button', { name: '忽略此版本' }).click()
  assert.equal(await stored('skipped_update_version'), '99.0.0')
})

test('signing in and out from the settings', async () => {
  await openSettings()
  await page.fill('input[name="settings-username"]', 'alice')
  await page.fill('input[name="settings-password"]', 'wrong')
  await section('account').getByRole('button', { name: '登录' }).click()
  assert.equal(await section('account').locator('[role="alert"]').innerText(), '请确保用户名和密码正确')
  await page.fill('input[name="settings-password"]', 'alice-pass')
  await section('account').getByRole('button', { name: '登录' }).click()
  assert.equal(await page.locator('[data-testid="settings-user"]').innerText(), 'alice')
  await section('account').getByRole('button', { name: '退出登录' }).click()
})
