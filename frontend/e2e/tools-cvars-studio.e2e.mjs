// The configuration tool against the real program: a scratch game folder under the test's
// home with a hand-written autoexec.cfg; change settings and bindings, check the diff, save,
// and read the file and its dated backup back from disk.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser, saveScreenshot } from './harness.mjs'

const ORIGINAL = [
  '// my autoexec',
  'unbindall',
  'bind w +forward',
  'bind f "+use"          // use',
  'bind MOUSE4 "say_team need help; echo sent"',
  '  fov_desired 90',
  'cl_crosshair_alpha "200"; net_graph 1 // hud',
  'rate 30000',
  'alias "+qj" "+jump;+duck"',
  'cl_showfps 1',
  'cl_showfps 0',
  '',
  'echo "autoexec loaded // ok"',
  '',
].join('\n')

let program
let browser
let page
let cfgDir

before(async () => {
  program = await startProgram()
  const game = join(program.home, 'Games', 'Left 4 Dead 2')
  cfgDir = join(game, 'left4dead2', 'cfg')
  mkdirSync(cfgDir, { recursive: true })
  writeFileSync(join(cfgDir, 'autoexec.cfg'), ORIGINAL)
  browser = await startBrowser()
  page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => {
    localStorage.clear()
    localStorage.setItem('guest_mode', '1')
  })
  await page.goto(program.url)
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  page.gamePath = join(game, 'left4dead2.exe')
})

after(async () => {
  await browser?.close()
  await program?.stop()
})

async function openTool() {
  await page.evaluate(() => { window.location.hash = '#/tools' })
  await page.evaluate(() => { window.location.hash = '#/tools/cvars-studio' })
  await page.getByRole('heading', { name: 'Autoexec 配置' }).waitFor()
}

async function theme(mode) {
  await page.evaluate((m) => localStorage.setItem('app-theme', JSON.stringify({ visual: 'suzhi', mode: m })), mode)
  await page.reload()
  await page.getByRole('heading', { name: 'Autoexec 配置' }).waitFor()
}

const tab = (name) => page.getByRole('tab', { name: new RegExp('^' + name) }).click()

test('without a game path the tool points to the settings page', async () => {
  await openTool()
  await page.getByText('请先在设置模块配置 L4D2 游戏路径').waitFor()
  assert.equal(await page.getByRole('link', { name: '前往设置' }).getAttribute('href'), '#/settings')
  await saveScreenshot(page, 'tools-cvars-studio-nopath-light')
})

