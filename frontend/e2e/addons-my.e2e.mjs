// "我的模组" against the real program: packages written by the program's VPK writer in a
// scratch game folder, the list with its load progress, switching on and off, reordering by
// keyboard and by drag, saving (addonlist.txt read back from disk), conflicts, the
// information file, unsaved changes across pages, and deleting.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser, shootBothThemes } from './harness.mjs'
import { addonInfo, addonList, makeGame, openAs, packAddon, parseAddonList } from './addons-helpers.mjs'

let program
let browser
let g

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
  g = makeGame(program.home)
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await packAddon(page, program.token, g, 'alpha.vpk', {
    'addoninfo.txt': addonInfo('Alpha Pack'),
    'materials/shared/skin.vmt': '"LightmappedGeneric" { "$basetexture" "alpha" }',
    'models/alpha.mdl': 'alpha model',
  })
  await packAddon(page, program.token, g, 'beta.vpk', {
    'materials/shared/skin.vmt': '"LightmappedGeneric" { "$basetexture" "beta" }',
    'sound/beta.wav': 'beta sound',
  })
  await packAddon(page, program.token, g, 'gamma.vpk', {
    'addoninfo.txt': addonInfo('Gamma Sounds'),
    'sound/gamma.wav': 'gamma sound',
  })
  await page.close()
  writeFileSync(g.list, addonList([['alpha.vpk', true], ['beta.vpk', false], ['gamma.vpk', true]]))
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

async function openPage() {
  // Remember every progress text the page shows, however briefly.
  const init = () => {
    window.__progress = []
    new MutationObserver(() => {
      const el = document.querySelector('[data-testid="addon-progress"]')
      if (el && !window.__progress.includes(el.textContent)) window.__progress.push(el.textContent)
    }).observe(document, { subtree: true, childList: true, characterData: true })
  }
  const page = await openAs(browser, program, g.exe, '#/addons/my', { init })
  await page.waitForSelector('[role="option"]', { timeout: 20000 })
  return page
}

const rowNames = (page) => page.locator('[role="option"]').evaluateAll((els) => els.map((e) => e.dataset.name))

const shots = (page, name) => shootBothThemes(page, `addons-my-${name}`)

test('lists the add-ons with titles and progress, reorders, switches and saves to addonlist.txt', async () => {
  const page = await openPage()
  assert.deepEqual(await rowNames(page), ['alpha.vpk', 'beta.vpk', 'gamma.vpk'])
  const text = await page.locator('[role="listbox"]').innerText()
  assert.ok(text.includes('Alpha Pack') && text.includes('Gamma Sounds'), text)
  const progress = await page.evaluate(() => window.__progress)
  assert.ok(progress.some((p) => /^解析模组信息 \d+\/3$/.test(p)) || progress.includes('正在读取模组列表…'), JSON.stringify(progress))
  await shots(page, 'list')

  // Keyboard: gamma moves to the top.
  await page.locator('[data-name="gamma.vpk"]').focus()
  await page.keyboard.press('Alt+ArrowUp')
  await page.keyboard.press('Alt+ArrowUp')
  assert.deepEqual(await rowNames(page), ['gamma.vpk', 'alpha.vpk', 'beta.vpk'])
  // Switch beta on with the space bar.
  await page.locator('[data-name="beta.vpk"]').focus()
  await page.keyboard.press(' ')
  assert.equal(await page.locator('[data-name="beta.vpk"] input[type="checkbox"]').isChecked(), true)
  // Drag beta's handle above alpha.
  const handle = page.locator('[data-name="beta.vpk"] .addon-row__handle')
  const target = page.locator('[data-name="alpha.vpk"]')
  const hb = await handle.boundingBox()
  const tb = await target.boundingBox()
  await page.mouse.move(hb.x + hb.width / 2, hb.y + hb.height / 2)
  await page.mouse.down()
  // The list follows the pointer on a timer: move in steps with pauses.
  for (const y of [hb.y + 4, tb.y + tb.height - 10, tb.y + tb.height / 2, tb.y + 10, tb.y + 4]) {
    await page.mouse.move(hb.x + hb.width / 2, y, { steps: 4 })
    await page.waitForTimeout(120)
  }
  await page.mouse.up()
  await page.waitForTimeout(300)
  assert.deepEqual(await rowNames(page), ['gamma.vpk', 'beta.vpk', 'alpha.vpk'])

  assert.match(await page.getByRole('status').filter({ hasText: '有未保存的更改' }).innerText(), /有未保存的更改/)
  await shots(page, 'unsaved')
  await page.getByRole('button', { name: '保存', exact: true }).click()
  await page.getByText('已保存到 addonlist.txt').waitFor()
  assert.deepEqual(parseAddonList(readFileSync(g.list, 'utf8')), [
    ['gamma.vpk', true],
    ['beta.vpk', true],
    ['alpha.vpk', true],
  ])
  await page.close()
})

