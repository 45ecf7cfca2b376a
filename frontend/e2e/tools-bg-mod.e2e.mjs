// The background installer against the real program with a scratch game: detect an add-on
// with videos, map them, back up the game's videos, replace, restore, and loose .bik files.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser } from './harness.mjs'
import { buildVpk, launchConfigSetup, makeGame, openTool, shootBothThemes, writeFile } from './gamefiles.mjs'

/** A BIK video header (signature, frames, width, height) and a payload naming it. */
function bik(label) {
  const b = Buffer.alloc(44)
  b.write('BIKi', 0)
  b.writeUInt32LE(44 + label.length - 8, 4)
  b.writeUInt32LE(240, 8)
  b.writeUInt32LE(1280, 20)
  b.writeUInt32LE(720, 24)
  return Buffer.concat([b, Buffer.from(label)])
}

let program
let browser
let game

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
  game = makeGame(program.home)
  writeFile(join(game.content, 'media', 'background01.bik'), bik('orig-01'))
  writeFile(join(game.content, 'media', 'background02.bik'), bik('orig-02'))
  writeFile(join(game.content, 'addons', 'menu_mod.vpk'), buildVpk({
    'addoninfo.txt': '"AddonInfo"\n{\n\t"addonTitle"\t"雨夜主菜单"\n}\n',
    'media/Background01.BIK': bik('new-01'),
    'media/background02.bik': bik('new-02'),
  }))
  writeFile(join(game.content, 'addons', 'plain.vpk'), buildVpk({ 'maps/x.bsp': 'map' }))
  writeFileSync(join(game.content, 'addonlist.txt'), '"AddonList"\n{\n\t"menu_mod.vpk"\t\t"1"\n\t"plain.vpk"\t\t"0"\n}\n')
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

/** The message or the error the last action left. */
async function outcome(page) {
  const shown = page.locator('[data-testid="bg-message"], .card > [role="alert"]').first()
  await shown.waitFor({ timeout: 15000 })
  return shown.innerText()
}

const media = (n) => readFileSync(join(game.content, 'media', n))

test('without a game path the installer points to the settings', async () => {
  const page = await openTool(browser, program, '/tools/bg-mod-installer')
  await page.getByText('尚未设置游戏路径').waitFor()
  await page.close()
})

test('a detected mod is mapped, the game videos backed up, replaced and restored', async () => {
  const page = await openTool(browser, program, '/tools/bg-mod-installer', launchConfigSetup, game.exe)
  await page.getByRole('button', { name: '检测已安装的背景模组' }).click()
  const found = page.getByRole('list', { name: '含背景视频的模组' })
  await found.waitFor({ timeout: 15000 })
  assert.equal(await found.getByRole('listitem').count(), 1)
  await found.getByRole('button', { name: /雨夜主菜单/ }).click()
  await page.getByText('（2 个 BIK）').waitFor()
  assert.equal(await page.getByLabel('background01.bik 的来源').inputValue(), 'media/Background01.BIK')
  assert.equal(await page.getByLabel('background02.bik 的来源').inputValue(), 'media/background02.bik')
  assert.equal(await page.getByLabel('background03.bik 的来源').inputValue(), '')

  // A package without videos says so.
  await page.getByLabel('模组 VPK 路径').fill(join(game.content, 'addons', 'plain.vpk'))
  await page.getByLabel('模组 VPK 路径').press('Enter')
  await page.getByRole('alert').filter({ hasText: 'VPK 中未找到 .bik 背景文件' }).waitFor()
  await found.getByRole('button', { name: /雨夜主菜单/ }).click()
  await page.getByText('（2 个 BIK）').waitFor()

  const backupDir = join(program.home, 'bik-backup')
  await page.getByLabel('备份目录路径').fill(backupDir)
  await page.getByLabel('备份目录路径').press('Enter')
  assert.equal(await page.evaluate(() => localStorage.getItem('bgmod_backup_dir')), backupDir)
  await page.getByRole('button', { name: '备份当前背景' }).click()
  await page.getByText(`已备份 2 个背景文件到 ${backupDir}`).waitFor({ timeout: 10000 })
  assert.deepEqual(readFileSync(join(backupDir, 'background01.bik')), bik('orig-01'))
  await shootBothThemes(page, 'tools-bg-mod-mapped')

  await page.getByRole('button', { name: '确认替换' }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '替换' }).click()
  assert.match(await outcome(page), /^已替换 2 个背景文件/)
  assert.deepEqual(media('background01.bik'), bik('new-01'))
  assert.deepEqual(media('background02.bik'), bik('new-02'))

  await page.getByRole('button', { name: '从备份恢复' }).click()
  await page.getByText('已从备份恢复 2 个背景文件').waitFor()
  assert.deepEqual(media('background01.bik'), bik('orig-01'))
  assert.deepEqual(media('background02.bik'), bik('orig-02'))
  assert.deepEqual(page.errors, [])
  await page.close()
})

test('one loose .bik file fills every background', async () => {
  const video = join(program.home, 'videos', 'my menu.bik')
  writeFile(video, bik('loose-video'))
  const page = await openTool(browser, program, '/tools/bg-mod-installer', launchConfigSetup, game.exe)
  await page.getByRole('tab', { name: 'BIK 文件' }).click()
  await page.getByLabel('BIK 文件路径').fill(join(program.home, 'notes.txt'))
  await page.getByLabel('BIK 文件路径').press('Enter')
  await page.getByText('只能添加 .bik 文件').waitFor()
  // A file named .bik that is no video is refused before anything is written.
  const fake = join(program.home, 'videos', 'fake.bik')
  writeFile(fake, 'not a video')
  await page.getByLabel('BIK 文件路径').fill(fake)
  await page.getByLabel('BIK 文件路径').press('Enter')
  await page.getByRole('button', { name: '确认替换' }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '替换' }).click()
  assert.match(await outcome(page), /不是有效的 BIK 视频文件/)
  assert.deepEqual(media('background01.bik'), bik('orig-01'))
  await page.getByRole('button', { name: '清空' }).click()
  await page.getByLabel('BIK 文件路径').fill(video)
  await page.getByLabel('BIK 文件路径').press('Enter')
  assert.equal(await page.getByLabel('background06.bik 的来源').inputValue(), video)
  await page.getByLabel('background03.bik 的来源').selectOption('')
  await shootBothThemes(page, 'tools-bg-mod-files')
  await page.getByRole('button', { name: '确认替换' }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '替换' }).click()
  assert.match(await outcome(page), /^已替换 5 个背景文件/)
  for (const n of ['background01.bik', 'background02.bik', 'background04.bik', 'background05.bik', 'background06.bik']) {
    assert.deepEqual(media(n), bik('loose-video'), n)
  }
  assert.throws(() => media('background03.bik'))
  await page.close()
})
