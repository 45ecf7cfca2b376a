// "L4D2 创意工坊" against the real program and the stand-in service: browsing and search,
// an item id that opens the item, the detail with its sanitised description, the streamed
// translation and its fallback, a favourite folder shared and resolved, and an item and its
// picture downloaded and installed into a scratch game folder, then marked installed.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser, startFileServer, TINY_PNG, shootBothThemes, signInWithForm } from './harness.mjs'
import { startStandin } from './standin.mjs'
import { addonInfo, addonList, makeGame, openAs, packAddon, parseAddonList } from './addons-helpers.mjs'

const PANDA = '3100000003'
const RUSTY = '3100000004'
const HD = '3100000006'
// 1×1 PNG
const PNG = TINY_PNG
const DESCRIPTION = [
  '[h1]Coach, now a panda[/h1]',
  '[quote=Ellis][quote=Nick]Nested quote[/quote]Outer quote[/quote]',
  '[spoiler]He keeps the hat[/spoiler]',
  '[list][*]Model[*]Textures[/list]',
  '[url=javascript:alert(1)]bad link[/url] [url]www.example.com/panda[/url]',
  '[img onerror=alert(1)]javascript:alert(2)[/img]<script>window.__pwned = 1</script>',
].join('\n')

let standin
let program
let browser
let files
let filesUrl
let g
const served = {}

before(async () => {
  standin = await startStandin()
  files = await startFileServer(served)
  filesUrl = files.url
  // Accelerators on loopback addresses where nothing listens: no picture request leaves the machine.
  program = await startProgram({
    QUIVLET_SERVICE_URL: standin.url,
    QUIVLET_UPDATE_URL: standin.url + '/storage',
    QUIVLET_IMAGE_HOSTS: '127.0.0.2,127.0.0.3,127.0.0.4',
  })
  browser = await startBrowser()
  g = makeGame(program.home)
  writeFileSync(g.list, addonList([]))
  const page = await browser.context.newPage()
  await page.goto(program.url)
  const vpk = await packAddon(page, program.token, g, 'panda-src.vpk', { 'addoninfo.txt': addonInfo('Coach as a Panda'), 'models/panda.txt': 'panda' })
  served[`/ws/${PANDA}.vpk`] = readFileSync(vpk)
  const { unlinkSync } = await import('node:fs')
  unlinkSync(vpk)
  await page.close()
  const hook = async (id, body) => {
    const r = await fetch(`${standin.url}/__standin/workshop/items/${id}`, { method: 'POST', body: JSON.stringify(body) })
    assert.equal(r.status, 204)
  }
  await hook(PANDA, { file_url: `${filesUrl}/ws/${PANDA}.vpk`, preview: `${filesUrl}/ws/${PANDA}.png`, description: DESCRIPTION })
  await hook(RUSTY, { description: '[standin:http-500] Rusty chainsaw skin' })
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
  await files?.close()
})

const shots = (page, name) => shootBothThemes(page, `tools-workshop-${name}`)

const cards = (page) => page.locator('[data-testid="item-grid"] .card').evaluateAll((els) => els.map((e) => e.dataset.id))
const detail = (page) => page.locator('dialog[open] [data-testid="workshop-detail"]')

let page

test('browses and searches the workshop; pictures go through the image stream', async () => {
  page = await openAs(browser, program, g.exe, '#/tools/workshop-browser', {
    guest: false,
    init: () => localStorage.setItem('ws_dl_route', 'steam'),
  })
  await signInWithForm(page, 'alice', 'alice-pass')
  await page.locator('[data-testid="item-grid"] .card').first().waitFor({ timeout: 20000 })
  assert.equal((await cards(page)).length, 7)
  const src = await page.locator(`.card[data-id="${PANDA}"] img`).getAttribute('src')
  assert.match(src, /img-stream\?.*u=https%3A%2F%2F127\.0\.0\.2%2F%3Furl%3D/)
  await page.getByLabel('图片线路').selectOption('steam')
  assert.equal(await page.locator(`.card[data-id="${PANDA}"] img`).getAttribute('src'), `${filesUrl}/ws/${PANDA}.png`)

  await page.getByLabel('搜索工坊').fill('panda')
  await page.getByRole('button', { name: '搜索' }).click()
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="item-grid"] .card').length === 1)
  assert.deepEqual(await cards(page), [PANDA])
  await page.locator('[data-tag="Sounds"]').click()
  await page.locator('[data-tag="Sounds"]').click() // excluded
  await page.getByLabel('搜索工坊').fill('')
  await page.getByRole('button', { name: '搜索' }).click()
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="item-grid"] .card').length === 6)
  assert.ok(!(await cards(page)).includes('3100000005'))
  await shots(page, 'browse')
})

