// The server list in headless Chromium against the real program and the stand-in service:
//   node bench/ui_server_list.mjs
// with QUIVLET_EXE, QUIVLET_STANDIN (and QUIVLET_FRONTEND_DIR for a built interface folder).
// Prints: time from the list's answer to the first rows shown (10,000 and 20,000 servers),
// keystroke-to-update times of the search box over 10,000 servers, and frame times while
// 2,000 local results stream in from fake game servers on loopback.
// Goals: first rows < 300 ms; keystroke median < 16 ms; no frame over 50 ms while streaming.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startProgram, startBrowser } from '../frontend/e2e/harness.mjs'
import { startStandin } from '../frontend/e2e/standin.mjs'
import { startFakeServers } from '../frontend/e2e/fakeA2S.mjs'

const SEED = fileURLToPath(new URL('../tools/standin/data', import.meta.url))
const MAPS = ['c1m1_hotel', 'c2m1_highway', 'uf1_boulevard', 'dbd1_mall', 'l4d2_stadium1_apartment', 'c8m5_rooftop', 'wth_1', 'tank_challenge']
const MODES = ['coop', 'versus', 'realism', 'survival', 'scavenge', 'teamversus,empty', 'coop,mutation', '']
const WORDS = ['广州', '老兵', 'Tank', 'Chill', '萌新', '友好', 'Night', '战术', 'Zombie', '求生', 'Hard', 'Rush']

function fleet(n, address) {
  return Array.from({ length: n }, (_, i) => ({
    server_key: `b-${i}`,
    server_address: address(i),
    index: i,
    online: i % 9 !== 0,
    name: `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} #${i}`,
    map: MAPS[i % MAPS.length],
    players_online: i % 9 === 0 ? 0 : i % 8,
    players_max: 8,
    ping: 20 + (i % 150),
    game_desc: 'Left 4 Dead 2',
    version: '2.2.4.2',
    server_type: 'd',
    environment: 'l',
    vac: 1,
    bots: 0,
    keywords: MODES[i % MODES.length],
    player_list: Array.from({ length: i % 9 === 0 ? 0 : i % 8 }, (_, k) => ({ name: `P${k}`, score: k, duration: 30 * k })),
  }))
}

async function withProgram(servers, fn) {
  const work = mkdtempSync(join(tmpdir(), 'quivlet-bench-list-'))
  const data = join(work, 'data')
  cpSync(SEED, data, { recursive: true })
  writeFileSync(join(data, 'public_servers.json'), JSON.stringify(servers))
  const standin = await startStandin({ dataDir: data })
  const program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage', QUIVLET_IMAGE_HOSTS: '127.0.0.1:9,127.0.0.1:9,127.0.0.1:9' })
  const browser = await startBrowser()
  await browser.context.addInitScript(() => localStorage.setItem('guest_mode', '1'))
  try {
    return await fn(program, browser)
  } finally {
    await browser.close()
    await program.stop()
    await standin.stop()
    rmSync(work, { recursive: true, force: true })
  }
}

/** Opens the public list with a probe that notes the list answer's end and the first row. */
async function openList(program, browser, setup = {}) {
  const page = await browser.context.newPage()
  await page.addInitScript((s) => {
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v)
    window.__bench = { answer: 0, firstRow: 0, size: 0 }
    performance.setResourceTimingBufferSize(100000)
    // The list's answer is by far the largest bridge answer of the page.
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        const size = Math.max(e.encodedBodySize, e.decodedBodySize, e.transferSize)
        if (e.name.endsWith('/bridge/call') && size > 100000 && size > window.__bench.size) {
          window.__bench.size = size
          window.__bench.answer = e.responseEnd
        }
      }
    }).observe({ type: 'resource', buffered: true })
    new MutationObserver((_, obs) => {
      if (!window.__bench.firstRow && document.querySelector('.item[data-address]')) {
        window.__bench.firstRow = performance.now()
        obs.disconnect()
      }
    }).observe(document, { childList: true, subtree: true })
  }, setup)
  await page.goto(program.url.replace(/#.*$/, '') + '#/public-servers')
  try {
    await page.locator('.item[data-address]').first().waitFor({ timeout: 240000 })
  } catch (err) {
    console.error(await page.locator('main').innerText().catch(() => ''))
    throw err
  }
  await page.waitForFunction(() => window.__bench.answer > 0, null, { timeout: 240000 })
  return page
}

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)]
const pct = (a, p) => [...a].sort((x, y) => x - y)[Math.min(a.length - 1, Math.floor(a.length * p))]
const fmt = (n) => n.toFixed(1)

