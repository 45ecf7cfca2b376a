// The server groups page and a group's server list against the real program and the stand-in
// service: group names without markup, search, following a group by its share link (the user's
// file in ~/.quivlet), the group page with its dashboard, map panel, details, link, title and
// local data source, favourite groups of a member, and the pages without a reachable service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startProgram, startBrowser, saveScreenshot, useTheme, startFileServer } from './harness.mjs'
import { startStandin } from './standin.mjs'
import { startFakeServers } from './fakeA2S.mjs'
import { tinyPng } from './gamefiles.mjs'

const STANDIN_DATA = fileURLToPath(new URL('../../tools/standin/data', import.meta.url))
const OWLS = 'Night Owls'

let work, fakes, files, standin, program, browser
let groups = []

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'quivlet-groups-'))
  // Pictures without a .png name, so the file server answers them with these bodies.
  files = await startFileServer({ '/bg': tinyPng(16, 9, [70, 96, 130]), '/shot': tinyPng(16, 9, [120, 150, 110]) })
  groups = JSON.parse(readFileSync(join(STANDIN_DATA, 'groups.json'), 'utf8'))
  const owls = groups.find((g) => g.group_name === OWLS)
  fakes = await startFakeServers(owls.servers.map((s, i) => ({ name: `猫头鹰 #${i}`, map: s.map || 'c1m1_hotel', keywords: s.keywords, max: 8, players: [{ name: `鸮${i}`, score: i, duration: 60 }] })))
  let port = 21000
  for (const g of groups) {
    // Every address is on loopback: the group followed in the test answers, the others stay silent.
    g.servers = g.servers.map((s, i) => ({ ...s, server_address: g === owls ? fakes.servers[i].address : `127.0.0.2:${port++}` }))
  }
  const cats = groups.find((g) => g.group_name === '夜猫子')
  cats.page_title = '[color=#e5484d][b]夜猫子[/b][/color]<i>战术服</i>'
  owls.group_intro = '<b>Realism</b> every night &amp; weekend'
  owls.background_url = `${files.url}/bg`
  owls.group_images = [`${files.url}/shot`]
  const data = join(work, 'data')
  cpSync(STANDIN_DATA, data, { recursive: true })
  writeFileSync(join(data, 'groups.json'), JSON.stringify(groups))

  standin = await startStandin({ dataDir: data })
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'])
  // Pictures straight from their loopback address (no accelerator).
  await browser.context.addInitScript(() => localStorage.setItem('ws_img_route', 'steam'))
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
  await fakes?.close()
  await files?.close()
  if (work) rmSync(work, { recursive: true, force: true })
})

