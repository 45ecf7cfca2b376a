// The downloads page against the real program and the stand-in's object storage: the empty
// state, a typed save folder, one transfer shown, paused, resumed, completed and cleared,
// and cancelling the tasks still waiting for a slot.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser, saveScreenshot, useTheme } from './harness.mjs'
import { startStandin } from './standin.mjs'

let standin
let program
let browser
let page

before(async () => {
  standin = await startStandin()
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  await useTheme(browser.context, 'suzhi', 'light')
  await browser.context.addInitScript(() => localStorage.setItem('guest_mode', '1'))
  page = await browser.context.newPage()
  await page.goto(program.url + '#/downloads')
  await page.waitForSelector('[aria-label="保存目录"]', { timeout: 20000 })
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

const fileUrl = (name, size, rate) => `${standin.url}/storage/files/${name}?size=${size}&rate=${rate}`
const enqueue = (url, name) => page.evaluate(([u, n]) => window.__quivlet.enqueueDownload(u, n, 'map'), [url, name])
const card = (name) => page.locator('[data-testid="task-card"]', { has: page.locator(`strong:text-is("${name}")`) })
const statusOf = (name) => card(name).locator('[data-testid="task-status"]').innerText()
async function waitStatus(name, label, timeout = 20000) {
  await card(name).locator(`[data-testid="task-status"]:text-is("${label}")`).waitFor({ timeout })
}

async function darkShot(name) {
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'suzhi-dark'))
  await page.waitForTimeout(400) // colour transitions settle
  await saveScreenshot(page, name + '-dark')
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'suzhi-light'))
}

test('no task shows the empty text; the folder is typed where no dialog opens', async () => {
  await page.getByText('暂无下载任务').waitFor()
  await saveScreenshot(page, 'downloads-empty-light')
  await page.getByRole('button', { name: '设置', exact: true }).click()
  // Headless: the pick fails, its message shows and a field takes the path instead.
  const field = page.locator('input[name="download-dir"]')
  await field.waitFor()
  assert.ok((await page.locator('[aria-label="保存目录"] [role="alert"]').innerText()).length > 0)
  // A folder that does not exist is refused with the back end's reason, next to the field.
  await field.fill(join(program.home, 'dl'))
  await page.getByRole('button', { name: '保存', exact: true }).click()
  await page.locator('[aria-label="保存目录"] [role="alert"]', { hasText: '目录不存在' }).waitFor()
  mkdirSync(join(program.home, 'dl'))
  await page.getByRole('button', { name: '保存', exact: true }).click()
  await page.locator('[data-testid="download-dir"]', { hasText: join(program.home, 'dl') }).waitFor()
  assert.equal(await page.evaluate(() => window.__quivlet.api.GetDownloadDir()), join(program.home, 'dl'))
})

test('a download is shown, paused, resumed, completed and cleared', async () => {
  const size = 3 * 1024 * 1024
  await enqueue(fileUrl('sample.bin', size, 393216), 'sample.bin')
  await waitStatus('sample.bin', '下载中')
  // A few polls give the speed graph its line.
  await card('sample.bin').locator('[data-testid="speed-graph"]').waitFor({ timeout: 10000 })
  assert.match(await card('sample.bin').locator('[data-testid="task-size"]').innerText(), / \/ 3\.0 MB$/)
  await saveScreenshot(page, 'downloads-running-light')
  await darkShot('downloads-running')

  await card('sample.bin').getByRole('button', { name: '暂停' }).click()
  await waitStatus('sample.bin', '已暂停')
  const held = await card('sample.bin').locator('[data-testid="task-size"]').innerText()
  await page.waitForTimeout(1500)
  await page.getByRole('button', { name: '刷新' }).click().catch(() => {})
  assert.equal(await card('sample.bin').locator('[data-testid="task-size"]').innerText(), held, 'a paused task does not grow')

  await card('sample.bin').getByRole('button', { name: '继续' }).click()
  await waitStatus('sample.bin', '已完成', 30000)
  assert.equal(await card('sample.bin').locator('[data-testid="task-size"]').innerText(), '3.0 MB')
  // The resumed file holds every byte once, in order.
  const data = readFileSync(join(program.home, 'dl', 'sample.bin'))
  assert.equal(data.length, size)
  for (let i = 0; i < size; i += 4099) assert.equal(data[i], i % 251, `byte ${i}`)

  await page.getByRole('button', { name: '清除已完成/失败' }).click()
  await page.getByText('暂无下载任务').waitFor()
})

test('cancelling the tasks waiting for a slot leaves the running ones', async () => {
  const names = Array.from({ length: 7 }, (_, i) => `slow-${i}.bin`)
  for (const n of names) await enqueue(fileUrl(n, 64 * 1024 * 1024, 65536), n)
  await page.waitForFunction(() => document.querySelectorAll('[data-status="running"]').length === 5, null, { timeout: 20000 })
  assert.equal(await page.locator('[data-status="pending"]').count(), 2)
  await page.getByRole('button', { name: '取消所有未开始' }).click()
  await page.getByRole('button', { name: '确认取消' }).click()
  // The waiting tasks leave the list; the running ones go on.
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="task-card"]').length === 5, null, { timeout: 10000 })
  assert.equal(await page.locator('[data-status="pending"]').count(), 0)
  assert.equal(await page.locator('[data-status="running"]').count(), 5)
  await saveScreenshot(page, 'downloads-cancel-pending-light')
  await darkShot('downloads-cancel-pending')
  // Each running task is cancelled from its own card.
  for (const n of names) {
    if ((await card(n).count()) && (await statusOf(n)) === '下载中') await card(n).getByRole('button', { name: '取消' }).click()
  }
  await page.waitForFunction(() => document.querySelectorAll('[data-status="canceled"]').length === 5, null, { timeout: 10000 })
  await page.getByRole('button', { name: '清除已完成/失败' }).click()
  await page.getByText('暂无下载任务').waitFor()
})