test('an item number opens the item with its required items', async () => {
  await page.getByLabel('搜索工坊').fill(HD)
  await page.getByRole('button', { name: '搜索' }).click()
  await detail(page).waitFor()
  await page.locator('dialog[open] .q-modal__title', { hasText: 'HD Infected Textures' }).waitFor()
  const req = page.locator('dialog[open] section[aria-label="必需物品列表"]')
  assert.match(await req.innerText(), /Witch Music Replacement/)
  await req.locator('button[data-id="3100000005"]').click()
  await page.locator('dialog[open] .q-modal__title', { hasText: 'Witch Music Replacement' }).waitFor()
  await page.locator('dialog[open]').getByRole('button', { name: '关闭' }).last().click()
  await page.locator('dialog[open]').waitFor({ state: 'detached' })
})

test('the description is rendered from BBCode and nothing unsafe reaches the page', async () => {
  await page.getByLabel('搜索工坊').fill('')
  await page.getByRole('button', { name: '搜索' }).click()
  await page.locator(`.card[data-id="${PANDA}"] .card__open`).click()
  const desc = page.locator('dialog[open] [data-testid="description"]')
  await desc.waitFor()
  assert.equal(await desc.locator('h3').innerText(), 'Coach, now a panda')
  assert.equal(await desc.locator('blockquote blockquote').count(), 1)
  assert.match(await desc.locator('blockquote').first().innerText(), /Ellis 写道：[\s\S]*Nick 写道：[\s\S]*Nested quote[\s\S]*Outer quote/)
  assert.equal(await desc.locator('.bb-spoiler').innerText(), 'He keeps the hat')
  assert.deepEqual(await desc.locator('li').allInnerTexts(), ['Model', 'Textures'])
  const hrefs = await desc.locator('a').evaluateAll((as) => as.map((a) => a.getAttribute('href')))
  assert.deepEqual(hrefs, ['https://www.example.com/panda'])
  assert.equal(await desc.locator('script, img').count(), 0)
  assert.equal(await page.evaluate(() => window.__pwned), undefined)
  // A link opens outside the window: the page stays where it is.
  const before = page.url()
  const popup = page.context().waitForEvent('page', { timeout: 5000 }).catch(() => null)
  await desc.locator('a').click()
  const opened = await popup
  assert.equal(page.url(), before)
  if (opened) await opened.close()
  // Full-screen viewer: opens on the picture, Esc closes it and keeps the detail.
  await page.locator('dialog[open] .gallery__main').click()
  await page.locator('[data-testid="media-viewer"]').waitFor()
  await page.keyboard.press('Escape')
  await page.locator('[data-testid="media-viewer"]').waitFor({ state: 'detached' })
  assert.equal(await detail(page).count(), 1)
  await shots(page, 'detail')
})

test('title and description stream their translation; the source comes back on request', async () => {
  await page.locator('[data-testid="translate"]').click()
  await page.locator('dialog[open] .q-modal__title', { hasText: '【译】Coach as a Panda' }).waitFor({ timeout: 20000 })
  const desc = page.locator('dialog[open] [data-testid="description"]')
  await page.waitForFunction(() => document.querySelector('dialog[open] [data-testid="description"]')?.textContent.includes('【译】'))
  await page.locator('[data-testid="translate"]', { hasText: '显示原文' }).waitFor({ timeout: 20000 })
  // The translation keeps the markup: still a heading and a list.
  assert.equal(await desc.locator('li').count(), 2)
  await page.locator('[data-testid="translate"]', { hasText: '显示原文' }).click()
  await page.locator('dialog[open] .q-modal__title', { hasText: /^Coach as a Panda$/ }).waitFor()
  await shots(page, 'translated')
})

test('favourite into a new folder', async () => {
  await page.locator('dialog[open]').getByRole('button', { name: '收藏' }).click()
  const fav = page.locator('[data-testid="fav-panel"]')
  await fav.waitFor()
  await fav.getByLabel('新收藏夹名称').fill('熊猫合集')
  await fav.getByRole('button', { name: '新建并收藏' }).click()
  await fav.locator('label', { hasText: '熊猫合集（1）' }).waitFor()
  assert.equal(await fav.locator('label', { hasText: '熊猫合集（1）' }).locator('input').isChecked(), true)
})

