// The friends page against the real program and the stand-in service: the list with its
// filters and the mark for friends on a favourite server, the Steam user card with the id forms
// copied on click, the servers friends are on (queried locally from fake game servers on
// loopback), the "not bound" state, the signed-out text and a failing service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startProgram, startBrowser, callInPage, shootBothThemes, signInWithForm } from './harness.mjs'
import { startStandin } from './standin.mjs'
import { startFakeServers } from './fakeA2S.mjs'

const STANDIN_DATA = fileURLToPath(new URL('../../tools/standin/data', import.meta.url))
let work, fakes, standin, program, browser, steam

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'quivlet-friends-'))
  fakes = await startFakeServers([
    { name: '好友对抗服', map: 'c2m1_highway', keywords: 'versus', max: 8, players: [{ name: 'Rookie2', score: 3, duration: 600 }] },
    { name: '好友战役服', map: 'c1m1_hotel', keywords: 'coop', max: 4, players: [{ name: '小明13', score: 1, duration: 60 }] },
  ])
  const data = join(work, 'data')
  cpSync(STANDIN_DATA, data, { recursive: true })
  steam = JSON.parse(readFileSync(join(data, 'steam.json'), 'utf8'))
  // The three friends in the game sit on the two fake servers (two of them on the first one).
  const playing = steam.friends.filter((f) => f.in_game)
  assert.ok(playing.length >= 3)
  playing.forEach((f, i) => (f.game_server_ip = fakes.servers[i === 0 || i === 2 ? 0 : 1].address))
  steam.accounts = { bob: { code: 'not_bound', message: '未绑定 Steam 账号' } }
  writeFileSync(join(data, 'steam.json'), JSON.stringify(steam))

  standin = await startStandin({ dataDir: data })
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'])
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
  await fakes?.close()
  if (work) rmSync(work, { recursive: true, force: true })
})

/** A page on the friends route, as a guest (no user) or signed in as `user` (signing out first). */
async function openFriends(user, hash = '#/friends') {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await callInPage(page, 'Logout', [], program.token)
  await page.evaluate((guest) => {
    localStorage.clear()
    if (guest) localStorage.setItem('guest_mode', '1')
  }, !user)
  await page.goto(program.url)
  if (user) {
    await signInWithForm(page, user[0], user[1])
  }
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  await page.goto(program.url + hash)
  return page
}

const shoot = (page, name) => shootBothThemes(page, name, 'mohe')

const shownNames = (page) => page.locator('[role="listbox"][aria-label="好友"] .fr__name').allInnerTexts()

test('a guest is told friends need a site account', async () => {
  const page = await openFriends(null)
  await page.getByText('好友数据需要登录站点账号后使用').waitFor({ timeout: 20000 })
  await page.close()
})

