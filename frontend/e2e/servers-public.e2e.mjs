// The public servers page against the real program and the stand-in service: the list,
// search, modes, sorting, paging, presets, custom rules and their share code, the local data
// source with fake game servers on loopback, the connect check and its prompt.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, chmodSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startProgram, startBrowser, saveScreenshot, useTheme } from './harness.mjs'
import { startStandin } from './standin.mjs'
import { startFakeServers } from './fakeA2S.mjs'

const STANDIN_DATA = fileURLToPath(new URL('../../tools/standin/data', import.meta.url))
const FAKE_COUNT = 24

let work, fakes, standin, program, browser, mirror
const mirrorHits = []
let servers = []

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'quivlet-servers-'))
  const listed = JSON.parse(readFileSync(join(STANDIN_DATA, 'public_servers.json'), 'utf8'))
  fakes = await startFakeServers(
    listed.slice(0, FAKE_COUNT).map((s, i) => ({
      name: `本地 #${i}`,
      map: s.map || 'c1m1_hotel',
      keywords: s.keywords,
      max: 8,
      players: Array.from({ length: i % 7 }, (_, k) => ({ name: `玩家${i}-${k}`, score: k, duration: 60 * k })),
    })),
  )
  // Every address of the list is on loopback: the first ones answer, the rest stay silent.
  servers = listed.map((s, i) => ({ ...s, server_address: i < FAKE_COUNT ? fakes.servers[i].address : `127.0.0.2:${20000 + i}` }))
  const data = join(work, 'data')
  cpSync(STANDIN_DATA, data, { recursive: true })
  writeFileSync(join(data, 'public_servers.json'), JSON.stringify(servers))

  // The map mirror: answers every package with a small body and remembers what was asked.
  mirror = createServer((req, res) => {
    mirrorHits.push(decodeURIComponent(req.url))
    res.writeHead(200, { 'Content-Type': 'application/zip', 'Content-Length': '4' }).end('PK\x05\x06')
  })
  await new Promise((r) => mirror.listen(0, '127.0.0.1', r))

  // "steam://connect/…" goes to xdg-open: this one writes it down instead.
  const bin = join(work, 'bin')
  mkdirSync(bin)
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\necho "$1" >> '${join(work, 'opened.txt')}'\n`)
  chmodSync(join(bin, 'xdg-open'), 0o755)
  mkdirSync(join(work, 'game', 'left4dead2', 'addons'), { recursive: true })

  standin = await startStandin({ dataDir: data })
  program = await startProgram({
    QUIVLET_SERVICE_URL: standin.url,
    QUIVLET_UPDATE_URL: standin.url + '/storage',
    QUIVLET_IMAGE_HOSTS: '127.0.0.1:9,127.0.0.1:9,127.0.0.1:9',
    PATH: `${bin}:${process.env.PATH}`,
  })
  browser = await startBrowser()
  const port = mirror.address().port
  await browser.context.addInitScript((p) => {
    window.__OVNQ_MAP_MIRROR__ = `http://127.0.0.1:${p}`
    localStorage.setItem('guest_mode', '1')
  }, port)
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
  await fakes?.close()
  await new Promise((r) => (mirror ? mirror.close(r) : r()))
  if (work) rmSync(work, { recursive: true, force: true })
})

