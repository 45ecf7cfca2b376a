// The font tool against the real program with a scratch native game and Steam account:
// choose a system font, install (fontconfig file and launch options checked), uninstall.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser } from './harness.mjs'
import { launchConfigSetup, openTool, shootBothThemes, writeFile } from './gamefiles.mjs'

const LOCALCONFIG = '"UserLocalConfigStore"\n{\n\t"Software"\n\t{\n\t\t"Valve"\n\t\t{\n\t\t\t"Steam"\n\t\t\t{\n\t\t\t\t"apps"\n\t\t\t\t{\n\t\t\t\t\t"550"\n\t\t\t\t\t{\n\t\t\t\t\t\t"LaunchOptions"\t\t"-novid"\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n'

let program
let browser
let exe
let localconfig

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
  // A native game (its launcher script) and a Steam folder with one account.
  const game = join(program.home, 'game')
  mkdirSync(join(game, 'left4dead2'), { recursive: true })
  exe = join(game, 'hl2.sh')
  writeFileSync(exe, '#!/bin/sh\n')
  const steam = join(program.home, '.local', 'share', 'Steam')
  mkdirSync(join(steam, 'steamapps'), { recursive: true })
  localconfig = join(steam, 'userdata', '12345', 'config', 'localconfig.vdf')
  writeFile(localconfig, LOCALCONFIG)
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

test('without a game path the font tool points to the settings', async () => {
  const page = await openTool(browser, program, '/tools/font-replacer')
  await page.getByText('尚未设置游戏路径').waitFor()
  await page.close()
})

test('a native game gets a fontconfig file through its launch options, and loses it again', async () => {
  const page = await openTool(browser, program, '/tools/font-replacer', launchConfigSetup, exe)
  const status = page.getByTestId('font-status')
  await status.waitFor({ timeout: 30000 })
  assert.match(await status.innerText(), /原生 Linux 版[\s\S]*未安装[\s\S]*FONTCONFIG_FILE/)
  assert.equal(await page.getByLabel('注入 DLL 名').count(), 0)

  const list = page.getByRole('listbox', { name: '已安装的字体' })
  await list.waitFor({ timeout: 60000 })
  await page.getByLabel('搜索字体').fill('dejavu sans')
  const option = list.getByRole('option').filter({ hasText: /^DejaVu Sans$/ })
  await option.click()
  assert.equal(await page.getByTestId('font-target').innerText(), 'DejaVu Sans')
  // Each name is drawn in its own font.
  assert.match(await option.locator('span').getAttribute('style'), /font-family: "DejaVu Sans"/)

  await page.getByLabel('添加要替换的字体').fill('Courier New')
  await page.getByLabel('添加要替换的字体').press('Enter')
  await page.getByRole('button', { name: '移除 Trade Gothic Bold' }).click()
  await page.getByLabel('字重').fill('700')
  await page.getByLabel('字号').fill('18')
  await page.getByText('原生版游戏不支持字号覆盖').waitFor()
  await shootBothThemes(page, 'tools-font-replacer-choice')

  await page.getByRole('button', { name: '安装字体替换' }).click()
  const message = page.getByTestId('font-message')
  await message.waitFor({ timeout: 60000 })
  const conf = join(program.home, '.quivlet', 'fontmod', 'fonts.conf')
  assert.match(await message.innerText(), /^已安装字体替换配置到 .*fonts\.conf（启动项 FONTCONFIG_FILE 生效）；字号与渲染质量设置不适用于原生版游戏，已忽略$/)
  assert.match(await status.innerText(), /已安装（fontconfig，启动项已生效）/)
  const options = readFileSync(localconfig, 'utf8')
  assert.ok(options.includes('FONTCONFIG_FILE=') && options.includes('%command% -novid'), options)
  assert.ok(existsSync(conf), conf)
  const text = readFileSync(conf, 'utf8')
  for (const family of ['Tahoma', 'Courier New', 'DejaVu Sans']) assert.ok(text.includes(family), family)
  assert.ok(!text.includes('Trade Gothic Bold'))
  await shootBothThemes(page, 'tools-font-replacer-installed')

  await page.getByRole('button', { name: '卸载' }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '卸载' }).click()
  await page.getByText('已卸载字体替换').waitFor({ timeout: 15000 })
  assert.match(await status.innerText(), /状态：未安装/)
  assert.equal(readFileSync(localconfig, 'utf8'), LOCALCONFIG)
  assert.equal(existsSync(conf), false)

  // Uninstalling again says nothing was there.
  await page.getByRole('button', { name: '卸载' }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '卸载' }).click()
  await page.getByRole('alert').filter({ hasText: '未发现' }).waitFor()
  assert.deepEqual(page.errors, [])
  await page.close()
})
