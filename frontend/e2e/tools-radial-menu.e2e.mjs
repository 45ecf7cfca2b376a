// The radial menu studio against the real program with a scratch game: the wheel read from
// the game archive, dragging and nudging a point, canvas size, a colour preset, applying as
// an add-on (read back here), the game's defaults, and removing.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startProgram, startBrowser } from './harness.mjs'
import { launchConfigSetup, makeGame, openTool, readVpk, shootBothThemes } from './gamefiles.mjs'

const DATA = fileURLToPath(new URL('../../tests/data/radial/', import.meta.url))

/** A wheel like the game's: a centre square and eight wedges around it, each a full-canvas panel. */
function radialRes() {
  const dirs = ['North', 'NorthEast', 'East', 'SouthEast', 'South', 'SouthWest', 'West', 'NorthWest']
  const f = (v) => String(Math.round(v * 1000) / 1000)
  const poly = (pts) => '\t\t{\n' + pts.map(([x, y]) => `\t\t\t"1"\t\t"${f(x)} ${f(y)}"\n`).join('') + '\t\t}\n'
  const panel = (name, pts) =>
    `\t"${name}"\n\t{\n\t\t"ControlName"\t\t"CRadialButton"\n\t\t"fieldName"\t\t"${name}"\n\t\t"xpos"\t\t"c-320"\n\t\t"ypos"\t\t"c-240"\n` +
    `\t\t"wide"\t\t"640"\n\t\t"tall"\t\t"480"\n\t\t"visible"\t\t"1"\n\t\t"enabled"\t\t"1"\n\t\t"labelText"\t\t"#L4D_${name}"\n` +
    `\t\t"VisibleHotspot"\n${poly(pts)}\t\t"Hotspot"\n${poly(pts)}\t}\n`
  let s = '"Resource/UI/RadialMenu.res"\n{\n\t"RadialMenu"\n\t{\n\t\t"ControlName"\t\t"CRadialMenu"\n\t\t"wide"\t\t"f0"\n\t}\n'
  s += panel('Center', [[0.42, 0.42], [0.58, 0.42], [0.58, 0.58], [0.42, 0.58]])
  dirs.forEach((d, i) => {
    const a0 = ((i - 0.5) / 8) * 2 * Math.PI - Math.PI / 2
    const a1 = ((i + 0.5) / 8) * 2 * Math.PI - Math.PI / 2
    const at = (a, r) => [0.5 + Math.cos(a) * r * 0.75, 0.5 + Math.sin(a) * r]
    s += panel(d, [at(a0, 0.12), at(a0, 0.42), at(a1, 0.42), at(a1, 0.12)])
  })
  return s + '}\n'
}

let program
let browser
let game

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
  game = makeGame(program.home, {
    'resource/ui/radialmenu.res': radialRes(),
    'scripts/radialmenu.txt': readFileSync(join(DATA, 'radialmenu.txt')),
    'resource/clientscheme.res': readFileSync(join(DATA, 'clientscheme.res')),
  })
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

const PACKAGE = () => join(game.content, 'addons', 'ovnq-radialmenu.vpk')

test('without a game path the studio points to the settings', async () => {
  const page = await openTool(browser, program, '/tools/radial-menu-studio')
  await page.getByText('尚未设置游戏路径').waitFor()
  await page.close()
})