test('the friends list, filters, the favourite mark and the user card with its id forms', async () => {
  const page = await openFriends(['alice', 'alice-pass'])
  // A favourite folder holding the first fake server: friends there are marked.
  await callInPage(page, 'CreateServerFavFolder', [{ name: '常玩' }], program.token)
  const folders = (await callInPage(page, 'GetServerFavorites', [], program.token)).body.result.data.folders
  await callInPage(page, 'AddServerFavItem', [{ folder_id: folders[0].id, server_id: fakes.servers[0].address }], program.token)
  await page.reload()

  const list = page.getByRole('listbox', { name: '好友' })
  await list.waitFor({ timeout: 20000 })
  await page.waitForFunction((n) => document.querySelectorAll('.fr__row').length === n, steam.friends.length)
  const names = await shownNames(page)
  // Friends playing this game come first, offline ones last.
  const playing = steam.friends.filter((f) => f.in_game).map((f) => f.persona)
  assert.deepEqual(names.slice(0, playing.length).sort(), [...playing].sort())
  const offline = steam.friends.filter((f) => f.state === 'offline').map((f) => f.persona)
  assert.deepEqual(names.slice(-offline.length).sort(), [...offline].sort())
  await page.getByRole('button', { name: `全部${steam.friends.length}` }).waitFor()
  await page.getByText(`${playing.length} 位好友在玩求生之路2`).waitFor()

  // The two friends on the favourite server carry the mark.
  const onFav = steam.friends.filter((f) => f.game_server_ip === fakes.servers[0].address).map((f) => f.persona)
  const marked = await page.locator('.fr__row', { has: page.locator('.fr__fav') }).locator('.fr__name').allInnerTexts()
  assert.deepEqual(marked.sort(), onFav.sort())

  // The account's own card opens by itself; the forms are worked out from the 64-bit id.
  const card = page.getByRole('region', { name: 'Steam 用户' })
  await card.getByRole('heading', { name: steam.user.persona }).waitFor()
  await card.getByText('近两周 21.0 小时 · 总计 1633.3 小时').waitFor()
  const ids = await card.locator('dd').allInnerTexts()
  assert.deepEqual(ids, ['76561198000000001', 'STEAM_0:1:19867136', '[U:1:39734273]', 'quivlet'])
  await card.getByRole('button', { name: '复制3 位 ID' }).click()
  await card.getByText('已复制').waitFor()
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '[U:1:39734273]')
  await shoot(page, 'friends-list')

  // Filter: in a game only.
  await page.getByRole('button', { name: /^游戏中/ }).click()
  await page.waitForFunction((n) => document.querySelectorAll('.fr__row').length === n, playing.length)
  assert.deepEqual((await shownNames(page)).sort(), [...playing].sort())

  // A friend's card the service does not know: its message in the card.
  await list.locator('.fr__row').first().click()
  await card.getByText('未找到该 Steam 用户').waitFor()
  await page.close()
})

test('the servers friends are on, queried locally', async () => {
  const page = await openFriends(['alice', 'alice-pass'], '#/friends?view=servers')
  await page.getByRole('tab', { name: '好友所在服务器', selected: true }).waitFor({ timeout: 20000 })
  await page.locator('.item[data-address]', { hasText: '好友对抗服' }).waitFor({ timeout: 20000 })
  await page.locator('.item[data-address]', { hasText: '好友战役服' }).waitFor()
  assert.equal(await page.locator('.item[data-address]').count(), 2)
  // Always the local source: no cloud/local switch.
  assert.equal(await page.getByRole('group', { name: '数据源' }).count(), 0)
  await page.getByText('已查询 2 / 2 · 在线 2').waitFor()
  const where = await page.getByRole('list', { name: '好友所在' }).locator('li').allInnerTexts()
  const first = steam.friends.filter((f) => f.game_server_ip === fakes.servers[0].address).map((f) => f.persona)
  assert.ok(where.some((t) => t.startsWith(fakes.servers[0].address) && first.every((n) => t.includes(n))), where.join('|'))
  await shoot(page, 'friends-servers')
  // Back to the list through the tab; the address follows.
  await page.getByRole('tab', { name: '好友列表' }).click()
  await page.getByRole('listbox', { name: '好友' }).waitFor()
  assert.ok(page.url().includes('view=friends'))
  await page.close()
})

test('an account without a bound Steam account is told so', async () => {
  const page = await openFriends(['bob', 'bob pass & more'])
  await page.getByText('尚未绑定 Steam 账号').waitFor({ timeout: 20000 })
  await page.getByText('在站点的个人资料中绑定 Steam 账号后，即可在这里看到好友。').waitFor()
  assert.equal(await page.getByRole('listbox', { name: '好友' }).count(), 0)
  await shoot(page, 'friends-not-bound')
  await page.close()
})

test('a service that stops answering shows the failure', async () => {
  const page = await openFriends(['alice', 'alice-pass'])
  await page.getByRole('listbox', { name: '好友' }).waitFor({ timeout: 20000 })
  await standin.stop()
  await page.getByRole('button', { name: '刷新' }).click()
  await page.locator('[role="alert"]', { hasText: '连接错误' }).waitFor()
  await page.close()
})