async function openPublic(setup) {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate((s) => {
    for (const k of Object.keys(localStorage)) if (k !== 'guest_mode' && k !== 'app-theme') localStorage.removeItem(k)
    for (const [k, v] of Object.entries(s ?? {})) localStorage.setItem(k, v)
  }, setup)
  await page.goto(program.url.replace(/#.*$/, '') + '#/public-servers')
  await page.reload()
  await page.locator('.item[data-address]').first().waitFor({ timeout: 20000 })
  return page
}

const count = async (page) => Number((await page.locator('.slv__count').innerText()).match(/\d+/)[0])
const shownNames = (page) => page.locator('.item[data-address] .item__name').allInnerTexts()

test('the whole list loads, searches, filters by mode, sorts and pages', async () => {
  const page = await openPublic()
  assert.equal(await count(page), servers.length)
  assert.equal(await page.locator('.slv__pager').innerText().then((t) => t.includes('第 1 / 2 页')), true)

  // "/" focuses the search box.
  await page.locator('.page__desc').click()
  await page.keyboard.press('/')
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '搜索服务器')
  const target = servers.find((s) => s.name && s.online && s.name.length > 6)
  await page.keyboard.type(target.name)
  await page.waitForFunction((n) => document.querySelector('.item[data-address] .item__name')?.textContent === n, target.name)
  assert.ok((await count(page)) < servers.length)
  await page.fill('input[aria-label="搜索服务器"]', '')

  // Only versus: every mode except 对抗 switched off.
  for (const label of ['写实', '战役', '生存', '清道夫', '其他']) await page.getByRole('button', { name: label, exact: true }).click()
  const versus = await count(page)
  assert.ok(versus > 0 && versus < servers.length)
  const tags = await page.locator('.item[data-address] .item__tag').allInnerTexts()
  assert.ok(tags.length > 0 && tags.every((t) => t === '对抗'), tags.join(','))
  for (const label of ['写实', '战役', '生存', '清道夫', '其他']) await page.getByRole('button', { name: label, exact: true }).click()
  assert.equal(await count(page), servers.length)

  // Most players first.
  await page.getByRole('button', { name: '人多在前' }).click()
  const counts = (await page.locator('.item[data-address] .item__count').allInnerTexts()).map((t) => Number(t.split('/')[0]))
  assert.deepEqual(counts, [...counts].sort((a, b) => b - a))
  assert.equal(counts[0], Math.max(...servers.filter((s) => s.online).map((s) => s.players_online)))

  // Paging, clamped at both ends.
  await page.getByRole('button', { name: '下一页' }).click()
  await page.getByText('第 2 / 2 页').waitFor()
  assert.equal(await page.getByRole('button', { name: '下一页' }).isDisabled(), true)
  await page.getByRole('button', { name: '上一页' }).click()
  await page.getByText('第 1 / 2 页').waitFor()
  assert.equal(await page.getByRole('button', { name: '上一页' }).isDisabled(), true)

  // The players filter: empty servers only.
  await page.getByRole('button', { name: '空服', exact: true }).click()
  assert.equal(await count(page), servers.filter((s) => !s.online || s.players_online === 0).length)
  await page.close()
})

test('custom rules keep a white-listed address and travel as a share code', async () => {
  const page = await openPublic()
  const keep = servers[3].server_address
  await page.getByRole('button', { name: /自定义筛选规则/ }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.getByLabel('白名单 IP 规则').fill(keep)
  await dialog.getByRole('button', { name: '复制解析码' }).click()
  await dialog.getByRole('button', { name: '已复制' }).waitFor()
  const code = await dialog.getByLabel('解析码').inputValue()
  assert.match(code, /^L4D2RULE1\.[A-Za-z0-9_-]+$/)
  await dialog.getByRole('button', { name: '应用' }).click()
  await page.waitForFunction(() => document.querySelector('.slv__count')?.textContent?.includes('共 1 个'))
  assert.equal(await page.locator('.item[data-address]').getAttribute('data-address'), keep)
  await page.getByRole('button', { name: '自定义筛选规则（已启用）' }).waitFor()

  // Clearing and applying brings the whole list back; importing the code restores the rule.
  await page.getByRole('button', { name: /自定义筛选规则/ }).click()
  await dialog.getByRole('button', { name: '清空全部' }).click()
  assert.equal(await dialog.getByLabel('白名单 IP 规则').inputValue(), '')
  await dialog.getByLabel('解析码').fill('NOT-A-CODE')
  await dialog.getByRole('button', { name: '导入解析码' }).click()
  await dialog.getByText('解析码无效或格式不正确').waitFor()
  await dialog.getByLabel('解析码').fill(code)
  await dialog.getByRole('button', { name: '导入解析码' }).click()
  assert.equal(await dialog.getByLabel('白名单 IP 规则').inputValue(), keep)
  await dialog.getByRole('button', { name: '清空当前' }).click()
  await dialog.getByRole('button', { name: '应用' }).click()
  await page.waitForFunction((n) => document.querySelector('.slv__count')?.textContent?.includes(`共 ${n} 个`), servers.length)
  await page.close()
})

test('the local data source streams rows and counters from the fake servers', async () => {
  const page = await openPublic()
  await page.getByRole('button', { name: '本地', exact: true }).click()
  await page.locator('.slv__counter').waitFor()
  await page.waitForFunction(() => /已查询 \d+ \/ \d+ · 在线 \d+/.test(document.querySelector('.slv__counter')?.textContent ?? ''))
  // The run ends (every silent address times out) with the counters of the answers.
  await page.waitForFunction((n) => {
    const t = (document.querySelector('.slv__counter')?.textContent ?? '').trim()
    return !t.startsWith('本地查询中') && t.includes(`/ ${n}`)
  }, servers.length, { timeout: 60000 })
  const text = await page.locator('.slv__counter').innerText()
  const online = Number(text.match(/在线 (\d+)/)[1])
  assert.equal(online, FAKE_COUNT, text)
  await page.fill('input[aria-label="搜索服务器"]', '本地 #')
  await page.waitForFunction((n) => document.querySelector('.slv__count')?.textContent?.includes(`共 ${n} 个`), FAKE_COUNT)
  const names = await shownNames(page)
  assert.ok(names.every((n) => n.startsWith('本地 #')), names.join(','))
  // Silent addresses are offline rows named by their address.
  await page.fill('input[aria-label="搜索服务器"]', '127.0.0.2:20030')
  await page.locator('.item[data-address="127.0.0.2:20030"] .item__off').waitFor()
  assert.equal(await page.locator('.item[data-address="127.0.0.2:20030"] .item__name').innerText(), '127.0.0.2:20030')
  assert.equal(await page.evaluate(() => localStorage.getItem('l4d2_global_data_source_v1')), 'local')
  await page.getByRole('button', { name: '云端', exact: true }).click()
  await page.close()
})

test('connecting checks the map: official maps join at once, a missing one prompts with download lines', async () => {
  const game = join(work, 'game', 'left4dead2.exe')
  const page = await openPublic({ launch_config: JSON.stringify({ gamePath: game, anyPath: '', mode: 'steam', args: '' }) })
  const official = servers.find((s) => s.online && s.map === 'c1m1_hotel')
  const third = servers.find((s) => s.online && s.map === 'uf1_boulevard')
  const opened = () => (existsSync(join(work, 'opened.txt')) ? readFileSync(join(work, 'opened.txt'), 'utf8') : '')

  await page.fill('input[aria-label="搜索服务器"]', official.server_address)
  await page.locator(`.item[data-address="${official.server_address}"]`).getByRole('button', { name: '连接服务器' }).click()
  await waitFor(() => opened().includes(`steam://connect/${official.server_address}`))

  await page.fill('input[aria-label="搜索服务器"]', third.server_address)
  await page.locator(`.item[data-address="${third.server_address}"]`).getByRole('button', { name: '连接服务器' }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.getByRole('heading', { name: '本机未检测到此地图' }).waitFor({ timeout: 20000 })
  await dialog.getByText('城市航班').first().waitFor()
  await dialog.getByRole('button', { name: '直接下载 [Cloudflare]' }).waitFor()
  await saveScreenshot(page, 'servers-public-connect-prompt')
  await dialog.getByRole('button', { name: '直接下载 [三网优化]' }).click()
  await waitFor(() => mirrorHits.includes('/map/城市航班.zip'))
  await dialog.getByText(/下载中|正在自动安装|通过重启游戏/).first().waitFor()
  await dialog.getByRole('button', { name: '直接进入' }).click()
  await waitFor(() => opened().includes(`steam://connect/${third.server_address}`))

  const history = await page.evaluate(async () => window.__quivlet.api.GetHistory())
  assert.deepEqual(new Set(history.map((h) => h.address)), new Set([official.server_address, third.server_address]))
  await page.close()
})

test('the side panel shows the live server and its map', async () => {
  const page = await openPublic()
  const s = servers[5]
  await page.fill('input[aria-label="搜索服务器"]', s.server_address)
  await page.locator(`.item[data-address="${s.server_address}"]`).click()
  const panel = page.locator('aside[aria-label="服务器详情"]')
  await panel.getByText('本地 #5').first().waitFor({ timeout: 20000 })
  assert.equal(await panel.locator('.side__players tbody tr').count(), 5)
  await saveScreenshot(page, 'servers-public-side-panel')
  // Keyboard: Escape closes, Enter on the focused list opens it again.
  await page.keyboard.press('Escape')
  await panel.waitFor({ state: 'detached' })
  await page.locator('[role="listbox"]').focus()
  await page.keyboard.press('Enter')
  await panel.waitFor()
  await page.close()
})

test('presets save and apply for a signed-in member', async () => {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => localStorage.removeItem('guest_mode'))
  await page.addInitScript(() => localStorage.removeItem('guest_mode'))
  await page.reload()
  await page.fill('input[name="username"]', 'alice')
  await page.fill('input[name="password"]', 'alice-pass')
  await page.click('button[type="submit"]')
  await page.locator('form[aria-label="登录"]').waitFor({ state: 'detached' })
  await page.goto(program.url.replace(/#.*$/, '') + '#/public-servers')
  await page.locator('.item[data-address]').first().waitFor({ timeout: 20000 })

  await page.getByRole('button', { name: '人少在前' }).click()
  await page.getByRole('button', { name: '在服', exact: true }).click()
  await page.getByRole('button', { name: '方案配置' }).click()
  await page.getByRole('button', { name: '+ 保存当前方案' }).click()
  await page.getByLabel('方案名称').fill('只看有人')
  await page.getByRole('button', { name: '保存', exact: true }).click()
  await page.getByRole('button', { name: '只看有人', exact: true }).waitFor()
  const filtered = await count(page)

  await page.getByRole('button', { name: '全部', exact: true }).click()
  await page.getByRole('button', { name: '默认', exact: true }).click()
  assert.equal(await count(page), servers.length)
  await page.getByRole('button', { name: '只看有人', exact: true }).click()
  assert.equal(await count(page), filtered)
  assert.equal(await page.getByRole('button', { name: '人少在前' }).getAttribute('aria-pressed'), 'true')
  const stored = await page.evaluate(async () => window.__quivlet.api.GetFilterPresets())
  assert.deepEqual(stored.data.map((p) => [p.name, p.sort_order, p.show_empty]), [['只看有人', 'players_asc', false]])
  await page.close()
})

test('screenshots of the bar and card views, light and dark', async () => {
  for (const mode of ['light', 'dark']) {
    await useTheme(browser.context, 'suzhi', mode)
    for (const view of ['bar', 'card']) {
      const page = await openPublic({ l4d2_global_view_mode_v1: view })
      await page.waitForTimeout(300)
      await saveScreenshot(page, `servers-public-${view}-${mode}`)
      await page.close()
    }
  }
})

async function waitFor(cond, ms = 15000) {
  const end = Date.now() + ms
  while (!cond()) {
    if (Date.now() > end) throw new Error('condition not met in time')
    await new Promise((r) => setTimeout(r, 100))
  }
}