test('loads the file, edits settings and bindings, shows the diff, saves with a backup', async () => {
  await page.evaluate((gamePath) => {
    localStorage.setItem('launch_config', JSON.stringify({ gamePath, anyPath: '', mode: 'steam', args: '' }))
  }, page.gamePath)
  await page.reload()
  await openTool()
  const shown = await page.getByTestId('cfg-path').innerText()
  assert.equal(shown, join(cfgDir, 'autoexec.cfg'))

  // Values come from the file; the twice-written cl_showfps is locked.
  const fov = page.locator('[data-key="fov_desired"]')
  await fov.locator('output').filter({ hasText: '90' }).waitFor()
  const showfps = await page.locator('[data-key="cl_showfps"]').innerText()
  assert.ok(showfps.includes('检测到 2 个同类项 (10-1, 11-1)'), showfps)

  // fov 90 → 100, sv_consistency on (new, goes into the block).
  await fov.locator('input[type="range"]').evaluate((el) => {
    el.value = '100'
    el.dispatchEvent(new Event('input', { bubbles: true }))
  })
  await page.locator('[data-key="sv_consistency"] input[type="checkbox"]').first().check()

  // Bindings: f gets a new command, MOUSE4 is removed, a new one for kp_enter is added.
  await tab('按键绑定')
  const f = page.locator('[data-binding="f"]')
  await f.locator('input[aria-label="命令"]').fill('+use; say_team using')
  await page.getByRole('button', { name: '删除绑定 MOUSE4' }).click()
  await page.getByRole('button', { name: '添加绑定' }).click()
  const fresh = page.locator('[data-binding=""]')
  await fresh.locator('select').selectOption('kp_enter')
  await page.locator('[data-binding="kp_enter"] input[aria-label="命令"]').fill('say gg')
  assert.ok((await page.locator('[data-binding="kp_enter"]').innerText()).includes('小键盘回车'))

  // Recognised entries explain the file in Chinese.
  await tab('文件参数识别')
  const rate = await page.locator('[data-entry="rate"]').innerText()
  assert.ok(rate.includes('客户端每秒最多接收的数据量'), rate)

  // The catalogue finds a variable by its Chinese text and adds it to the file.
  await tab('变量库')
  await page.getByRole('searchbox', { name: '搜索变量' }).fill('动态模糊')
  const row = page.getByRole('listitem').filter({ hasText: 'mat_motion_blur_enabled' })
  await row.getByRole('button', { name: '加入文件' }).click()
  await saveScreenshot(page, 'tools-cvars-studio-library-light')

  await tab('差异预览')
  const diff = await page.getByRole('region', { name: '差异预览' }).innerText()
  for (const want of ['fov_desired 90', 'fov_desired 100', 'sv_consistency "0"', 'bind kp_enter "say gg"']) {
    assert.ok(diff.includes(want), `diff lacks ${want}:\n${diff}`)
  }
  await saveScreenshot(page, 'tools-cvars-studio-diff-light')
  await tab('常用参数')
  await saveScreenshot(page, 'tools-cvars-studio-panel-light')

  await page.getByRole('button', { name: /^保存/ }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.waitFor()
  await saveScreenshot(page, 'tools-cvars-studio-confirm-light')
  await dialog.getByRole('button', { name: '确认保存' }).click()
  const notice = page.locator('.notice')
  await notice.filter({ hasText: '保存成功' }).waitFor()
  assert.ok((await notice.innerText()).includes('保存成功，已同步备份原文件为 autoexec.cfg.backup'))

  const saved = readFileSync(join(cfgDir, 'autoexec.cfg'), 'utf8')
  assert.equal(saved, [
    '// my autoexec',
    'unbindall',
    'bind w +forward',
    'bind f "+use; say_team using" // use',
    '',
    '  fov_desired 100',
    'cl_crosshair_alpha "200"; net_graph 1 // hud',
    'rate 30000',
    'alias "+qj" "+jump;+duck"',
    'cl_showfps 1',
    'cl_showfps 0',
    '',
    'echo "autoexec loaded // ok"',
    '',
    '// [L4D2-STUDIO-START]',
    '// 置顶',
    'sv_consistency "0"',
    '',
    '// 自定义变量',
    'mat_motion_blur_enabled "1"',
    '',
    '// 局内按键绑定',
    'bind kp_enter "say gg"',
    '// [L4D2-STUDIO-END]',
    '',
  ].join('\n'))
  const backups = readdirSync(cfgDir).filter((n) => /^autoexec\.cfg\.backup\.\d{19}$/.test(n))
  assert.equal(backups.length, 1, readdirSync(cfgDir).join(', '))
  assert.equal(readFileSync(join(cfgDir, backups[0]), 'utf8'), ORIGINAL)
})

test('after saving, a reload shows no difference and keeps the added variable', async () => {
  await page.getByRole('button', { name: '重新读取' }).click()
  await page.getByRole('button', { name: '保存（0 行变化）' }).waitFor()
  assert.equal(await page.locator('[data-key="mat_motion_blur_enabled"]').count(), 1)
})

test('a folder without autoexec.cfg, and a save that cannot write, are both shown', async () => {
  const game = join(program.home, 'Games', 'Broken')
  mkdirSync(join(game, 'left4dead2'), { recursive: true })
  // "cfg" is a file here: reading reports the error, and saving cannot create the folder.
  writeFileSync(join(game, 'left4dead2', 'cfg'), 'not a folder')
  await page.evaluate((gamePath) => {
    localStorage.setItem('launch_config', JSON.stringify({ gamePath, anyPath: '', mode: 'steam', args: '' }))
  }, join(game, 'left4dead2.exe'))
  await page.reload()
  await openTool()
  await page.getByText('未检测到 cfg（未找到 autoexec.cfg）').waitFor()
  await page.getByRole('button', { name: /^保存/ }).click()
  await page.locator('dialog[open]').getByRole('button', { name: '确认保存' }).click()
  const notice = page.locator('.notice')
  await notice.filter({ hasText: '保存失败' }).waitFor()
  assert.ok((await notice.innerText()).includes('创建 cfg 目录失败'), await notice.innerText())
  await saveScreenshot(page, 'tools-cvars-studio-savefail-light')
  // Notices fade on their own.
  await notice.waitFor({ state: 'detached', timeout: 5000 })
  await page.evaluate((gamePath) => {
    localStorage.setItem('launch_config', JSON.stringify({ gamePath, anyPath: '', mode: 'steam', args: '' }))
  }, page.gamePath)
})

test('a catalogue that cannot be loaded is reported and the file still works', async () => {
  await page.route('**/data/l4d2-cvars-records.json', (r) => r.fulfill({ status: 404, body: 'gone' }))
  try {
    await page.reload()
    await openTool()
    await page.getByText('记录库加载失败: Failed to load records: 404').first().waitFor()
    await page.locator('[data-key="fov_desired"] output').filter({ hasText: '100' }).waitFor()
  } finally {
    await page.unroute('**/data/l4d2-cvars-records.json')
  }
})

test('dark theme', async () => {
  await theme('dark')
  await page.locator('[data-key="fov_desired"] output').filter({ hasText: '100' }).waitFor()
  await saveScreenshot(page, 'tools-cvars-studio-panel-dark')
  await tab('文件参数识别')
  await saveScreenshot(page, 'tools-cvars-studio-found-dark')
  await tab('差异预览')
  await saveScreenshot(page, 'tools-cvars-studio-diff-dark')
})
