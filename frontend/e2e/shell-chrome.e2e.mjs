// The frame as a new user meets it: badges beside their icons, a page without a valid token,
// a program that quit under the page.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, startBrowser, saveScreenshot, useTheme } from './harness.mjs'

let program
let browser

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

async function guestPage(url = program.url) {
  const page = await browser.context.newPage()
  await page.addInitScript(() => localStorage.setItem('guest_mode', '1'))
  await page.goto(url)
  await page.waitForSelector('nav a')
  return page
}

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
}

for (const mode of ['light', 'dark']) {
  test(`badges sit beside their icons (${mode})`, async () => {
    const ctx = browser.context
    await useTheme(ctx, 'suzhi', mode)
    const page = await guestPage()
    // Unread notifications give the bell a badge; "12" is wider than one digit.
    await page.evaluate(() => {
      for (let i = 0; i < 12; i++) window.__quivlet.notify?.({ kind: 'info', title: `通知 ${i}`, message: '' })
    })
    const badge = page.getByTestId('bell-badge')
    await badge.waitFor({ timeout: 5000 })
    const icon = await page.getByTestId('bell').locator('svg').boundingBox()
    const box = await badge.boundingBox()
    assert.ok(icon && box, 'bell icon and badge are drawn')
    assert.equal(overlaps(icon, box), false, `badge ${JSON.stringify(box)} covers icon ${JSON.stringify(icon)}`)
    await saveScreenshot(page, `shell-titlebar-badge-${mode}`)
    await page.close()
  })
}

test('a page opened without the token says so, and shows no sign-in form', async () => {
  const { context, close } = await startBrowser() // a fresh profile: nobody signed in, no guest
  const page = await context.newPage()
  await page.goto(program.origin + '/')
  const cover = page.getByTestId('connection-cover')
  await cover.waitFor({ timeout: 10000 })
  assert.match(await cover.innerText(), /访问令牌/)
  assert.match(await cover.innerText(), /完整地址/)
  assert.equal(await page.getByRole('button', { name: '登录', exact: true }).count(), 0)
  assert.equal(await page.getByRole('button', { name: '游客模式' }).count(), 0)
  await saveScreenshot(page, 'shell-no-token')
  await close()
})

test('a program that quits under the page shows the lost connection', async () => {
  const page = await guestPage()
  await program.proc.kill('SIGTERM')
  await new Promise((r) => program.proc.once('exit', r))
  const cover = page.getByTestId('connection-cover')
  await cover.waitFor({ timeout: 15000 })
  assert.match(await cover.innerText(), /程序已退出/)
  await saveScreenshot(page, 'shell-program-quit')
  await page.close()
})
