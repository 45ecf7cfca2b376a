// The server favourites page against the real program and the stand-in service: folders
// (create, rename, delete with its question), bulk paste with skipped lines, removing a
// server, share codes (create, open by code and by link, save, delete), the signed-out text
// and a failing service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { join } from 'node:path'
import { startProgram, startBrowser, shootBothThemes, signInWithForm } from './harness.mjs'
import { startStandin } from './standin.mjs'

const STANDIN_DATA = fileURLToPath(new URL('../../tools/standin/data', import.meta.url))
const listed = JSON.parse(readFileSync(join(STANDIN_DATA, 'public_servers.json'), 'utf8'))
const [known1, known2] = listed.filter((s) => s.online && s.name)

let standin, program, browser

before(async () => {
  standin = await startStandin()
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'])
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

async function openFavorites(user) {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate((guest) => {
    localStorage.clear()
    if (guest) localStorage.setItem('guest_mode', '1')
  }, !user)
  await page.goto(program.url)
  // The program keeps its sign-in across pages: sign in only when the form asks for it.
  const form = page.locator('form[aria-label="登录"]')
  await Promise.race([form.waitFor({ timeout: 20000 }), page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })])
  if (user && (await form.count())) {
    await signInWithForm(page, user[0], user[1])
  }
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  await page.goto(program.url + '#/favorites')
  return page
}

const shoot = (page, name) => shootBothThemes(page, name)

const folderNames = (page) => page.locator('nav[aria-label="收藏夹"] .fl__name').allInnerTexts()
const rowAddresses = (page) => page.locator('.item[data-address]').evaluateAll((els) => els.map((e) => e.dataset.address))

test('a guest is told favourites need a site account', async () => {
  const page = await openFavorites(null)
  await page.getByText('服务器收藏需要登录站点账号后使用').waitFor()
  await page.close()
})