test('downloads item and picture, installs them into the game and marks the item installed', async () => {
  await page.locator('dialog[open]').getByRole('button', { name: '下载', exact: true }).click()
  await page.locator('[data-testid="download-notice"]', { hasText: '已加入下载：物品文件与预览图' }).waitFor()
  await page.locator('[data-testid="detail-mark"]', { hasText: '已安装' }).waitFor({ timeout: 30000 })
  // The picture is the second download: wait for its installation too.
  for (let i = 0; i < 100 && !existsSync(join(g.addons, 'Coach as a Panda.png')); i++) await page.waitForTimeout(200)
  const names = readdirSync(g.addons)
  assert.ok(names.includes('Coach as a Panda.vpk'), names.join(','))
  assert.ok(names.includes('Coach as a Panda.png'), names.join(','))
  assert.deepEqual(readFileSync(join(g.addons, 'Coach as a Panda.png')), PNG)
  assert.deepEqual(readFileSync(join(g.addons, 'Coach as a Panda.vpk')), served[`/ws/${PANDA}.vpk`])
  assert.ok(parseAddonList(readFileSync(g.list, 'utf8')).some(([n]) => n === 'Coach as a Panda.vpk'))
  const notes = await page.evaluate(() => JSON.parse(localStorage.getItem('ovnq_desktop_notifications_v1') || '[]').map((n) => n.title))
  assert.ok(notes.includes('已自动安装工坊物品：Coach as a Panda.vpk'), notes.join('\n'))
  assert.ok(!notes.some((t) => t.startsWith('已安装，但记录同步失败')), notes.join('\n'))
  await shots(page, 'installed')
  await page.locator('dialog[open]').getByRole('button', { name: '关闭' }).last().click()
  await page.locator(`.card[data-id="${PANDA}"] [data-testid="card-mark"]`, { hasText: '已安装' }).waitFor()
  assert.ok(existsSync(join(g.addons, 'Coach as a Panda.vpk')))
})

test('a folder is shared and its code resolves', async () => {
  await page.getByRole('tab', { name: '收藏夹' }).click()
  const fav = page.locator('[data-testid="favourites"]')
  await fav.locator('button[data-folder="熊猫合集"]').waitFor()
  await page.locator(`[data-testid="favourites"] .card[data-id="${PANDA}"]`).waitFor()
  await fav.getByLabel('分享「熊猫合集」').check()
  await fav.getByRole('button', { name: '分享选中的收藏夹' }).click()
  const notice = fav.locator('[data-testid="fav-notice"]')
  await notice.waitFor()
  const code = (await notice.innerText()).replace('分享码：', '')
  assert.match(code, /^WS\w{6}$/)
  assert.match(await fav.locator('[data-testid="share-row"]').innerText(), new RegExp(code + '[\\s\\S]*熊猫合集（1）'))
  await fav.getByLabel('分享码').fill(code)
  await fav.getByRole('button', { name: '查看' }).click()
  const resolved = fav.locator('[data-testid="resolved"]')
  await resolved.waitFor()
  assert.match(await resolved.innerText(), new RegExp(`熊猫合集[\\s\\S]*#${PANDA}`))
  await shots(page, 'favourites')
})

test('a failed translation falls back to the source text', async () => {
  await page.getByRole('tab', { name: '浏览', exact: true }).click()
  await page.getByLabel('搜索工坊').fill(`https://steamcommunity.com/sharedfiles/filedetails/?id=${RUSTY}`)
  await page.getByRole('button', { name: '搜索' }).click()
  await detail(page).waitFor()
  await page.locator('dialog[open] [data-testid="description"]').waitFor()
  await page.locator('[data-testid="translate"]').click()
  await page.locator('[data-testid="translate-error"]').waitFor({ timeout: 20000 })
  assert.equal(await page.locator('[data-testid="translate-error"]').innerText(), '部分内容翻译失败，已显示原文')
  assert.equal(await page.locator('dialog[open] [data-testid="description"]').innerText(), '[standin:http-500] Rusty chainsaw skin')
  await shots(page, 'translate-failed')
  await page.locator('dialog[open]').getByRole('button', { name: '关闭' }).last().click()
  await page.getByRole('tab', { name: '浏览记录' }).click()
  await page.locator(`[data-testid="item-grid"] .card[data-id="${RUSTY}"]`).waitFor()
  assert.equal((await cards(page))[0], RUSTY)
  await page.close()
})
