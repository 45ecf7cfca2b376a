// Services of the shell against the real program: the close dialog, the update offer and
// the automatic installation of a finished map download into a fake game folder.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { crc32 } from 'node:zlib'
import { startProgram, startBrowser } from './harness.mjs'
import { startStandin } from './standin.mjs'

const ANNOUNCEMENT_TIME = JSON.parse(
  readFileSync(new URL('../../tools/standin/data/storage/Tovanel_Quivlet/announcement.json', import.meta.url), 'utf8'),
).time

/** A ZIP archive with stored (uncompressed) entries. */
function zipStored(entries) {
  const locals = []
  const centrals = []
  let offset = 0
  for (const [name, text] of entries) {
    const nameBuf = Buffer.from(name)
    const data = Buffer.from(text)
    const crc = crc32(data)
    const local = Buffer.alloc(30)
    local.writeUInt32LE(0x04034b50, 0)
    local.writeUInt16LE(20, 4)
    local.writeUInt32LE(crc, 14)
    local.writeUInt32LE(data.length, 18)
    local.writeUInt32LE(data.length, 22)
    local.writeUInt16LE(nameBuf.length, 26)
    const central = Buffer.alloc(46)
    central.writeUInt32LE(0x02014b50, 0)
    central.writeUInt16LE(20, 4)
    central.writeUInt16LE(20, 6)
    central.writeUInt32LE(crc, 16)
    central.writeUInt32LE(data.length, 20)
    central.writeUInt32LE(data.length, 24)
    central.writeUInt16LE(nameBuf.length, 28)
    central.writeUInt32LE(offset, 42)
    locals.push(local, nameBuf, data)
    centrals.push(central, nameBuf)
    offset += local.length + nameBuf.length + data.length
  }
  const cd = Buffer.concat(centrals)
  const end = Buffer.alloc(22)
  end.writeUInt32LE(0x06054b50, 0)
  end.writeUInt16LE(entries.length, 8)
  end.writeUInt16LE(entries.length, 10)
  end.writeUInt32LE(cd.length, 12)
  end.writeUInt32LE(offset, 16)
  return Buffer.concat([...locals, cd, end])
}

let standin
let program
let browser
let files
let filesUrl

before(async () => {
  standin = await startStandin()
  const archive = zipStored([['maps/e2e_campaign.vpk', 'VPK stand-in bytes'], ['readme.txt', 'hello']])
  files = createServer((req, res) => {
    if (req.url === '/e2e_campaign.zip') {
      res.writeHead(200, { 'Content-Type': 'application/zip', 'Content-Length': archive.length })
      res.end(archive)
    } else {
      res.writeHead(404).end()
    }
  })
  await new Promise((r) => files.listen(0, '127.0.0.1', r))
  filesUrl = `http://127.0.0.1:${files.address().port}`
  await standin.putRecord('version', { version: '9.9.9', url: standin.url + '/storage/releases/none', sha256: '', notes: '修复若干问题。' })
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
  await new Promise((r) => (files ? files.close(r) : r()))
})

async function guestPage(setup = () => {}, arg) {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => localStorage.clear())
  // The stand-in's announcement counts as seen: its modal would otherwise cover the title bar
  // whenever it arrives (the start page's own tests cover it).
  await page.evaluate((time) => {
    localStorage.setItem('guest_mode', '1')
    localStorage.setItem('announce-shown', JSON.stringify([time]))
  }, ANNOUNCEMENT_TIME)
  await page.evaluate(setup, arg)
  await page.goto(program.url)
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  return page
}

test('the update offer shows both versions, and "忽略此版本" is remembered', async () => {
  const page = await guestPage()
  // The start page's announcement may be open too: the offer is found by its name.
  const dialog = page.getByRole('dialog', { name: '发现新版本' })
  await dialog.waitFor({ timeout: 15000 })
  const text = await dialog.innerText()
  assert.ok(text.includes('发现新版本'), text)
  assert.ok(text.includes('2.0.3') && text.includes('9.9.9') && text.includes('修复若干问题。'), text)
  await dialog.getByRole('button', { name: '忽略此版本' }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.equal(await page.evaluate(() => localStorage.getItem('skipped_update_version')), '9.9.9')
  await page.reload()
  await page.waitForSelector('nav[aria-label="主导航"]')
  await page.waitForTimeout(1500) // the check has answered by now
  assert.equal(await page.getByRole('dialog', { name: '发现新版本' }).count(), 0)
  await page.close()
})

test('a finished map download is installed into the game folder and reported', async () => {
  const game = join(program.home, 'game')
  mkdirSync(join(game, 'left4dead2', 'addons'), { recursive: true })
  writeFileSync(join(game, 'left4dead2.exe'), 'game')
  writeFileSync(join(game, 'left4dead2', 'addonlist.txt'), '"AddonList"\n{\n}\n')
  const exe = join(game, 'left4dead2.exe')
  const page = await guestPage(
    (exe) => {
      localStorage.setItem('launch_config', JSON.stringify({ gamePath: exe, anyPath: '', mode: 'local', args: '' }))
      localStorage.setItem('skipped_update_version', '9.9.9')
    },
    exe,
  )
  await page.evaluate((url) => window.__quivlet.enqueueDownload(url, 'e2e_campaign.zip', 'map'), filesUrl + '/e2e_campaign.zip')
  await page.waitForFunction(
    () => (JSON.parse(localStorage.getItem('ovnq_desktop_notifications_v1') || '[]')).some((n) => n.title.startsWith('已自动安装地图：')),
    null,
    { timeout: 20000 },
  )
  const entries = await page.evaluate(() => JSON.parse(localStorage.getItem('ovnq_desktop_notifications_v1')))
  const installed = entries.find((n) => n.title.startsWith('已自动安装地图：'))
  assert.equal(installed.title, '已自动安装地图：e2e_campaign.vpk')
  assert.ok(entries.some((n) => n.title === '下载完成'), JSON.stringify(entries))
  assert.deepEqual(readdirSync(join(game, 'left4dead2', 'addons')), ['e2e_campaign.vpk'])
  assert.equal(readFileSync(join(game, 'left4dead2', 'addons', 'e2e_campaign.vpk'), 'utf8'), 'VPK stand-in bytes')
  assert.match(readFileSync(join(game, 'left4dead2', 'addonlist.txt'), 'utf8'), /e2e_campaign\.vpk/)
  // The bell counts the unread entries.
  assert.match(await page.locator('[data-testid="bell-badge"]').innerText(), /^\d+$/)
  // The registry forgets the finished task.
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('dl_task_registry'))), {})
  await page.close()
})

test('the close dialog asks, and "不再询问" with "关闭到托盘" is stored', async () => {
  const page = await guestPage(() => localStorage.setItem('skipped_update_version', '9.9.9'))
  await page.getByRole('button', { name: '关闭', exact: true }).click()
  const dialog = page.locator('dialog[open]')
  await dialog.waitFor()
  const text = await dialog.innerText()
  for (const t of ['关闭窗口', '是否关闭到托盘？', '托盘模式可以隐藏主窗口并大幅降低内存占用，单击托盘图标即可恢复', '不再询问', '退出程序', '关闭到托盘']) {
    assert.ok(text.includes(t), t)
  }
  await dialog.getByLabel('不再询问').check()
  // Without a tray (headless) hiding ends the program.
  const exited = new Promise((r) => program.proc.on('exit', r))
  await dialog.getByRole('button', { name: '关闭到托盘' }).click()
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('window_close_preferences'))), {
    closeToTray: true,
    askBeforeClose: false,
  })
  await exited
})