const base = (p) => p.url.replace(/#.*$/, '')
const section = (page, title) => page.locator(`section[aria-label="${title}"]`)
// The followed groups are the user's own file, in the program's scratch HOME.
const subsFile = () => join(program.home, '.quivlet', 'group_servers.json')
const count = async (page) => Number((await page.locator('.slv__count').innerText()).match(/\d+/)[0])

async function open(prog, route, { guest = true } = {}) {
  const page = await browser.context.newPage()
  if (guest) await page.addInitScript(() => localStorage.setItem('guest_mode', '1'))
  await page.goto(base(prog) + '#' + route)
  return page
}

async function signIn(page) {
  await page.evaluate(() => localStorage.removeItem('guest_mode'))
  await page.reload()
  await page.fill('input[name="username"]', 'alice')
  await page.fill('input[name="password"]', 'alice-pass')
  await page.click('form[aria-label="登录"] button[type="submit"]')
  await page.locator('form[aria-label="登录"]').waitFor({ state: 'detached' })
}

test('the group list shows names without markup and searches', async () => {
  const page = await open(program, '/dashboard')
  const all = section(page, '全部组服')
  await all.locator('.gcard').first().waitFor({ timeout: 20000 })
  assert.equal(await all.locator('.gcard').count(), groups.length)
  assert.equal(await all.locator('.gcard[data-group="夜猫子"] .gcard__title').innerText(), '夜猫子战术服')
  assert.ok(!(await page.locator('main').innerText()).includes('[color'))
  // The public group leads to the public list; the other groups to their own page.
  assert.equal(await all.locator('.gcard[data-group="公共服务器"] a').getAttribute('href'), '#/public-servers')
  assert.equal(await all.locator('.gcard[data-group="a/b team"] a').getAttribute('href'), '#/group/a%2Fb%20team')

  await page.getByLabel('搜索组服').fill('REALISM')
  await page.waitForFunction(() => document.querySelectorAll('section[aria-label="全部组服"] .gcard').length === 1)
  assert.equal(await all.locator('.gcard').getAttribute('data-group'), OWLS)
  await page.getByLabel('搜索组服').fill('没有这个组')
  await all.getByText('没有匹配的组服').waitFor()
  // Guests see no stars and the sign-in hint in place of favourites.
  await section(page, '收藏的组').getByText('登录站点账号后可收藏组服').waitFor()
  assert.equal(await page.locator('.gcard__star').count(), 0)
  await section(page, '我的组服').getByText('还没有订阅组服，粘贴组服分享链接即可订阅').waitFor()
  await page.close()
})

test('following a group by its link writes the file and opens its servers', async () => {
  const page = await open(program, '/dashboard')
  const mine = section(page, '我的组服')
  const link = page.getByLabel('组服链接')

  for (const [text, error] of [
    ['https://community.example/about', '链接不是组服页面，请粘贴组服分享链接'],
    ['community.example/servers/groups/公共服务器/', '这是公共服务器组，请到公服页面查看'],
    ['//community.example/servers/groups/Nobody/', '未找到组服「Nobody」，请确认链接是否正确'],
  ]) {
    await link.fill(text)
    await page.getByRole('button', { name: '检测', exact: true }).click()
    await mine.getByText(error).waitFor()
  }
  assert.equal(existsSync(subsFile()), false)

  await link.fill('https://community.example/servers/groups/Night%20Owls/')
  await page.getByRole('button', { name: '检测', exact: true }).click()
  await mine.locator('.follow__found').getByText('Night Owls Realism').waitFor()
  await mine.getByRole('button', { name: '保存', exact: true }).click()
  await mine.locator(`.gcard[data-group="${OWLS}"]`).waitFor()
  assert.equal(await link.inputValue(), '')
  assert.deepEqual(JSON.parse(readFileSync(subsFile(), 'utf8')), { groups: [{ group_name: OWLS, page_title: 'Night Owls Realism' }] })

  // The last followed group cannot be dropped: the file keeps at least one.
  await mine.getByRole('button', { name: `取消订阅 Night Owls Realism` }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.getByRole('button', { name: '取消订阅' }).click()
  await dialog.getByText('请先检测并指定至少一个组服').waitFor()
  await dialog.getByRole('button', { name: '取消', exact: true }).click()

  await mine.locator(`.gcard[data-group="${OWLS}"] a`).click()
  await page.waitForURL(/#\/group\/Night%20Owls$/)
  await page.locator('.item[data-address]').first().waitFor({ timeout: 20000 })
  const owls = groups.find((g) => g.group_name === OWLS)
  assert.equal(await count(page), owls.servers.length)
  assert.equal(await page.locator('.ghead__title').innerText(), 'Night Owls Realism')
  await page.locator('.ghead').getByText('站长').waitFor()
  // The dashboard's figures are the group's.
  const online = owls.servers.filter((s) => s.online)
  assert.equal(await page.locator('.dash__cell').nth(1).locator('dd').innerText(), String(owls.servers.length))
  assert.equal(await page.locator('.dash__cell').nth(2).locator('dd').innerText(), String(online.reduce((n, s) => n + s.players_online, 0)))
  await page.close()
})

test('the group page: map panel, details, link, title and the local data source', async () => {
  const page = await open(program, '/group/Night%20Owls')
  await page.locator('.item[data-address]').first().waitFor({ timeout: 20000 })
  const owls = groups.find((g) => g.group_name === OWLS)
  const all = await count(page)

  // The map panel keeps only servers on the picked maps; "全部地图" clears the choice.
  const chip = page.locator('.gmap__chip[data-map]').first()
  const map = await chip.getAttribute('data-map')
  await chip.click()
  const onMap = owls.servers.filter((s) => s.online && s.map.split(' [')[0].trim().toLowerCase() === map).length
  await page.waitForFunction((n) => document.querySelector('.slv__count')?.textContent?.includes(`共 ${n} 个`), onMap)
  assert.ok(onMap < all)
  await page.getByRole('button', { name: '全部地图' }).click()
  await page.waitForFunction((n) => document.querySelector('.slv__count')?.textContent?.includes(`共 ${n} 个`), all)

  // Details: intro without markup, the group's picture; folding is remembered per group.
  await page.locator('#group-details').getByText('Realism every night & weekend').waitFor()
  await page.locator('#group-details img').waitFor()
  await page.getByRole('button', { name: '收起详情' }).click()
  await page.locator('#group-details').waitFor({ state: 'detached' })
  assert.equal(await page.evaluate(() => localStorage.getItem('l4d2_group_detail_open_Night Owls')), 'close')
  await page.reload()
  await page.getByRole('button', { name: '展开详情' }).waitFor()
  assert.equal(await page.locator('#group-details').count(), 0)
  await page.getByRole('button', { name: '展开详情' }).click()
  assert.equal(await page.evaluate(() => localStorage.getItem('l4d2_group_detail_open_Night Owls')), 'open')
  // The group's own background.
  assert.equal(await page.locator('.gpage__bg img').getAttribute('src'), `${files.url}/bg`)

  await page.getByRole('button', { name: '复制链接' }).click()
  await page.getByRole('button', { name: '已复制' }).waitFor()
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${standin.url}/servers/groups/Night%20Owls/`)

  // The followed group's own title, written into the file.
  await page.getByRole('button', { name: '重命名' }).click()
  await page.getByLabel('订阅名称').fill('  猫头鹰写实  ')
  await page.locator('dialog[open]').getByRole('button', { name: '保存' }).click()
  await page.locator('dialog[open]').waitFor({ state: 'detached' })
  assert.equal(await page.locator('.ghead__title').innerText(), '猫头鹰写实')
  assert.deepEqual(JSON.parse(readFileSync(subsFile(), 'utf8')).groups, [{ group_name: OWLS, page_title: '猫头鹰写实' }])

  // The local data source asks every address of the group's address list.
  await page.getByRole('button', { name: '本地', exact: true }).click()
  await page.waitForFunction((n) => {
    const t = document.querySelector('.slv__counter')?.textContent ?? ''
    return !t.includes('本地查询中') && t.includes(`在线 ${n}`)
  }, owls.servers.length, { timeout: 30000 })
  const names = await page.locator('.item[data-address] .item__name').allInnerTexts()
  assert.ok(names.length > 0 && names.every((n) => n.startsWith('猫头鹰 #')), names.join(','))
  await page.getByRole('button', { name: '云端', exact: true }).click()

  // With the group backgrounds switched off in the settings the page keeps its own.
  await page.evaluate(() => localStorage.setItem('group-bg-enabled', 'false'))
  await page.reload()
  await page.locator('.item[data-address]').first().waitFor({ timeout: 20000 })
  assert.equal(await page.locator('.gpage__bg').count(), 0)
  await page.evaluate(() => localStorage.removeItem('group-bg-enabled'))
  await page.close()
})

test('a member stars groups on the groups page and on a group page', async () => {
  const page = await open(program, '/dashboard', { guest: false })
  await signIn(page)
  await page.goto(base(program) + '#/dashboard')
  const favs = section(page, '收藏的组')
  await favs.locator('.gcard[data-group="夜猫子"]').waitFor({ timeout: 20000 })
  assert.equal(await favs.locator('.gcard').count(), 1)

  const all = section(page, '全部组服')
  await all.getByRole('button', { name: '收藏 Slash Team' }).click()
  await favs.locator('.gcard[data-group="a/b team"]').waitFor()
  await all.getByRole('button', { name: '取消收藏 Slash Team' }).waitFor()
  await favs.getByRole('button', { name: '取消收藏 夜猫子战术服' }).click()
  await favs.locator('.gcard[data-group="夜猫子"]').waitFor({ state: 'detached' })

  // On the group page of a name with a slash.
  await favs.locator('.gcard[data-group="a/b team"] a').click()
  await page.waitForURL(/#\/group\/a%2Fb%20team$/)
  await page.getByRole('button', { name: '已收藏' }).click()
  await page.getByRole('button', { name: '收藏', exact: true }).waitFor()
  await page.getByRole('button', { name: '收藏', exact: true }).click()
  await page.getByRole('button', { name: '已收藏' }).waitFor()
  const stored = await page.evaluate(() => window.__quivlet.api.GetGroupFavorites())
  assert.deepEqual(stored.data.groups, ['a/b team'])

  // Following from the group page adds it after the groups followed before.
  await page.getByRole('button', { name: '订阅此组' }).click()
  await page.getByRole('button', { name: '重命名' }).waitFor()
  assert.deepEqual(JSON.parse(readFileSync(subsFile(), 'utf8')).groups.map((g) => g.group_name), [OWLS, 'a/b team'])
  await page.close()
})

test('screenshots of the groups page and a group, light and dark', async () => {
  for (const mode of ['light', 'dark']) {
    await useTheme(browser.context, 'suzhi', mode)
    const page = await open(program, '/dashboard')
    await section(page, '全部组服').locator('.gcard').first().waitFor({ timeout: 20000 })
    await page.waitForTimeout(300)
    await saveScreenshot(page, `servers-groups-dashboard-${mode}`)
    await page.goto(base(program) + '#/group/Night%20Owls')
    await page.locator('.item[data-address]').first().waitFor({ timeout: 20000 })
    await page.waitForTimeout(300)
    await saveScreenshot(page, `servers-groups-group-${mode}`)
    await page.close()
  }
})

test('without the service every part says why', async () => {
  const offline = await startProgram({})
  try {
    const page = await open(offline, '/dashboard')
    for (const title of ['推荐组服', '全部组服']) await section(page, title).locator('[role="alert"]').waitFor({ timeout: 20000 })
    assert.equal(await section(page, '全部组服').locator('[role="alert"]').innerText(), '连接错误')
    await page.getByLabel('组服链接').fill('https://community.example/servers/groups/夜猫子/')
    await page.getByRole('button', { name: '检测', exact: true }).click()
    await section(page, '我的组服').locator('.follow [role="alert"]').waitFor()
    await saveScreenshot(page, 'servers-groups-offline')
    await page.goto(base(offline) + '#/group/Night%20Owls')
    await page.locator('.slv__state[role="alert"]').waitFor({ timeout: 20000 })
    assert.equal(await page.locator('.slv__state[role="alert"]').innerText(), '连接错误')
    await page.close()
  } finally {
    await offline.stop()
  }
})