async function firstRows(n) {
  return withProgram(fleet(n, (i) => `127.0.0.2:${1024 + i}`), async (program, browser) => {
    const runs = []
    for (let r = 0; r < 3; r++) {
      const page = await openList(program, browser)
      const b = await page.evaluate(() => window.__bench)
      runs.push(b.firstRow - b.answer)
      if (n === 10000 && r === 2) runs.keys = await keystrokes(page)
      await page.close()
    }
    return runs
  })
}

/** Types a query letter by letter and deletes it again; each step timed to the updated DOM and layout. */
async function keystrokes(page) {
  return page.evaluate(async () => {
    const input = document.querySelector('input[aria-label="搜索服务器"]')
    const count = document.querySelector('.slv__count')
    const times = []
    const steps = []
    for (const q of ['tank', 'chill', '广州 老兵', 'night 9']) {
      for (let i = 1; i <= q.length; i++) steps.push(q.slice(0, i))
      for (let i = q.length - 1; i >= 0; i--) steps.push(q.slice(0, i))
    }
    for (const text of steps) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
      const t0 = performance.now()
      const done = new Promise((resolve) => {
        const obs = new MutationObserver(() => {
          obs.disconnect()
          void document.body.offsetHeight // layout included
          resolve(performance.now() - t0)
        })
        obs.observe(document.querySelector('.slv'), { childList: true, subtree: true, characterData: true })
        setTimeout(() => (obs.disconnect(), resolve(performance.now() - t0)), 500)
      })
      input.value = text
      input.dispatchEvent(new Event('input', { bubbles: true }))
      times.push(await done)
    }
    void count
    return times
  })
}

async function streaming(n) {
  const fakes = await startFakeServers(Array.from({ length: n }, (_, i) => ({ name: `本地 #${i}`, map: MAPS[i % MAPS.length], keywords: 'coop', players: [{ name: 'P', score: 1, duration: 10 }], delayMs: i % 400 })))
  try {
    return await withProgram(fleet(n, (i) => fakes.servers[i].address), async (program, browser) => {
      const page = await openList(program, browser)
      return page.evaluate(async () => {
        const frames = []
        let last = performance.now()
        let running = true
        const loop = (t) => {
          frames.push(t - last)
          last = t
          if (running) requestAnimationFrame(loop)
        }
        requestAnimationFrame(loop)
        const t0 = performance.now()
        ;[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '本地').click()
        await new Promise((resolve) => {
          const check = () => {
            const t = document.querySelector('.slv__counter')?.textContent ?? ''
            if (t && !t.startsWith('本地查询中') && / 已查询/.test(t)) resolve()
            else setTimeout(check, 50)
          }
          setTimeout(check, 200)
        })
        running = false
        return { frames: frames.slice(1), total: performance.now() - t0, counter: document.querySelector('.slv__counter').textContent }
      })
    })
  } finally {
    await fakes.close()
  }
}

const r10 = await firstRows(10000)
const r20 = await firstRows(20000)
console.log(`first rows after the answer, 10,000 servers: ${r10.map(fmt).join(' / ')} ms (goal < 300)`)
console.log(`first rows after the answer, 20,000 servers: ${r20.map(fmt).join(' / ')} ms (goal < 300)`)
const k = r10.keys
console.log(`search keystroke → list updated, 10,000 servers: median ${fmt(median(k))} ms, p90 ${fmt(pct(k, 0.9))} ms, max ${fmt(Math.max(...k))} ms over ${k.length} keystrokes (goal: median < 16)`)
const s = await streaming(2000)
const over = s.frames.filter((f) => f > 50).length
console.log(`streaming 2,000 local results: ${fmt(s.total)} ms in all, ${s.frames.length} frames, median ${fmt(median(s.frames))} ms, max ${fmt(Math.max(...s.frames))} ms, ${over} frames over 50 ms (goal 0); counter "${s.counter.trim()}"`)
