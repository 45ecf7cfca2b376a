// The start page against the real program and the stand-in: the announcement opens once per
// announcement, the game is found in a scratch Steam tree under the program's HOME, and the
// game's Steam launch options are edited in a scratch localconfig.vdf (refused while a
// process named "steam" runs).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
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
  page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => localStorage.clear())
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

const dialog = () => page.locator('dialog[open]')

async function openStart() {
  await page.goto(program.url)
  await page.waitForSelector('[aria-label="启动方式"]', { timeout: 20000 })
}

test('the announcement opens once per announcement time, and again on request', async () => {
  // Not over the sign-in page: it waits until the user is in (here as a guest).
  await page.goto(program.url)
  await page.waitForSelector('form[aria-label="登录"]', { timeout: 20000 })
  await page.waitForTimeout(2000)
  assert.equal(await page.locator('[data-testid="announcement-content"]').count(), 0)
  await page.getByRole('button', { name: '游客模式' }).click()
  await dialog().waitFor({ timeout: 10000 })
  assert.match(await page.locator('[data-testid="announcement-content"]').innerText(), /欢迎使用本地替身服务/)
  assert.equal(await page.locator('[data-testid="announcement-time"]').innerText(), '2026-12-01 20:00')
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('announce-shown'))), ['2026-12-01 20:00'])
  await saveScreenshot(page, 'launcher-announcement-light')
  await page.getByRole('button', { name: '知道了' }).click()
  await dialog().waitFor({ state: 'detached' }).catch(() => {})

  // After a reload the same announcement stays closed.
  await openStart()
  await page.waitForTimeout(2000)
  assert.equal(await dialog().count(), 0)

  // The "公告" button opens it on request.
  await page.getByRole('button', { name: '公告', exact: true }).click()
  await page.locator('[data-testid="announcement-content"]').waitFor()
  await page.getByRole('button', { name: '知道了' }).click()

  // A new announcement opens by itself once more.
  await standin.putRecord('announcement', { content: '第二条公告', time: '2026-12-10 08:00' })
  await openStart()
  await page.locator('[data-testid="announcement-content"]', { hasText: '第二条公告' }).waitFor({ timeout: 10000 })
  assert.equal(await dialog().getAttribute('aria-label'), '公告')
  await page.getByRole('button', { name: '知道了' }).click()
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('announce-shown'))), ['2026-12-01 20:00', '2026-12-10 08:00'])
})

const STEAM = () => join(program.home, '.local', 'share', 'Steam')

test('a new user is told the game is missing, then detection finds it in the Steam library', async () => {
  await openStart()
  const hint = page.locator('[data-gap="game"]')
  await hint.waitFor({ timeout: 10000 })
  // The hint shows at once; the detection on arrival then fills in why it found nothing.
  await page.waitForFunction(() => document.querySelector('[data-gap="game"]')?.textContent.includes('未找到 Steam 客户端安装目录'), null, { timeout: 20000 })
  assert.match(await hint.innerText(), /Flatpak/)
  await saveScreenshot(page, 'launcher-new-user-light')

  const game = join(STEAM(), 'steamapps', 'common', 'Left 4 Dead 2')
  mkdirSync(game, { recursive: true })
  writeFileSync(join(game, 'hl2.sh'), '#!/bin/sh\n', { mode: 0o755 })
  writeFileSync(join(STEAM(), 'steamapps', 'appmanifest_550.acf'),
    '"AppState"\n{\n\t"appid"\t\t"550"\n\t"installdir"\t\t"Left 4 Dead 2"\n\t"StateFlags"\t\t"4"\n}\n')
  await page.getByRole('button', { name: '自动检测' }).click()
  await page.waitForFunction((p) => document.querySelector('input[name="game-path"]')?.value === p, join(game, 'hl2.sh'))
  await hint.waitFor({ state: 'detached' })
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('launch_config')))
  assert.equal(stored.gamePath, join(game, 'hl2.sh'))

  // A typed path gets the picker's name check.
  await page.fill('input[name="game-path"]', '/opt/game/steam.exe')
  await page.press('input[name="game-path"]', 'Enter')
  assert.match(await page.locator('[data-testid="game-path-error"]').innerText(), /当前选择的文件为 steam\.exe/)
  assert.equal((await page.evaluate(() => JSON.parse(localStorage.getItem('launch_config')))).gamePath, join(game, 'hl2.sh'))

  // Launch mode and argument tags are kept in the launch configuration.
  await page.locator('label', { hasText: '本地' }).click()
  await page.getByRole('button', { name: '-novid' }).click()
  await page.getByRole('button', { name: '+fps_max 0' }).click()
  const cfg = await page.evaluate(() => JSON.parse(localStorage.getItem('launch_config')))
  assert.deepEqual({ mode: cfg.mode, args: cfg.args }, { mode: 'local', args: '-novid +fps_max 0' })
})

