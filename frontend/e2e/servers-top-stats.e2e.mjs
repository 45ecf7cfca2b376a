// The hot-maps page against the real program and the stand-in service: the board's order and
// rank changes (new, up, unchanged, down), covers from the map catalogue, the activity chart,
// the active servers, and the empty and failing states.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startProgram, startBrowser, saveScreenshot, useTheme, startFileServer } from './harness.mjs'
import { startStandin } from './standin.mjs'
import { tinyPng } from './gamefiles.mjs'

const STANDIN_DATA = fileURLToPath(new URL('../../tools/standin/data', import.meta.url))

const stat = (display_name, total_count, stat_value = display_name) => ({ stat_value, display_name, total_count })
// Yesterday: Yama 1st, a map that drops out 2nd, 黑暗狂欢 3rd, Suicide Blitz 2 4th.
const STATS = {
  map_stats: [
    stat('新图上榜', 1000, 'new_map_1'),
    stat('Suicide Blitz 2: Stadium', 900, 'l4d2_stadium1_apartment'),
    stat('黑暗狂欢 [v1.3]', 500, 'dkr_m1_motel'),
    stat('黑暗狂欢 [v1.4]', 300, 'dkr_m2_carnival'),
    stat('Yama 1: Arrival', 700, 'l4d_yama_1'),
    stat('死亡中心', 5000, 'c1m1_hotel'),
    stat('c2m1_highway', 4000),
  ],
  prev_map_stats: [stat('Yama 2: Shrine', 1000), stat('旧图', 900), stat('黑暗狂欢', 800), stat('Suicide Blitz 2: Finale', 700)],
  server_stats: [],
}

let work, files, standin, empty, program, emptyProgram, browser, publicServers

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'quivlet-top-'))
  files = await startFileServer({ '/sb2': tinyPng(16, 9, [180, 120, 60]) })
  const data = join(work, 'data')
  cpSync(STANDIN_DATA, data, { recursive: true })
  publicServers = JSON.parse(readFileSync(join(data, 'public_servers.json'), 'utf8'))
  STATS.server_stats = [
    { stat_value: publicServers[2].server_address, total_count: 80 },
    { stat_value: publicServers[0].server_address, total_count: 120 },
    { stat_value: '127.0.0.9:27015', total_count: 40 },
  ]
  writeFileSync(join(data, 'stats.json'), JSON.stringify(STATS))
  // The catalogue's cover of Suicide Blitz 2 comes from a loopback file server.
  const community = JSON.parse(readFileSync(join(data, 'community.json'), 'utf8'))
  for (const m of community.maps) if (m.display_name === 'Suicide Blitz 2') m.image_url = `${files.url}/sb2`
  writeFileSync(join(data, 'community.json'), JSON.stringify(community))

  const emptyData = join(work, 'empty')
  cpSync(STANDIN_DATA, emptyData, { recursive: true })
  writeFileSync(join(emptyData, 'stats.json'), JSON.stringify({ map_stats: [], prev_map_stats: [], server_stats: [] }))

  standin = await startStandin({ dataDir: data })
  empty = await startStandin({ dataDir: emptyData })
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  emptyProgram = await startProgram({ QUIVLET_SERVICE_URL: empty.url, QUIVLET_UPDATE_URL: empty.url + '/storage' })
  browser = await startBrowser()
  await browser.context.addInitScript(() => {
    localStorage.setItem('guest_mode', '1')
    localStorage.setItem('ws_img_route', 'steam')
  })
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await emptyProgram?.stop()
  await standin?.stop()
  await empty?.stop()
  await files?.close()
  if (work) rmSync(work, { recursive: true, force: true })
})

async function openTop(prog) {
  const page = await browser.context.newPage()
  await page.goto(prog.url.replace(/#.*$/, '') + '#/top-stats')
  return page
}

test('the board: order, names, covers, activity and the change against yesterday', async () => {
  const page = await openTop(program)
  const table = page.getByRole('table', { name: '热门地图' })
  await table.locator('tbody tr').first().waitFor({ timeout: 20000 })
  const rows = await table.locator('tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.innerText.replace(/\s+/g, ' ').trim())),
  )
  // Official maps and campaigns are left out; versions and chapters count under one name, and
  // the catalogue's numbered campaign name is found from the name without its chapter.
  assert.deepEqual(
    rows.map((r) => [r[0], r[2], r[3], r[4]]),
    [
      ['1', '新图上榜', '1,000', '新上榜'],
      ['2', '自杀闪电战 2 Suicide Blitz 2', '900', '较昨日上升 2 位'],
      ['3', '黑暗狂欢', '800', '持平'],
      ['4', 'Yama', '700', '较昨日下降 3 位'],
    ],
  )
  // The cover from the catalogue; maps it does not know show their first character.
  const cover = table.locator('tr[data-rank="2"] img.hot__cover')
  assert.equal(await cover.getAttribute('src'), `${files.url}/sb2`)
  await page.waitForFunction(() => document.querySelector('tr[data-rank="2"] img.hot__cover')?.naturalWidth === 16)
  assert.equal(await table.locator('tr[data-rank="1"] .hot__cover--none').innerText(), '新')

  // The chart beside the table has drawn its bars.
  const canvas = page.locator('figure[aria-label="热度图表"] canvas')
  assert.equal(await canvas.getAttribute('aria-label'), '近三天热门地图热度，共 4 张地图')
  const painted = await canvas.evaluate((c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
    let n = 0
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++
    return n
  })
  assert.ok(painted > 1000, `painted pixels: ${painted}`)
  const [tableBox, chartBox] = [await table.boundingBox(), await canvas.boundingBox()]
  assert.ok(chartBox.x > tableBox.x + tableBox.width - 1, 'the chart stands beside the table')

  // The most active servers, named from the public list.
  const servers = await page.locator('ol[aria-label="活跃服务器"] li').allInnerTexts()
  assert.equal(servers.length, 3)
  assert.ok(servers[0].includes(publicServers[0].name) && servers[0].includes('120'), servers[0])
  assert.ok(servers[2].includes('127.0.0.9:27015'), servers[2])
  await page.close()
})

test('screenshots light and dark', async () => {
  for (const mode of ['light', 'dark']) {
    await useTheme(browser.context, 'suzhi', mode)
    const page = await openTop(program)
    await page.locator('figure[aria-label="热度图表"] canvas').waitFor({ timeout: 20000 })
    await page.waitForFunction(() => document.querySelector('tr[data-rank="2"] img.hot__cover')?.naturalWidth === 16)
    await page.waitForTimeout(200)
    await saveScreenshot(page, `servers-top-stats-${mode}`)
    await page.close()
  }
})

test('an empty board and an unreachable service each say so', async () => {
  const page = await openTop(emptyProgram)
  await page.getByText('暂无热门地图数据').waitFor({ timeout: 20000 })
  assert.equal(await page.locator('figure[aria-label="热度图表"]').count(), 0)
  await page.close()

  const offline = await startProgram({})
  try {
    const p = await openTop(offline)
    await p.locator('.top__state[role="alert"]').waitFor({ timeout: 20000 })
    assert.equal(await p.locator('.top__state[role="alert"]').innerText(), '连接错误')
    await saveScreenshot(p, 'servers-top-stats-offline')
    await p.close()
  } finally {
    await offline.stop()
  }
})
