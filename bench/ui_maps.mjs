// The map catalogue page with 2,000 maps in headless Chromium against the real program: the
// catalogue answers are generated here (the page's bridge calls for them are answered by the
// browser), everything else goes to the program. Prints the time from the map list's answer
// to the first cards drawn (a cold start straight onto the page), and the median and 95th percentile of a filter change
// (search text, tag chip, sort) until the page has laid out the new cards.
//
//   QUIVLET_EXE=build/src/app/tovanel-quivlet [QUIVLET_FRONTEND_DIR=frontend/dist] \
//     node bench/ui_maps.mjs [maps] [changes]
//
// Goals: first cards < 300 ms after the answers; a filter change < 16 ms median.
import { startProgram, startBrowser } from '../frontend/e2e/harness.mjs'

const MAPS = Number(process.argv[2] ?? 2000)
const CHANGES = Number(process.argv[3] ?? 60)

function fnv(name) {
  let h = 2166136261
  for (const b of new TextEncoder().encode('main.App.' + name)) {
    h ^= b
    h = Math.imul(h, 16777619) >>> 0
  }
  return h >>> 0
}

const TAGS = ['经典', '长篇', '城市', '高难度', '生存', '写实', '短篇', '剧情']
const ids = Array.from({ length: MAPS }, (_, i) => `map_${i}`)
const list = ids.map((id, i) => ({
  identifier: id,
  chinese_name: `地图 ${i} 号【汉化】`,
  display_name: `Campaign ${i}: Part`,
  codes: `m${i}_c1,m${i}_c2`,
  download_link: `http://127.0.0.1:9/packs/${id}.zip`,
  image_url: '',
}))
const answers = {
  GetMapList: { success: true, data: list, total: MAPS },
  GetTagDefs: { success: true, data: TAGS.map((t, i) => ({ tag_name: t, color: `#${(0x305070 + i * 0x101010).toString(16)}` })) },
  GetMapStatus: { success: true, data: {} },
  GetFavorites: { success: true, data: { folders: [] } },
  GetMarks: { success: true, data: {} },
  GetTopStats: { success: true, data: { top_maps: [], top_servers: [] } },
  GetAllMapStats: list.map((m, i) => ({ stat_value: `Campaign ${i}`, total_count: (i * 7919) % 1000, rank_change: null })),
  GetMapTags: {
    success: true,
    data: { tags_map: Object.fromEntries(ids.map((id, i) => [id, [TAGS[i % 8], TAGS[(i * 3 + 1) % 8]]])), tag_colors: {} },
  },
  GetRatings: { success: true, data: { ratings: Object.fromEntries(ids.map((id, i) => [id, { map_id: id, count: i % 9, avg: (i % 5) + 0.5 }])) } },
}
const byId = new Map(Object.keys(answers).map((n) => [fnv(n), n]))

const program = await startProgram()
const browser = await startBrowser()
try {
  let lastAnswer = 0
  // The map list is held back until the page shows its loading state.
  let release
  const held = new Promise((r) => (release = r))
  await browser.context.route('**/bridge/call', async (route) => {
    const body = route.request().postDataJSON()
    const name = byId.get(body?.id)
    if (!name) return route.continue()
    if (name === 'GetMapList') await held
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ result: answers[name] }) })
    if (name === 'GetMapList') lastAnswer = Date.now()
  })
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(() => {
    localStorage.clear()
    localStorage.setItem('guest_mode', '1')
  })
  // A start straight onto the page; the map list answers once the page is waiting for it.
  await page.goto(program.url + '#/maps/collection')
  await page.getByText('正在加载地图目录…').waitFor({ timeout: 20000 })
  release()
  await page.waitForSelector('.cat__grid article', { timeout: 20000 })
  const drawn = Date.now()
  // Tags and ratings may arrive after the first cards: wait for them to settle.
  await page.waitForFunction(() => document.querySelectorAll('[aria-label="标签筛选"] button').length >= 8)
  const firstCards = drawn - lastAnswer

  const times = await page.evaluate(async (changes) => {
    const input = document.querySelector('input[aria-label="搜索地图"]')
    const chips = [...document.querySelectorAll('[aria-label="标签筛选"] button')]
    const sorts = [...document.querySelectorAll('[aria-label="排序"] button')]
    const words = ['1', '12', '地图 3', 'campaign 19', 'm7_c2', '', 'xyz', '汉化', '5']
    const out = []
    for (let i = 0; i < changes; i++) {
      const t0 = performance.now()
      if (i % 3 === 0) {
        input.value = words[i % words.length]
        input.dispatchEvent(new Event('input', { bubbles: true }))
      } else if (i % 3 === 1) {
        chips[i % chips.length].click()
      } else {
        sorts[i % sorts.length].click()
      }
      await new Promise((r) => setTimeout(r, 0))
      void document.body.offsetHeight
      out.push([['search', 'tag', 'sort'][i % 3], performance.now() - t0])
      await new Promise((r) => requestAnimationFrame(() => r()))
    }
    return out
  }, CHANGES)
  const stats = (xs) => {
    const v = xs.map((x) => x[1]).sort((a, b) => a - b)
    return [v[Math.floor(v.length / 2)], v[Math.floor(v.length * 0.95)]]
  }
  const [median, p95] = stats(times)
  console.log(`maps: ${MAPS}`)
  console.log(`first cards after the map list answer: ${firstCards} ms (goal < 300 ms, ratio ${(firstCards / 300).toFixed(2)})`)
  for (const kind of ['search', 'tag', 'sort']) {
    const [m, p] = stats(times.filter((t) => t[0] === kind))
    console.log(`  ${kind}: median ${m.toFixed(2)} ms, p95 ${p.toFixed(2)} ms`)
  }
  console.log(`filter change: median ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms over ${times.length} changes (goal median < 16 ms, ratio ${(median / 16).toFixed(2)})`)
} finally {
  await browser.close()
  await program.stop()
}
