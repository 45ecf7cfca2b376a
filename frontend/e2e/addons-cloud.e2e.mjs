// "云端记录" against the real program and the stand-in service: install records of the
// account seeded in the stand-in, packages in a scratch game folder written by the
// program's VPK writer, and the item files served by a loopback file server.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { spawnSync } from 'node:child_process'
import { copyFileSync, existsSync, readFileSync, readdirSync, unlinkSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { callInPage, startProgram, startBrowser, startFileServer, TINY_PNG, shootBothThemes, signInWithForm } from './harness.mjs'
import { startStandin } from './standin.mjs'
import { addonInfo, addonList, makeGame, openAs, packAddon, parseAddonList } from './addons-helpers.mjs'

const A = '3100000001' // installed
const B = '3100000002' // its file was deleted by hand
const C = '3100000003' // updated on the workshop after it was installed
const D = '3100000004' // its file cannot be deleted
const X = '3199999999' // no longer on the workshop

let standin
let program
let browser
let files
let filesUrl
let g
const served = {}
// 1×1 PNG
const PNG = TINY_PNG

const sha = (buf) => createHash('sha256').update(buf).digest('hex')

function setImmutable(path, on) {
  return spawnSync('chattr', [on ? '+i' : '-i', path]).status === 0
}

before(async () => {
  standin = await startStandin()
  files = await startFileServer(served)
  filesUrl = files.url
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url })
  browser = await startBrowser()
  g = makeGame(program.home)

  const page = await browser.context.newPage()
  await page.goto(program.url)
  const pack = (name, title) => packAddon(page, program.token, g, name, { 'addoninfo.txt': addonInfo(title), [`scripts/${name}.txt`]: name })
  const a = await pack('dc.vpk', 'Dark Carnival Remix')
  copyFileSync(a, join(g.addons, 'dc-copy.vpk'))
  const b = await pack('urban.vpk', 'Urban Flight Fixes')
  served['/ws/' + B + '.vpk'] = readFileSync(b)
  const bHash = sha(served['/ws/' + B + '.vpk'])
  const bSize = served['/ws/' + B + '.vpk'].length
  unlinkSync(b) // deleted by hand
  const c = await pack('panda.vpk', 'Coach as a Panda')
  const d = await pack('rusty.vpk', 'Rusty Chainsaw')
  await pack('other.vpk', 'Local Mod')
  await page.close()
  writeFileSync(g.list, addonList([['rusty.vpk', true], ['panda.vpk', true], ['other.vpk', true], ['dc.vpk', true], ['dc-copy.vpk', true]]))

  const now = Math.floor(Date.now() / 1000)
  const rec = (id, file, order, ts, hash, size) => ({
    item_id: id,
    content_hash: hash ?? sha(readFileSync(file)),
    size_bytes: size ?? readFileSync(file).length,
    sort_order: order,
    installed_ts: ts,
    installed_at: '2026-01-01 00:00:00',
    updated_at: '2026-01-01 00:00:00',
  })
  const put = await fetch(`${standin.url}/__standin/workshop/installs/alice`, {
    method: 'PUT',
    body: JSON.stringify([
      rec(A, a, 1, now),
      rec(B, null, 2, now, bHash, bSize),
      rec(C, c, 3, now - 10 * 86400),
      rec(D, d, 4, now),
      rec(X, null, 5, now, 'ff'.repeat(32), 99),
    ]),
  })
  assert.equal(put.status, 204)
  for (const [id, extra] of [[A, {}], [B, { file_url: `${filesUrl}/ws/${B}.vpk` }], [C, { updated_ago: 86400 }], [D, {}]]) {
    const r = await fetch(`${standin.url}/__standin/workshop/items/${id}`, {
      method: 'POST',
      body: JSON.stringify({ preview: `${filesUrl}/ws/${id}.png`, ...extra }),
    })
    assert.equal(r.status, 204)
  }
})

after(async () => {
  if (g) setImmutable(join(g.addons, 'rusty.vpk'), false)
  await browser?.close()
  await program?.stop()
  await standin?.stop()
  await files?.close()
})

async function signedInPage() {
  const page = await openAs(browser, program, g.exe, '#/addons/cloud', { guest: false })
  await signInWithForm(page, 'alice', 'alice-pass')
  await page.locator('.cloud-row').first().waitFor({ timeout: 20000 })
  return page
}

async function states(page) {
  return page.locator('.cloud-row').evaluateAll((els) => els.map((e) => [e.dataset.id, e.querySelector('[data-testid="row-state"]').textContent]))
}

const shots = (page, name) => shootBothThemes(page, `addons-cloud-${name}`)

let page

test('each record shows its state on this machine', async () => {
  page = await signedInPage()
  assert.deepEqual(await states(page), [
    [A, '已安装'],
    [B, '未安装'],
    [C, '可更新'],
    [D, '已安装'],
    [X, '已下架'],
  ])
  const text = await page.locator('.cloud-list').innerText()
  assert.ok(text.includes('Urban Flight Fixes') && text.includes('物品 #' + X) && text.includes('dc.vpk'), text)
  await shots(page, 'records')
})

