// The installed-campaigns page against the real program: a scratch game folder holding a
// complete campaign and one with missing components (the stand-in's map packages), the
// scan's progress, search, change-map codes and the empty and failing states.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { inflateRawSync } from 'node:zlib'
import { readFileSync } from 'node:fs'
import { startProgram, startBrowser, shootBothThemes } from './harness.mjs'
import { startStandin } from './standin.mjs'

const PACKAGES = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tools', 'standin', 'data', 'storage', 'maps')

/** The VPK files of one of the stand-in's map packages (deflated or stored ZIP entries). */
function vpksOf(zipName) {
  const buf = readFileSync(join(PACKAGES, zipName))
  const out = []
  for (let at = 0; buf.readUInt32LE(at) === 0x04034b50; ) {
    const method = buf.readUInt16LE(at + 8)
    const size = buf.readUInt32LE(at + 18)
    const nameLen = buf.readUInt16LE(at + 26)
    const extra = buf.readUInt16LE(at + 28)
    const name = buf.subarray(at + 30, at + 30 + nameLen).toString()
    const start = at + 30 + nameLen + extra
    const data = buf.subarray(start, start + size)
    if (name.endsWith('.vpk')) out.push([name.split('/').pop(), method === 8 ? inflateRawSync(data) : data])
    at = start + size
  }
  return out
}

let standin
let program
let browser
let exe

before(async () => {
  standin = await startStandin()
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  const game = join(program.home, 'game')
  const addons = join(game, 'left4dead2', 'addons')
  mkdirSync(addons, { recursive: true })
  writeFileSync(join(game, 'left4dead2.exe'), 'game')
  for (const zip of ['dead_before_dawn.zip', 'urban_flight.zip']) for (const [name, data] of vpksOf(zip)) writeFileSync(join(addons, name), data)
  writeFileSync(join(addons, 'broken.vpk'), 'not a package')
  exe = join(game, 'left4dead2.exe')
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

async function openMyMaps(gamePath) {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate((exe) => {
    localStorage.clear()
    localStorage.setItem('guest_mode', '1')
    if (exe) localStorage.setItem('launch_config', JSON.stringify({ gamePath: exe, anyPath: '', mode: 'local', args: '-novid' }))
  }, gamePath)
  await page.goto(program.url)
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  await page.goto(program.url + '#/maps/my-maps')
  return page
}

const shoot = (page, name) => shootBothThemes(page, name)

test('the scan lists the campaigns, flags missing components and copies change-map codes', async () => {
  const page = await openMyMaps(exe)
  const list = page.getByRole('listbox', { name: '已安装的战役' })
  await list.waitFor({ timeout: 30000 })
  const summary = await page.locator('.summary').innerText()
  assert.match(summary, /3 个 VPK · 2 个战役/)
  assert.ok((await page.locator('details.warn').innerText()).includes('1 条解析提示'))
  assert.equal(await list.getByRole('option').count(), 2)

  await list.getByRole('option', { name: /Urban Flight/ }).click()
  const detail = page.locator('article.cd')
  await detail.getByText('检测到运行必需组件缺失').waitFor()
  const text = await detail.innerText()
  assert.ok(text.includes('6 / 6 项引用的资源没有任何已安装的包提供'), text)
  assert.ok(text.includes('缺少章节：uf2_rooftops'), text)
  assert.ok(text.includes('uf.vpk'), text)
  assert.ok((await list.getByRole('option', { name: /Urban Flight/ }).innerText()).includes('缺组件'))
  await shoot(page, 'maps-mymaps-missing')

  // Arrow keys move the choice; the complete campaign has no warning.
  await list.focus()
  await page.keyboard.press('ArrowUp')
  await detail.getByRole('heading', { name: /Dead Before Dawn/ }).waitFor()
  assert.equal(await detail.getByText('检测到运行必需组件缺失').count(), 0)
  assert.ok((await detail.innerText()).includes('评分'))

  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'])
  await detail.getByRole('button', { name: 'map dbd2_parking' }).click()
  await detail.getByText('已复制').waitFor()
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'map dbd2_parking')
  // Starting a local game is offered in the local launch mode.
  assert.equal(await detail.getByRole('button', { name: '本地开始第一章' }).isEnabled(), true)

  await page.getByLabel('搜索战役').fill('rooftops')
  await page.waitForFunction(() => document.querySelectorAll('[role="listbox"] [role="option"]').length === 1)
  await page.getByLabel('搜索战役').fill('no such campaign')
  await page.getByText('没有符合条件的战役').waitFor()
  await page.close()
})

test('without a game path the page says where to set it; an unreadable add-on folder is reported', async () => {
  let page = await openMyMaps('')
  await page.getByText('游戏路径未设置，请先在启动页→菜单→本地路径中配置').waitFor({ timeout: 20000 })
  assert.equal(await page.getByRole('link', { name: '去设置' }).count(), 1)
  await shoot(page, 'maps-mymaps-no-path')
  await page.close()

  page = await openMyMaps(join(program.home, 'nowhere', 'left4dead2.exe'))
  const alert = page.locator('[role="alert"]', { hasText: '无法读取 addons 目录' })
  await alert.waitFor({ timeout: 20000 })
  await page.close()
})