test('conflicts name the shared file and the add-on that wins; reordering changes the winner', async () => {
  const page = await openPage()
  await page.getByRole('button', { name: '检查冲突' }).click()
  const pair = page.locator('[data-testid="conflict-pair"]')
  await pair.first().waitFor()
  assert.equal(await pair.count(), 1)
  assert.match(await pair.innerText(), /1 个相同文件/)
  await pair.getByRole('button', { name: '查看文件' }).click()
  assert.match(await pair.innerText(), /materials\/shared\/skin\.vmt/)
  // beta comes before alpha after the first test
  assert.equal(await pair.locator('[data-testid="conflict-winner"]').innerText(), '生效：beta.vpk')
  await shots(page, 'conflicts')
  await pair.getByRole('button', { name: '让「Alpha Pack」优先' }).click()
  assert.equal(await pair.locator('[data-testid="conflict-winner"]').innerText(), '生效：Alpha Pack')
  assert.deepEqual(await rowNames(page), ['gamma.vpk', 'alpha.vpk', 'beta.vpk'])
  // The filter shows only the add-ons in conflict.
  await page.getByLabel('仅显示有冲突的').check()
  assert.deepEqual(await rowNames(page), ['alpha.vpk', 'beta.vpk'])
  await page.getByLabel('仅显示有冲突的').uncheck()
  await page.getByRole('button', { name: '撤销更改' }).click()
  assert.deepEqual(await rowNames(page), ['gamma.vpk', 'beta.vpk', 'alpha.vpk'])
  await page.close()
})

test('the information file, or its absence, and the package files', async () => {
  const page = await openPage()
  await page.locator('[data-name="alpha.vpk"]').getByRole('button', { name: '详情' }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.locator('[data-testid="addoninfo"]').waitFor()
  assert.match(await dialog.locator('[data-testid="addoninfo"]').innerText(), /addontitle "Alpha Pack"/)
  assert.match(await dialog.locator('[data-testid="vpk-files"]').innerText(), /models\/alpha\.mdl/)
  await shots(page, 'details')
  await dialog.getByRole('button', { name: '关闭' }).click()
  await page.locator('[data-name="beta.vpk"]').getByRole('button', { name: '详情' }).click()
  await page.locator('dialog[open] [data-testid="addoninfo-missing"]').waitFor()
  assert.equal(await page.locator('dialog[open] [data-testid="addoninfo-missing"]').innerText(), '该模组没有 addoninfo.txt')
  await page.keyboard.press('Escape')
  await page.close()
})

test('unsaved changes survive another page and leaving asks first', async () => {
  const page = await openPage()
  await page.locator('[data-name="gamma.vpk"] input[type="checkbox"]').uncheck()
  await page.evaluate(() => (location.hash = '#/downloads'))
  const dialog = page.locator('dialog[open]')
  await dialog.waitFor()
  assert.match(await dialog.innerText(), /有未保存的更改/)
  await dialog.getByRole('button', { name: '暂不保存' }).click()
  await page.waitForFunction(() => location.hash === '#/downloads')
  // The list has left the window (page transitions run out, then in) before coming back.
  await page.locator('[role="option"]').first().waitFor({ state: 'detached' })
  await page.evaluate(() => (location.hash = '#/addons/my'))
  await page.locator('[data-name="gamma.vpk"]').waitFor()
  assert.equal(await page.locator('[data-name="gamma.vpk"] input[type="checkbox"]').isChecked(), false)
  assert.match(await page.locator('.dirty').innerText(), /有未保存的更改（1 项）/)
  await page.getByRole('button', { name: '撤销更改' }).click()
  await page.close()
})

test('deleting asks first, removes the file and its list entry', async () => {
  const page = await openPage()
  await page.locator('[data-name="gamma.vpk"]').getByRole('button', { name: '删除' }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.waitFor()
  assert.match(await dialog.innerText(), /gamma\.vpk（及同名预览图）/)
  await shots(page, 'delete')
  await dialog.getByRole('button', { name: '删除', exact: true }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.deepEqual(await rowNames(page), ['beta.vpk', 'alpha.vpk'])
  assert.equal(existsSync(join(g.addons, 'gamma.vpk')), false)
  assert.deepEqual(parseAddonList(readFileSync(g.list, 'utf8')).map(([n]) => n), ['beta.vpk', 'alpha.vpk'])
  await page.close()
})

test('without a game path the page says where to set it', async () => {
  const page = await openAs(browser, program, '', '#/addons/my')
  await page.getByText('未配置游戏路径，请先在启动页 → 菜单 → 本地路径中设置').waitFor({ timeout: 20000 })
  await shots(page, 'no-game')
  await page.close()
})