test('the order sync removes a duplicate and puts the synced entries in the account order', async () => {
  await page.getByRole('button', { name: '同步顺序到本机' }).click()
  const notice = page.locator('[data-testid="cloud-notice"]')
  await notice.waitFor()
  assert.equal(await notice.innerText(), '已按云端顺序同步 3 个云同步条目到本机；已移除重复条目 1 个（dc-copy.vpk）')
  assert.deepEqual(parseAddonList(readFileSync(g.list, 'utf8')).map(([n]) => n), ['dc.vpk', 'panda.vpk', 'other.vpk', 'rusty.vpk'])
  assert.equal(existsSync(join(g.addons, 'dc-copy.vpk')), false)
  await page.getByRole('button', { name: '同步顺序到本机' }).click()
  await page.waitForFunction(() => document.querySelector('[data-testid="cloud-notice"]')?.textContent === '本机顺序已与云端一致')
})

test('checking selects missing and outdated rows; installing downloads and installs in the account order', async () => {
  await page.getByRole('button', { name: '检测模组状态' }).click()
  const panel = page.locator('[data-testid="check-panel"]')
  await panel.waitFor()
  const ptext = await panel.innerText()
  assert.match(ptext, /安装中 0/)
  assert.match(ptext, /未安装 1/)
  assert.match(ptext, /可更新 1/)
  assert.equal(await page.locator(`.cloud-row[data-id="${B}"] input[type="checkbox"]`).isChecked(), true)
  assert.equal(await page.locator(`.cloud-row[data-id="${C}"] input[type="checkbox"]`).isChecked(), true)
  assert.equal(await page.locator(`.cloud-row[data-id="${A}"] input[type="checkbox"]`).isChecked(), false)
  await shots(page, 'check')
  await page.locator(`.cloud-row[data-id="${C}"] input[type="checkbox"]`).uncheck()
  await panel.getByRole('button', { name: '安装/更新选中项' }).click()
  await page.waitForFunction(
    (id) => document.querySelector(`.cloud-row[data-id="${id}"] [data-testid="row-state"]`)?.textContent === '已安装',
    B,
    { timeout: 30000 },
  )
  assert.ok(existsSync(join(g.addons, 'Urban Flight Fixes.vpk')), readdirSync(g.addons).join(','))
  // Placed before the files of the items after it in the account order.
  assert.deepEqual(parseAddonList(readFileSync(g.list, 'utf8')).map(([n]) => n), ['dc.vpk', 'Urban Flight Fixes.vpk', 'panda.vpk', 'other.vpk', 'rusty.vpk'])
  const notes = await page.evaluate(() => JSON.parse(localStorage.getItem('ovnq_desktop_notifications_v1') || '[]').map((n) => n.title))
  assert.ok(notes.includes('已自动安装工坊物品：Urban Flight Fixes.vpk'), notes.join('\n'))
  assert.ok(!notes.some((t) => t.startsWith('已安装，但记录同步失败')), notes.join('\n'))
})

test('reordering saves the account order', async () => {
  await page.locator(`.cloud-row[data-id="${A}"]`).focus()
  await page.keyboard.press('Alt+ArrowDown')
  await page.waitForTimeout(500)
  await page.reload()
  await page.locator('.cloud-row').first().waitFor({ timeout: 20000 })
  assert.deepEqual((await states(page)).map(([id]) => id), [B, A, C, D, X])
})

test('removing keeps the record when a file cannot be deleted, then removes file, entry and record', async () => {
  const locked = setImmutable(join(g.addons, 'rusty.vpk'), true)
  const row = page.locator(`.cloud-row[data-id="${D}"]`)
  await row.getByRole('button', { name: '移除' }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.waitFor()
  assert.equal(
    await dialog.locator('[data-testid="remove-text"]').innerText(),
    '将删除本机 left4dead2\\addons 下的 rusty.vpk（及同名预览图），并取消这条云同步记录；建议先关闭游戏，重启后该模组不再加载。',
  )
  if (locked) {
    await dialog.getByRole('button', { name: '移除', exact: true }).click()
    await dialog.locator('[data-testid="remove-error"]').waitFor()
    assert.equal(await dialog.locator('[data-testid="remove-error"]').innerText(), '以下文件删除失败（游戏可能正在运行）：rusty.vpk')
    await shots(page, 'remove-failed')
    setImmutable(join(g.addons, 'rusty.vpk'), false)
    assert.equal(await page.locator(`.cloud-row[data-id="${D}"]`).count(), 1)
  } else {
    test.diagnostic('chattr is unavailable here: the failed removal is not exercised')
  }
  await dialog.getByRole('button', { name: '移除', exact: true }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.match(await page.locator('[data-testid="cloud-notice"]').innerText(), /^已移除「Chainsaw <Rusty> Skin」$/)
  assert.equal(existsSync(join(g.addons, 'rusty.vpk')), false)
  assert.ok(!parseAddonList(readFileSync(g.list, 'utf8')).some(([n]) => n === 'rusty.vpk'))
  assert.equal(await page.locator(`.cloud-row[data-id="${D}"]`).count(), 0)
  await page.close()
})

test('signed out the page says to sign in', async () => {
  const p = await openAs(browser, program, g.exe, '#/addons/cloud')
  await callInPage(p, 'Logout', [], program.token)
  await p.reload()
  await p.getByText('登录后显示云端记录').waitFor({ timeout: 20000 })
  assert.ok(await p.getByText('云端记录随账号同步，登录后即可查看').isVisible())
  await shots(p, 'signed-out')
  await p.close()
})