test('a wheel is edited, applied as an add-on, reset to the defaults and removed', async () => {
  const page = await openTool(browser, program, '/tools/radial-menu-studio', launchConfigSetup, game.exe)
  const status = page.getByTestId('radial-status')
  await status.waitFor()
  assert.match(await status.innerText(), /轮盘 addon：未安装/)
  assert.equal(await page.locator('[data-sector]').count(), 9)
  assert.equal(await page.getByLabel('画布宽度').inputValue(), '640')
  // The list's texts label the sectors.
  assert.equal(await page.getByLabel('菜单列表').locator('option:checked').innerText(), '指令盘 · 生还者 · 存活')
  assert.equal(await page.locator('[data-sector="Center"] text').textContent(), 'L4D_rosetta_look')
  assert.equal(await page.locator('[data-sector="South"] text').textContent(), 'L4D_South')

  // Select North; drag its first point, then nudge it with the keyboard.
  await page.getByRole('option', { name: 'North（北）' }).click()
  const handle = page.locator('[data-point="1"]')
  const box = await handle.boundingBox()
  const svg = await page.getByRole('application', { name: '轮盘画布' }).boundingBox()
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  await page.mouse.down()
  await page.mouse.move(svg.x + svg.width * 0.3, svg.y + svg.height * 0.05, { steps: 5 })
  await page.mouse.up()
  await page.getByRole('application', { name: '轮盘画布' }).focus()
  await page.keyboard.press('ArrowRight')
  await page.getByText('有未应用的修改').waitFor()
  // Add a point after it, then the canvas size and a preset.
  await page.getByRole('button', { name: '添加顶点' }).click()
  assert.match(await page.getByTestId('radial-sector').innerText(), /5 个顶点/)
  await page.getByLabel('画布宽度').fill('801')
  await page.getByLabel('画布高度').fill('601')
  await page.getByRole('button', { name: '夜幕' }).click()
  assert.equal(await page.getByLabel('DefaultBgColor').inputValue(), '12 16 32 176')
  await page.getByLabel('扇区底色 不透明度').fill('200')
  assert.equal(await page.getByLabel('DefaultBgColor').inputValue(), '12 16 32 200')
  await shootBothThemes(page, 'tools-radial-menu-edit')

  await page.getByRole('button', { name: '应用为 addon' }).click()
  const message = page.getByTestId('radial-message')
  await message.waitFor({ timeout: 60000 })
  assert.equal(await message.innerText(), '已生成 ovnq-radialmenu.vpk（画布 800×600，9 个方位，布局模式），重启游戏后生效')
  assert.match(await status.innerText(), /轮盘 addon：已安装/)

  // The add-on holds the layout and the scheme, not the lists.
  const files = readVpk(readFileSync(PACKAGE()))
  assert.deepEqual(Object.keys(files).sort(), ['addoninfo.txt', 'resource/clientscheme.res', 'resource/ui/radialmenu.res'])
  const res = files['resource/ui/radialmenu.res'].toString()
  const north = res.slice(res.indexOf('"North"'), res.indexOf('"NorthEast"'))
  assert.match(north, /"wide"\t\t"800"/)
  assert.match(north, /"xpos"\t\t"c-400"/)
  assert.equal((north.match(/"1"\t\t"/g) ?? []).length, 10, north)
  const first = /"VisibleHotspot"\s*\{\s*"1"\t\t"[^"]*"\s*"1"\t\t"([\d.]+)\s([\d.]+)"/.exec(north)
  assert.ok(first, north)
  assert.ok(Math.abs(Number(first[1]) - 0.305) < 0.02 && Math.abs(Number(first[2]) - 0.05) < 0.02, north)
  const scheme = files['resource/clientscheme.res'].toString()
  assert.match(scheme, /"Rosetta\.DefaultBgColor"\t"12 16 32 200"/)
  assert.match(scheme, /"Rosetta\.DefaultFont"\t\t"DefaultDropShadowBold"/)
  assert.match(scheme, /"Rosetta\.DisabledBgColor"\t\t"30 30 40 110"/)
  assert.match(readFileSync(join(game.content, 'addonlist.txt'), 'utf8'), /"ovnq-radialmenu\.vpk"/)

  // Reloading reads the add-on back: the edited canvas and colours are in effect.
  await page.reload()
  await status.waitFor()
  assert.equal(await page.getByLabel('画布宽度').inputValue(), '800')
  assert.equal(await page.getByRole('button', { name: '当前 800 × 600' }).count(), 1)
  assert.equal(await page.getByLabel('DefaultBgColor').inputValue(), '12 16 32 200')
  await shootBothThemes(page, 'tools-radial-menu-applied')

  // The game's defaults come from the archive alone.
  await page.getByRole('button', { name: '载入游戏默认' }).click()
  await page.getByText('已载入游戏默认布局与配色').waitFor()
  assert.equal(await page.getByLabel('画布宽度').inputValue(), '640')
  assert.equal(await page.getByLabel('DefaultBgColor').inputValue(), '0 0 0 128')

  // A colour with a quote is refused before anything is written.
  await page.getByLabel('LineColor').fill('1 2 "3')
  await page.getByLabel('LineColor').press('Tab')
  await page.getByRole('button', { name: '应用为 addon' }).click()
  await page.getByRole('alert').filter({ hasText: '边线颜色：不能包含换行、引号或大括号' }).waitFor()

  await page.getByRole('button', { name: '移除轮盘 addon' }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '移除' }).click()
  await page.getByText('已移除快捷语音面板 addon，重启游戏后不再覆盖轮盘资源').waitFor()
  assert.equal(existsSync(PACKAGE()), false)
  assert.doesNotMatch(readFileSync(join(game.content, 'addonlist.txt'), 'utf8'), /ovnq-radialmenu/)
  assert.deepEqual(page.errors, [])
  await page.close()
})
