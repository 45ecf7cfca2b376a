// The history page against the real program: entries newest first, connecting from an entry,
// "移除", "清空历史" after a confirmation, and "暂无历史记录".
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser, callInPage, saveScreenshot } from './harness.mjs'

let program, browser, bin

before(async () => {
  // The program's home is made by the harness; the fake xdg-open lives beside it.
  const { mkdtempSync } = await import('node:fs')
  const { tmpdir } = await import('node:os')
  bin = mkdtempSync(join(tmpdir(), 'quivlet-history-bin-'))
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\necho "$1" >> '${join(bin, 'opened.txt')}'\n`)
  chmodSync(join(bin, 'xdg-open'), 0o755)
  program = await startProgram({ PATH: `${bin}:${process.env.PATH}` })
  browser = await startBrowser()
  await browser.context.addInitScript(() => localStorage.setItem('guest_mode', '1'))
})

after(async () => {
  await browser?.close()
  await program?.stop()
  if (bin) (await import('node:fs')).rmSync(bin, { recursive: true, force: true })
})

async function openHistory(page) {
  await page.goto(program.url.replace(/#.*$/, '') + '#/history')
  await page.getByRole('button', { name: '清空历史' }).waitFor({ timeout: 30000 })
}

test('history lists, connects, removes and clears', async () => {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  for (const a of ['127.0.0.1:27015', '127.0.0.1:27016', '127.0.0.1:27017']) {
    const r = await callInPage(page, 'AddHistory', [a], program.token)
    assert.equal(r.status, 200)
    await new Promise((res) => setTimeout(res, 1100)) // distinct timestamps (seconds)
  }
  await openHistory(page)
  const rows = page.locator('li[data-address]')
  await rows.first().waitFor()
  assert.deepEqual(await rows.evaluateAll((l) => l.map((e) => e.dataset.address)), ['127.0.0.1:27017', '127.0.0.1:27016', '127.0.0.1:27015'])

  for (const mode of ['light', 'dark']) {
    await page.evaluate((m) => localStorage.setItem('app-theme', JSON.stringify({ visual: 'suzhi', mode: m })), mode)
    await page.reload()
    await rows.first().waitFor()
    await saveScreenshot(page, `servers-history-${mode}`)
  }

  // Connecting from an entry moves it to the top and asks for steam://connect.
  await page.locator('li[data-address="127.0.0.1:27015"]').getByRole('button', { name: '连接服务器' }).click()
  await page.waitForFunction(() => document.querySelector('li[data-address]')?.getAttribute('data-address') === '127.0.0.1:27015')
  const opened = join(bin, 'opened.txt')
  for (let i = 0; i < 50 && !existsSync(opened); i++) await new Promise((r) => setTimeout(r, 100))
  assert.match(readFileSync(opened, 'utf8'), /steam:\/\/connect\/127\.0\.0\.1:27015/)

  await page.locator('li[data-address="127.0.0.1:27016"]').getByRole('button', { name: '移除' }).click()
  await page.locator('li[data-address="127.0.0.1:27016"]').waitFor({ state: 'detached' })
  assert.equal(await rows.count(), 2)

  // Clearing asks first; cancelling keeps everything.
  await page.getByRole('button', { name: '清空历史' }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.getByRole('button', { name: '取消' }).click()
  assert.equal(await rows.count(), 2)
  await page.getByRole('button', { name: '清空历史' }).click()
  await dialog.getByRole('button', { name: '清空', exact: true }).click()
  await page.getByText('暂无历史记录').waitFor()
  const left = await callInPage(page, 'GetHistory', [], program.token)
  assert.deepEqual(left.body.result ?? [], [])
  await page.reload()
  await page.getByText('暂无历史记录').waitFor()
  await page.close()
})
