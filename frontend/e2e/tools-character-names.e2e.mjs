// The character names tool against the real program with a scratch game: read the names in
// effect, check names, apply into the generated add-on (read back here), subtitles, remove.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser } from './harness.mjs'
import { langFile, launchConfigSetup, makeGame, openTool, readVpk, shootBothThemes, writeSteamLanguage } from './gamefiles.mjs'

let program
let browser
let game

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
  writeSteamLanguage(program.home, 'schinese')
  game = makeGame(program.home, {
    'resource/l4d360ui_schinese.txt': langFile('"[english]L4D360UI_NamVet" "Bill"\r\n"L4D360UI_NamVet" "比尔"\r\n"L4D360UI_Loading_As_Bill" "正在以比尔身份载入"\r\n'),
    'resource/left4dead2_schinese.txt': langFile('"L4D_class_hunter_name" "猎人"\r\n"L4D_KILLED_HUNTER" "击杀了猎人"\r\n'),
    'resource/l4d360ui_english.txt': langFile('"L4D360UI_NamVet" "Bill"\r\n"L4D360UI_Loading_As_Bill" "Loading as BILL"\r\n'),
    'resource/subtitles_schinese.txt': langFile('"npc.Bill01" "比尔：跟上！猎人在附近"\r\n'),
    'resource/subtitles_english.txt': langFile('"npc.Bill01" "Bill: Keep up! A hunter nearby"\r\n'),
  })
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

const PACKAGE = () => join(game.content, 'addons', 'ovnq-character-names.vpk')

test('without a game path the tool points to the settings', async () => {
  const page = await openTool(browser, program, '/tools/character-names')
  await page.getByText('尚未设置游戏路径').waitFor()
  assert.equal(await page.getByRole('link', { name: '前往设置' }).getAttribute('href'), '#/settings')
  await page.close()
})

test('names are checked, applied into the add-on, and removed', async () => {
  const page = await openTool(browser, program, '/tools/character-names', launchConfigSetup, game.exe)
  const status = page.getByTestId('names-status')
  await status.waitFor()
  assert.match(await status.innerText(), /游戏语言：简体中文[\s\S]*名称 addon：未安装/)
  assert.equal(await page.getByLabel('Bill 的名称').inputValue(), '比尔')
  assert.equal(await page.getByLabel('Hunter 的名称').inputValue(), '猎人')
  assert.equal(await page.getByLabel('Zoey 的名称').inputValue(), 'Zoey')

  // A set fills every field; a bad name is marked and stops the apply.
  await page.getByRole('button', { name: '日本語' }).click()
  assert.equal(await page.getByLabel('Witch 的名称').inputValue(), 'ウィッチ')
  await page.getByRole('button', { name: '撤销修改' }).click()
  assert.equal(await page.getByLabel('Witch 的名称').inputValue(), 'Witch')
  await page.getByLabel('Bill 的名称').fill('老"比')
  await page.getByText('名称不能包含引号、反斜杠、大括号或换行').waitFor()
  await page.getByRole('button', { name: '应用' }).click()
  await page.getByText('请先修正标红的名称').waitFor()
  assert.equal(existsSync(PACKAGE()), false)

  // Both switches off cannot be applied.
  await page.getByLabel('替换击杀提示与界面名称').uncheck()
  await page.getByRole('alert').filter({ hasText: '击杀提示和字幕至少需要启用一项' }).waitFor()
  assert.equal(await page.getByRole('button', { name: '应用' }).isDisabled(), true)
  await page.getByLabel('替换击杀提示与界面名称').check()
  assert.equal(await page.evaluate(() => localStorage.getItem('character_names_replace_hud')), 'true')

  await page.getByLabel('Bill 的名称').fill('老比')
  await page.getByLabel('Hunter 的名称').fill('大猎手')
  await shootBothThemes(page, 'tools-character-names-edit')
  await page.getByRole('button', { name: '应用' }).click()
  const message = page.getByTestId('names-message')
  await message.waitFor({ timeout: 60000 })
  assert.match(await message.innerText(), /^已应用 2 个角色名称（语言：简体中文）；击杀提示已替换；字幕未替换，重启游戏后生效/)
  assert.match(await status.innerText(), /名称 addon：已安装/)

  // The add-on as the game reads it.
  const files = readVpk(readFileSync(PACKAGE()))
  assert.ok(files['addoninfo.txt'].toString().includes('"addonTitle"\t\t"OVNQ 角色名称替换"'))
  const stateFile = files['ovnq-names-state.txt'].toString()
  assert.match(stateFile, /"replace_hud"\t\t"1"/)
  assert.match(stateFile, /"bill"\t\t"老比"/)
  assert.match(stateFile, /"hunter"\t\t"大猎手"/)
  const tokens = files['resource/closecaption_schinese.txt']
  assert.deepEqual([...tokens.subarray(0, 2)], [0xff, 0xfe])
  const text = tokens.subarray(2).toString('utf16le')
  assert.ok(text.includes('"L4D360UI_NamVet"\t\t"老比"'), text)
  assert.ok(text.includes('"L4D360UI_Loading_As_Bill"\t\t"正在以老比身份载入"'), text)
  assert.ok(text.includes('"L4D_KILLED_HUNTER"\t\t"击杀了大猎手"'), text)
  assert.match(readFileSync(join(game.content, 'addonlist.txt'), 'utf8'), /ovnq-character-names\.vpk/)

  // Reloading shows the add-on's names.
  await page.reload()
  await status.waitFor()
  assert.equal(await page.getByLabel('Bill 的名称').inputValue(), '老比')

  // With subtitles the compiled captions are placed loose in the game's resource folder.
  await page.getByLabel('替换字幕中的名称').check()
  await page.getByLabel('Zoey 的名称').fill('小佐')
  await page.getByRole('button', { name: '应用' }).click()
  await page.getByText('字幕已替换').waitFor({ timeout: 60000 })
  assert.ok(existsSync(join(game.content, 'resource', 'subtitles_schinese.dat')))
  await shootBothThemes(page, 'tools-character-names-applied')

  // Removing asks first, then takes the add-on and its registration away.
  await page.getByRole('button', { name: '移除名称 addon' }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.waitFor()
  await dialog.getByRole('button', { name: '移除' }).click()
  await page.getByText('已移除角色名称 addon，字幕已恢复，重启游戏后恢复默认名称').waitFor()
  assert.equal(existsSync(PACKAGE()), false)
  assert.doesNotMatch(readFileSync(join(game.content, 'addonlist.txt'), 'utf8'), /ovnq-character-names/)
  assert.equal(existsSync(join(game.content, 'resource', 'subtitles_schinese.dat')), false)
  assert.equal(await page.getByLabel('Bill 的名称').inputValue(), '比尔')
  assert.deepEqual(page.errors, [])
  await page.close()
})