test('folders: create, bulk paste, remove a server, rename, share, open, save and delete', async () => {
  const page = await openFavorites(['alice', 'alice-pass'])
  await page.getByText('还没有收藏夹').waitFor({ timeout: 20000 })
  await page.getByText('新建或选择一个收藏夹').waitFor()

  // Create: an empty name is refused in the dialog, a good one opens the new folder.
  await page.getByRole('button', { name: '新建收藏夹' }).click()
  let dialog = page.locator('dialog[open]')
  await dialog.getByRole('button', { name: '保存' }).click()
  await dialog.getByText('请输入收藏夹名称').waitFor()
  await dialog.getByLabel('收藏夹名称').fill('常玩')
  await dialog.getByRole('button', { name: '保存' }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.deepEqual(await folderNames(page), ['常玩'])
  await page.getByText('收藏夹中还没有服务器，点击“批量添加”粘贴地址').waitFor()

  // Bulk paste: a forum post with good, repeated, out-of-range and port-less addresses.
  await page.getByRole('button', { name: '批量添加' }).click()
  dialog = page.locator('dialog[open]')
  const pasted = [
    '【开黑群】常驻服务器列表',
    `一服 ${known1.server_address}  二服：${known2.server_address.replace(':', '：')}`,
    `备用 play.example.com:27015，旧地址 ${known1.server_address}`,
    '测试服 203.0.113.250:0 和 203.0.113.251:65536',
    '维护中 203.0.113.252',
  ].join('\n')
  await dialog.getByLabel('粘贴服务器地址').fill(pasted)
  assert.equal(await dialog.getByRole('button', { name: '确认添加' }).isDisabled(), true)
  await dialog.getByRole('button', { name: '开始解析' }).click()
  await dialog.getByText('已解析 3 个地址').waitFor()
  assert.deepEqual(await dialog.getByRole('list', { name: '将添加的地址' }).locator('li').allInnerTexts(), [
    known1.server_address,
    known2.server_address,
    'play.example.com:27015',
  ])
  const skipped = await dialog.getByRole('list', { name: '跳过的内容' }).locator('li').allInnerTexts()
  assert.deepEqual(skipped, [
    '第 1 行 【开黑群】常驻服务器列表 — 没有找到地址',
    `第 3 行 ${known1.server_address} — 重复的地址`,
    '第 4 行 203.0.113.250:0 — 端口不在 1–65535 之间',
    '第 4 行 203.0.113.251:65536 — 端口不在 1–65535 之间',
    '第 5 行 维护中 203.0.113.252 — 缺少端口',
  ])
  await shoot(page, 'servers-favorites-paste')
  await dialog.getByRole('button', { name: '确认添加' }).click()
  await dialog.waitFor({ state: 'detached' })
  await page.waitForFunction(() => document.querySelector('.slv__count')?.textContent?.includes('共 3 个'))
  assert.deepEqual((await rowAddresses(page)).sort(), [known1.server_address, known2.server_address, 'play.example.com:27015'].sort())
  // Known servers carry their names from the public list; the unknown one is named by its address.
  await page.locator(`.item[data-address="${known1.server_address}"] .item__name`, { hasText: known1.name }).waitFor()
  await page.locator('.item[data-address="play.example.com:27015"] .item__name', { hasText: 'play.example.com:27015' }).waitFor()

  // Pasting again: what is already in the folder is skipped.
  await page.getByRole('button', { name: '批量添加' }).click()
  dialog = page.locator('dialog[open]')
  await dialog.getByLabel('粘贴服务器地址').fill(`${known2.server_address}\n127.0.0.1:27999`)
  await dialog.getByRole('button', { name: '开始解析' }).click()
  await dialog.getByText('已解析 1 个地址').waitFor()
  await dialog.getByText(`第 1 行 ${known2.server_address} — 已在收藏夹中`).waitFor()
  await dialog.getByRole('button', { name: '确认添加' }).click()
  await dialog.waitFor({ state: 'detached' })
  await page.waitForFunction(() => document.querySelector('.slv__count')?.textContent?.includes('共 4 个'))

  // Removing one server: select its row (a loopback address: the side panel asks it directly),
  // then take it out of the folder.
  await page.locator('.item[data-address="127.0.0.1:27999"]').click()
  await page.getByRole('button', { name: '移出此收藏夹' }).click()
  await page.waitForFunction(() => document.querySelector('.slv__count')?.textContent?.includes('共 3 个'))
  assert.equal(await page.locator('.item[data-address="127.0.0.1:27999"]').count(), 0)
  await shoot(page, 'servers-favorites-folder')

  // Rename.
  await page.getByRole('button', { name: '重命名' }).click()
  dialog = page.locator('dialog[open]')
  assert.equal(await dialog.getByLabel('收藏夹名称').inputValue(), '常玩')
  await dialog.getByLabel('收藏夹名称').fill('常玩服务器')
  await dialog.getByRole('button', { name: '保存' }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.deepEqual(await folderNames(page), ['常玩服务器'])
  await page.getByRole('heading', { name: '常玩服务器' }).waitFor()

  // Share: make a code for the folder, copy it.
  await page.getByText('暂无分享码').waitFor()
  await page.getByRole('group', { name: '要分享的收藏夹' }).getByLabel('常玩服务器').check()
  await page.getByRole('button', { name: '生成分享码' }).click()
  const codeRow = page.getByRole('list', { name: '我的分享码' }).locator('li').first()
  await codeRow.waitFor()
  const code = await codeRow.getAttribute('data-code')
  assert.match(code, /^[0-9A-F]{8}$/)
  assert.ok((await codeRow.innerText()).includes('常玩服务器（3）'))
  await codeRow.getByRole('button', { name: '复制' }).click()
  await codeRow.getByRole('button', { name: '已复制' }).waitFor()
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), code)

  // Open: an unknown code fails next to the box; the code as a link opens the shared folder.
  await page.getByLabel('分享码或链接').fill('NOPE1234')
  await page.getByRole('button', { name: '打开', exact: true }).click()
  await page.locator('.sp .q-error', { hasText: '请求的资源不存在' }).waitFor()
  await page.getByLabel('分享码或链接').fill(`  http://127.0.0.1/share?l4d2_share=${code}  `)
  await page.getByRole('button', { name: '打开', exact: true }).click()
  await page.getByRole('heading', { name: '分享：常玩服务器' }).waitFor()
  await page.getByText('3 个服务器 · 只读').waitFor()
  assert.equal((await rowAddresses(page)).length, 3)
  assert.equal(await page.getByRole('button', { name: '批量添加' }).count(), 0)

  // Save the shared folder as one's own: a free name, the same servers.
  await page.getByRole('list', { name: '分享的收藏夹' }).getByRole('button', { name: '保存到我的收藏' }).click()
  await page.waitForFunction(() => document.querySelectorAll('nav[aria-label="收藏夹"] .fl__name').length === 2)
  assert.deepEqual(await folderNames(page), ['常玩服务器', '常玩服务器 (2)'])
  await page.getByRole('heading', { name: '常玩服务器 (2)' }).waitFor()
  await page.waitForFunction(() => document.querySelector('.slv__count')?.textContent?.includes('共 3 个'))
  await shoot(page, 'servers-favorites-shares')

  // Delete the share code (asks first).
  await codeRow.getByRole('button', { name: '删除' }).click()
  dialog = page.locator('dialog[open]')
  await dialog.getByText(`确定要删除分享码 ${code} 吗？`).waitFor()
  await dialog.getByRole('button', { name: '删除' }).click()
  await page.getByText('暂无分享码').waitFor()

  // Delete the copy: the question, then the folder is gone and the first one opens.
  await page.getByRole('button', { name: '删除', exact: true }).first().click()
  dialog = page.locator('dialog[open]')
  await dialog.getByText('确定要删除此收藏夹吗？').waitFor()
  await dialog.getByRole('button', { name: '取消' }).click()
  assert.equal((await folderNames(page)).length, 2)
  await page.getByRole('button', { name: '删除', exact: true }).first().click()
  dialog = page.locator('dialog[open]')
  await dialog.getByRole('button', { name: '删除' }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.deepEqual(await folderNames(page), ['常玩服务器'])
  await page.getByRole('heading', { name: '常玩服务器' }).waitFor()
  await page.close()
})

test('a service that stops answering shows the failure next to the folders', async () => {
  const page = await openFavorites(['alice', 'alice-pass'])
  await page.getByRole('heading', { name: '常玩服务器' }).waitFor({ timeout: 20000 })
  await standin.stop()
  await page.getByRole('button', { name: '刷新' }).click()
  await page.locator('nav[aria-label="收藏夹"] .q-error', { hasText: '连接错误' }).waitFor()
  await page.locator('.sp .q-error', { hasText: '连接错误' }).waitFor()
  await shoot(page, 'servers-favorites-error')
  await page.close()
})
