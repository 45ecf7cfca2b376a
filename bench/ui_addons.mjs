// The add-on list page with 500 add-ons in Chromium against the real program (run by hand):
//   QUIVLET_EXE=build/src/app/tovanel-quivlet [QUIVLET_FRONTEND_DIR=frontend/dist] node bench/ui_addons.mjs
// Prints: time from the list's answer to the rows on screen (goal < 300 ms), the time a
// filter takes to show its rows, and frame times while a row is dragged and moved by keyboard
// (goal < 16 ms per frame).
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { crc32 } from 'node:zlib'
import { startProgram, startBrowser } from '../frontend/e2e/harness.mjs'
import { addonInfo, addonList, makeGame } from '../frontend/e2e/addons-helpers.mjs'

const COUNT = Number(process.env.ADDONS || 500)

/** A version-1 package with the given files, all data after the tree. */
function vpk(files) {
  const byExt = new Map()
  for (const [path, text] of Object.entries(files)) {
    const slash = path.lastIndexOf('/')
    const dir = slash < 0 ? ' ' : path.slice(0, slash)
    const base = path.slice(slash + 1)
    const dot = base.lastIndexOf('.')
    const ext = base.slice(dot + 1)
    const name = base.slice(0, dot)
    if (!byExt.has(ext)) byExt.set(ext, new Map())
    const dirs = byExt.get(ext)
    if (!dirs.has(dir)) dirs.set(dir, [])
    dirs.get(dir).push([name, Buffer.from(text)])
  }
  const tree = []
  const data = []
  let offset = 0
  const z = (s) => Buffer.from(s + '\0')
  for (const [ext, dirs] of byExt) {
    tree.push(z(ext))
    for (const [dir, list] of dirs) {
      tree.push(z(dir))
      for (const [name, bytes] of list) {
        const e = Buffer.alloc(18)
        e.writeUInt32LE(crc32(bytes), 0)
        e.writeUInt16LE(0, 4)
        e.writeUInt16LE(0x7fff, 6)
        e.writeUInt32LE(offset, 8)
        e.writeUInt32LE(bytes.length, 12)
        e.writeUInt16LE(0xffff, 16)
        tree.push(z(name), e)
        data.push(bytes)
        offset += bytes.length
      }
      tree.push(z(''))
    }
    tree.push(z(''))
  }
  tree.push(z(''))
  const body = Buffer.concat(tree)
  const head = Buffer.alloc(12)
  head.writeUInt32LE(0x55aa1234, 0)
  head.writeUInt32LE(1, 4)
  head.writeUInt32LE(body.length, 8)
  return Buffer.concat([head, body, ...data])
}

const program = await startProgram()
const browser = await startBrowser()
try {
  const g = makeGame(program.home)
  const entries = []
  for (let i = 0; i < COUNT; i++) {
    const name = `bench_${String(i).padStart(4, '0')}.vpk`
    writeFileSync(join(g.addons, name), vpk({ 'addoninfo.txt': addonInfo(`测试模组 ${i}`), [`models/m${i % 40}.mdl`]: 'm' + i, 'scripts/x.txt': String(i) }))
    entries.push([name, i % 3 !== 0])
  }
  writeFileSync(g.list, addonList(entries))

  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate((exe) => {
    localStorage.clear()
    localStorage.setItem('guest_mode', '1')
    localStorage.setItem('launch_config', JSON.stringify({ gamePath: exe, anyPath: '', mode: 'local', args: '' }))
  }, g.exe)
  // Page side: when the list's answer arrived and when its rows were first on screen.
  await page.addInitScript(() => {
    const orig = window.fetch
    window.__answerAt = 0
    window.fetch = async (...args) => {
      const r = await orig(...args)
      if (String(args[0]).includes('/bridge/call')) {
        const text = await r.clone().text()
        if (text.length > 20000 && !window.__answerAt) window.__answerAt = performance.now()
      }
      return r
    }
    new MutationObserver(() => {
      if (!window.__shownAt && document.querySelector('[role="option"]')) window.__shownAt = performance.now()
    }).observe(document, { subtree: true, childList: true })
  })
  await page.goto(program.url + '#/addons/my')
  await page.reload()
  await page.waitForSelector('[role="option"]', { timeout: 60000 })
  const { answerAt, shownAt } = await page.evaluate(() => ({ answerAt: window.__answerAt, shownAt: window.__shownAt }))
  console.log(`list of ${COUNT}: rows on screen ${(shownAt - answerAt).toFixed(1)} ms after the answer (goal < 300 ms)`)

  const filterMs = (q) =>
    page.evaluate(async (q) => {
      const input = document.querySelector('input[aria-label="筛选模组"]')
      const t0 = performance.now()
      if (q !== null) {
        input.value = q
        input.dispatchEvent(new Event('input'))
      }
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
      return performance.now() - t0
    }, q)
  await page.waitForTimeout(500)
  const idle = await filterMs(null)
  for (const q of ['测试模组 42', '测试', '']) console.log(`filter "${q}": ${(await filterMs(q)).toFixed(1)} ms to the second painted frame (idle page: ${idle.toFixed(1)} ms)`)
  await page.evaluate(() => {
    const input = document.querySelector('input[aria-label="筛选模组"]')
    input.value = ''
    input.dispatchEvent(new Event('input'))
  })
  await page.waitForTimeout(200)

  const frames = async (run) => {
    await page.evaluate(() => {
      window.__frames = []
      let last = performance.now()
      const tick = (t) => {
        window.__frames.push(t - last)
        last = t
        if (window.__frames.length < 100000 && !window.__stop) requestAnimationFrame(tick)
      }
      window.__stop = false
      requestAnimationFrame(tick)
    })
    await run()
    const list = await page.evaluate(() => {
      window.__stop = true
      return window.__frames.slice(1).sort((a, b) => a - b)
    })
    const p = (q) => list[Math.min(list.length - 1, Math.floor(q * list.length))] ?? 0
    return `${list.length} frames, median ${p(0.5).toFixed(1)} ms, p95 ${p(0.95).toFixed(1)} ms, max ${p(1).toFixed(1)} ms`
  }

  const drag = await frames(async () => {
    const hb = await page.locator('[role="option"] .addon-row__handle').nth(1).boundingBox()
    await page.mouse.move(hb.x + 5, hb.y + 5)
    await page.mouse.down()
    for (let i = 1; i <= 30; i++) {
      await page.mouse.move(hb.x + 5, hb.y + 5 + i * 10)
      await page.waitForTimeout(16)
    }
    await page.mouse.up()
    await page.waitForTimeout(200)
  })
  console.log(`drag over 5 rows: ${drag} (goal < 16 ms)`)

  const keys = await frames(async () => {
    await page.locator('[role="option"]').first().focus()
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press('Alt+ArrowDown')
      await page.waitForTimeout(20)
    }
  })
  console.log(`20 keyboard moves: ${keys}`)
} finally {
  await browser.close()
  await program.stop()
}
