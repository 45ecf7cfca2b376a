// The VPK tool against the real program: pack a folder with the program's own writer, open
// the package, browse, preview text and images, extract one file and all, compare two
// packages, and list a 20,000-entry package.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser } from './harness.mjs'
import { buildVpk, openTool, shootBothThemes, tinyPng, writeFile } from './gamefiles.mjs'

let program
let browser

before(async () => {
  program = await startProgram()
  browser = await startBrowser()
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

const ADDONINFO = '"AddonInfo"\r\n{\r\n\t"addonTitle"\t\t"测试模组" // 标题\r\n\t"addonVersion"\t\t"1"\r\n}\r\n'

test('a packed folder opens, previews, extracts and compares', async () => {
  const mod = join(program.home, 'mods', 'my mod')
  writeFile(join(mod, 'addoninfo.txt'), ADDONINFO)
  writeFile(join(mod, 'materials', 'vgui', 'logo.png'), tinyPng(24, 16))
  writeFile(join(mod, 'materials', 'vgui', 'logo.vtf'), Buffer.alloc(64, 7))
  writeFile(join(mod, 'resource', 'ui', 'panel.res'), '"panel"\n{\n\t"wide"\t"640" [$WIN32]\n}\n')
  const page = await openTool(browser, program, '/tools/vpk-unpacker')
  await page.getByRole('heading', { name: 'VPK 解包预览' }).waitFor()
  assert.ok((await page.locator('main').innerText()).includes('把 VPK 文件拖到窗口上'))

  // Pack the folder by typed path.
  await page.getByRole('tab', { name: '目录打包' }).click()
  assert.ok((await page.getByText('尚未添加文件夹').count()) === 1)
  await page.getByLabel('要打包的文件夹路径').fill(mod)
  await page.getByLabel('要打包的文件夹路径').press('Enter')
  const item = page.locator(`[data-folder="${mod}"]`)
  await item.getByText('4 个文件').waitFor()
  await item.getByRole('button', { name: '打包' }).click()
  await item.getByText('已生成').waitFor({ timeout: 15000 })
  const vpk = join(program.home, 'mods', 'my mod.vpk')
  assert.ok(existsSync(vpk))
  const sizeText = await item.locator('.ok').innerText()
  // The size shown is the written file's.
  assert.ok(sizeText.includes(`${vpk}（${statSync(vpk).size} B）`), `${sizeText} vs ${statSync(vpk).size}`)
  await shootBothThemes(page, 'tools-vpk-pack')

  // A folder that does not exist is refused next to its entry.
  await page.getByLabel('要打包的文件夹路径').fill(join(program.home, 'missing'))
  await page.getByLabel('要打包的文件夹路径').press('Enter')
  await page.locator(`[data-folder="${join(program.home, 'missing')}"]`).getByRole('alert').waitFor()

  // Open the package.
  await page.getByRole('tab', { name: '解包预览' }).click()
  await page.getByLabel('VPK 文件路径').fill(`"${vpk}"`)
  await page.getByLabel('VPK 文件路径').press('Enter')
  await page.getByTestId('vpk-summary').waitFor()
  assert.match(await page.getByTestId('vpk-summary').innerText(), /^4 个文件/)
  const tree = page.getByRole('tree', { name: 'VPK 文件列表' })
  await tree.locator('[data-path="addoninfo.txt"]').click()
  await page.getByTestId('vpk-text').waitFor()
  assert.equal(await page.getByTestId('vpk-text').innerText(), ADDONINFO.replace(/\r/g, ''))
  assert.equal(await page.locator('.tk-key', { hasText: '"addonTitle"' }).count(), 1)
  assert.equal(await page.locator('.tk-comment', { hasText: '// 标题' }).count(), 1)

  // Folders open; an image shows; a VTF says it cannot.
  // Top folders of a small package start open.
  assert.equal(await tree.locator('[data-path="materials"]').getAttribute('aria-expanded'), 'true')
  await tree.locator('[data-path="materials/vgui"]').click()
  await tree.locator('[data-path="materials/vgui/logo.png"]').click()
  const img = page.locator('img[alt="materials/vgui/logo.png"]')
  await img.waitFor()
  await page.waitForFunction(() => document.querySelector('img[alt="materials/vgui/logo.png"]')?.naturalWidth === 24)
  await shootBothThemes(page, 'tools-vpk-image')
  await tree.locator('[data-path="materials/vgui/logo.vtf"]').click()
  await page.getByText('VTF 是游戏专用的纹理格式').waitFor()

  // Search lists matching files flat.
  await page.getByLabel('搜索文件').fill('PANEL')
  await tree.locator('[data-path="resource/ui/panel.res"]').click()
  await page.locator('.tk-cond', { hasText: '[$WIN32]' }).waitFor()
  await shootBothThemes(page, 'tools-vpk-text')

  // Extract one file beside the package, then everything into a folder named after it.
  await page.getByRole('button', { name: '提取此文件' }).click()
  await page.getByText('已提取到').waitFor()
  assert.equal(readFileSync(join(program.home, 'mods', 'panel.res'), 'utf8'), readFileSync(join(mod, 'resource', 'ui', 'panel.res'), 'utf8'))
  await page.getByRole('button', { name: '全部解包' }).click()
  await page.getByText('已全部解包到').waitFor()
  const out = join(program.home, 'mods', 'my mod')
  assert.deepEqual(readFileSync(join(out, 'materials', 'vgui', 'logo.png')), tinyPng(24, 16))

  // Compare with a second package: one file only in each, one changed with the same size.
  const other = join(program.home, 'other.vpk')
  writeFile(other, buildVpk({
    'addoninfo.txt': ADDONINFO.replace('测试', '别的'),
    'materials/vgui/logo.png': tinyPng(24, 16),
    'sound/new.wav': 'RIFF',
  }))
  await page.getByLabel('VPK 文件路径').fill(other)
  await page.getByLabel('VPK 文件路径').press('Enter')
  await page.getByTestId('vpk-summary').waitFor()
  await page.getByRole('tab', { name: '比较' }).click()
  await page.getByLabel('VPK A').selectOption(vpk)
  await page.getByLabel('VPK B').selectOption(other)
  await page.getByRole('button', { name: '比较', exact: true }).click()
  await page.getByText('相同的文件：1 个').waitFor()
  const diff = await page.getByTestId('vpk-diff').innerText()
  for (const t of ['仅在 A 中（2）', 'materials/vgui/logo.vtf', 'resource/ui/panel.res', '仅在 B 中（1）', 'sound/new.wav', '内容不同（1）', 'addoninfo.txt', 'CRC 不同']) {
    assert.ok(diff.includes(t), `${t} in ${diff}`)
  }
  await shootBothThemes(page, 'tools-vpk-compare')
  assert.deepEqual(page.errors, [])
  await page.close()
})

test('a broken package shows its error; a 20,000-entry package lists virtualised', async () => {
  const bad = join(program.home, 'bad.vpk')
  writeFile(bad, 'not a package at all')
  const files = {}
  for (let i = 0; i < 20000; i++) files[`models/set${i % 40}/m${i}.mdl`] = 'x'
  const big = join(program.home, 'big.vpk')
  writeFile(big, buildVpk(files))
  const page = await openTool(browser, program, '/tools/vpk-unpacker')
  await page.getByLabel('VPK 文件路径').fill(bad)
  await page.getByLabel('VPK 文件路径').press('Enter')
  await page.getByRole('alert').filter({ hasText: 'VPK' }).waitFor()
  await shootBothThemes(page, 'tools-vpk-error')

  await page.getByLabel('VPK 文件路径').fill(big)
  await page.getByLabel('VPK 文件路径').press('Enter')
  await page.getByTestId('vpk-summary').waitFor({ timeout: 20000 })
  assert.match(await page.getByTestId('vpk-summary').innerText(), /^20000 个文件/)
  const tree = page.getByRole('tree', { name: 'VPK 文件列表' })
  await tree.locator('[data-path="models/set0"]').click()
  await tree.getByText('m0.mdl', { exact: true }).waitFor()
  assert.ok((await tree.getByRole('treeitem').count()) < 80, 'rows are virtualised')
  // Keyboard: the list scrolls to the last row with End.
  await tree.focus()
  await page.keyboard.press('End')
  await tree.locator('[data-path="models/set9"]').waitFor()
  await page.close()
})