test('the Steam launch options are read, saved into localconfig.vdf, and refused while Steam runs', async () => {
  const cfgDir = join(STEAM(), 'userdata', '12345678', 'config')
  mkdirSync(cfgDir, { recursive: true })
  mkdirSync(join(STEAM(), 'steamapps'), { recursive: true }) // a Steam folder even when the test before failed
  const cfgFile = join(cfgDir, 'localconfig.vdf')
  writeFileSync(cfgFile, '"UserLocalConfigStore"\n{\n\t"Software"\n\t{\n\t\t"Valve"\n\t\t{\n\t\t\t"Steam"\n\t\t\t{\n' +
    '\t\t\t\t"apps"\n\t\t\t\t{\n\t\t\t\t\t"550"\n\t\t\t\t\t{\n\t\t\t\t\t\t"LaunchOptions"\t\t"-novid"\n\t\t\t\t\t}\n' +
    '\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n')
  await openStart()
  const field = page.locator('input[name="steam-options"]')
  await page.waitForFunction(() => document.querySelector('input[name="steam-options"]')?.value === '-novid')
  await field.fill('-novid -high')
  await page.locator('form', { has: field }).getByRole('button', { name: '保存' }).click()
  await page.getByText('已保存到 Steam 配置').waitFor()
  assert.match(readFileSync(cfgFile, 'utf8'), /"LaunchOptions"\s+"-novid -high"/)
  await page.reload()
  await page.waitForFunction(() => document.querySelector('input[name="steam-options"]')?.value === '-novid -high', null, { timeout: 20000 })

  // A process named "steam": the back end refuses, the page says so and how to fix it.
  const bin = join(program.home, 'bin')
  mkdirSync(bin, { recursive: true })
  copyFileSync('/bin/sleep', join(bin, 'steam'))
  const steam = spawn(join(bin, 'steam'), ['60'], { stdio: 'ignore' })
  try {
    await new Promise((r) => setTimeout(r, 300))
    await field.fill('-console')
    await page.locator('form', { has: field }).getByRole('button', { name: '保存' }).click()
    const err = page.locator('[data-testid="steam-save-error"]')
    await err.waitFor()
    assert.match(await err.innerText(), /Steam 正在运行/)
    await page.locator('[data-gap="steam-running"]').waitFor()
    assert.match(readFileSync(cfgFile, 'utf8'), /"LaunchOptions"\s+"-novid -high"/, 'the file is left as it was')
    await saveScreenshot(page, 'launcher-steam-running-light')
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'suzhi-dark'))
    await page.waitForTimeout(400) // colour transitions settle
    await saveScreenshot(page, 'launcher-steam-running-dark')
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'suzhi-light'))
  } finally {
    steam.kill('SIGTERM')
  }
})

test('the terminal view is remembered', async () => {
  await openStart()
  await page.getByRole('tab', { name: '终端' }).click()
  await page.locator('[aria-label="命令终端"]').waitFor()
  await page.reload()
  await page.locator('[aria-label="命令终端"]').waitFor({ timeout: 20000 })
  assert.equal(await page.evaluate(() => localStorage.getItem('launcher-view')), 'terminal')
  await saveScreenshot(page, 'launcher-terminal-light')
  await page.locator('.term__line', { hasText: 'cd /downloads' }).click()
  await page.waitForFunction(() => location.hash === '#/downloads')
  await page.evaluate(() => localStorage.setItem('launcher-view', 'overview'))
})
