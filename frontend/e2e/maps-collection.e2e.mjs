// The map catalogue and the map detail modal against the real program and the stand-in:
// browsing, search and filters, ratings and comments as a guest and as a member, marks,
// favourites with share codes, and a download that installs itself into a scratch game folder.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, startBrowser, shootBothThemes, signInWithForm } from './harness.mjs'
import { startStandin } from './standin.mjs'

let standin
let program
let browser
let exe

before(async () => {
  standin = await startStandin()
  program = await startProgram({ QUIVLET_SERVICE_URL: standin.url, QUIVLET_UPDATE_URL: standin.url + '/storage' })
  browser = await startBrowser()
  const game = join(program.home, 'game')
  mkdirSync(join(game, 'left4dead2', 'addons'), { recursive: true })
  writeFileSync(join(game, 'left4dead2.exe'), 'game')
  writeFileSync(join(game, 'left4dead2', 'addonlist.txt'), '"AddonList"\n{\n}\n')
  exe = join(game, 'left4dead2.exe')
})

after(async () => {
  await browser?.close()
  await program?.stop()
  await standin?.stop()
})

const addons = () => join(program.home, 'game', 'left4dead2', 'addons')

/** A page on the catalogue, as a guest or signed in as `user`. */
async function openCatalogue({ user = null, game = true, hash = '#/maps/collection' } = {}) {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(
    ({ exe, guest }) => {
      localStorage.clear()
      if (guest) localStorage.setItem('guest_mode', '1')
      if (exe) localStorage.setItem('launch_config', JSON.stringify({ gamePath: exe, anyPath: '', mode: 'local', args: '' }))
    },
    { exe: game ? exe : '', guest: !user },
  )
  await page.goto(program.url)
  if (user) {
    await signInWithForm(page, user[0], user[1])
  }
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  await page.goto(program.url + hash)
  return page
}

const cardIds = (page) => page.locator('.cat__grid article[data-map]').evaluateAll((els) => els.map((e) => e.dataset.map))
const detail = (page) => page.locator('dialog[open]').filter({ has: page.locator('[data-test="map-detail"]') })

const shoot = (page, name) => shootBothThemes(page, name)

test('a guest browses, searches and filters the catalogue', async () => {
  const page = await openCatalogue()
  await page.locator('article[data-map="dead_before_dawn"]').waitFor({ timeout: 20000 })
  const all = await cardIds(page)
  for (const id of ['dead_before_dawn', 'diescraper', 'urban_flight', 'warcelona', 'suicide_blitz_2']) assert.ok(all.includes(id), id)
  // Guests have no marks or favourites.
  assert.equal(await page.getByRole('group', { name: '标记筛选' }).count(), 0)
  assert.equal(await page.getByRole('button', { name: '全选本页' }).count(), 0)
  // The scan of the scratch game folder has run: nothing is installed yet.
  await page.locator('article[data-map="dead_before_dawn"] [data-test="install-state"]', { hasText: '未安装' }).waitFor()
  await shoot(page, 'maps-collection-guest')

  await page.getByRole('radio', { name: '收录顺序' }).click()
  const ordered = await cardIds(page)
  assert.equal(ordered[0], 'dead_before_dawn')

  await page.getByLabel('搜索地图').fill('摩天')
  await page.waitForFunction(() => document.querySelectorAll('.cat__grid article').length === 1)
  assert.deepEqual(await cardIds(page), ['diescraper'])
  await page.getByLabel('搜索地图').fill('dbd2_parking')
  await page.waitForFunction(() => document.querySelector('.cat__grid article')?.dataset.map === 'dead_before_dawn')
  await page.getByLabel('搜索地图').fill('没有这张地图')
  await page.getByText('没有符合条件的地图').waitFor()
  await page.getByLabel('搜索地图').fill('')

  const tags = page.getByRole('group', { name: '标签筛选' })
  await tags.getByRole('button', { name: '城市' }).click()
  await page.waitForFunction(() => document.querySelectorAll('.cat__grid article').length === 3)
  assert.deepEqual((await cardIds(page)).sort(), ['city_17', 'diescraper', 'urban_flight'])
  // Several tags: maps with any of them.
  await tags.getByRole('button', { name: '高难度' }).click()
  await page.waitForFunction(() => document.querySelectorAll('.cat__grid article').length === 4)
  await tags.getByRole('button', { name: '清除' }).click()
  await page.waitForFunction(() => document.querySelectorAll('.cat__grid article').length >= 5)

  await page.getByRole('tab', { name: '地图包更新记录' }).click()
  await page.getByText('City 17').waitFor()
  assert.ok((await page.getByText('下载链接失效').count()) > 0)
  await page.close()
})

test('a guest rates, comments, likes and deletes a comment in the detail modal', async () => {
  const page = await openCatalogue()
  await page.locator('article[data-map="diescraper"] .mc__open').click({ timeout: 20000 })
  const d = detail(page)
  await d.waitFor()
  const text = await d.innerText()
  for (const t of ['摩天大楼', 'Diescraper Redux', 'l4d2_diescraper1_apartment_361', '经典', '城市', '登录站点账号后可标记地图']) assert.ok(text.includes(t), t)
  await d.getByText('电梯那段有 bug 吗？').waitFor()
  await d.getByRole('button', { name: '4 星' }).click()
  await d.locator('[data-test="rating-avg"]', { hasText: '3.5 分 · 2 人评分' }).waitFor()

  await d.getByLabel('昵称').fill('路过的')
  await d.getByLabel('评论内容').fill('游客的测试评论')
  await d.getByRole('button', { name: '发表评论' }).click()
  const mine = d.locator('.cm__row', { hasText: '游客的测试评论' })
  await mine.waitFor()
  assert.ok((await mine.innerText()).includes('路过的'))
  // Liking Bob's comment and replying to it.
  const bobs = d.locator('.cm__row', { hasText: '电梯那段有 bug 吗？' })
  await bobs.getByRole('button', { name: /赞 0/ }).click()
  await bobs.getByRole('button', { name: /赞 1/ }).waitFor()
  await bobs.getByRole('button', { name: '回复' }).click()
  await d.getByLabel('评论内容').fill('好像修好了')
  await d.getByRole('button', { name: '发表评论' }).click()
  await d.locator('.cm__row--reply', { hasText: '好像修好了' }).waitFor()
  // Only one's own comments offer deletion; it asks first.
  assert.equal(await bobs.getByRole('button', { name: '删除' }).count(), 0)
  await shoot(page, 'maps-detail-guest')
  const mineId = await mine.getAttribute('data-comment')
  await mine.getByRole('button', { name: '删除' }).click()
  await page.getByRole('dialog', { name: '删除评论' }).getByRole('button', { name: '删除' }).click()
  await d.locator(`.cm__row[data-comment="${mineId}"]`, { hasText: '该评论已删除' }).waitFor()

  // Feedback needs an account: the refusal is shown next to the form.
  await d.getByRole('button', { name: /地图反馈/ }).click()
  await d.getByLabel('反馈内容').fill('链接换了')
  await d.getByRole('button', { name: '提交反馈' }).click()
  await d.locator('form[aria-label="地图反馈"] [role="alert"]').waitFor()

  // The profile lists the guest's comments and the reply count.
  await d.getByRole('button', { name: '关闭', exact: true }).last().click()
  await page.getByRole('tab', { name: '我的评论' }).click()
  await page.getByText('游客的测试评论').or(page.getByText('（已删除）')).first().waitFor()
  assert.ok((await page.locator('section[aria-label="我的评论"]').innerText()).includes('好像修好了'))
  await page.close()
})

test('a download from the detail modal installs itself into the game folder', async () => {
  const page = await openCatalogue()
  await page.locator('article[data-map="dead_before_dawn"] [data-test="install-state"]', { hasText: '未安装' }).waitFor({ timeout: 20000 })
  await page.locator('article[data-map="dead_before_dawn"] .mc__open').click()
  const d = detail(page)
  await d.waitFor()
  const line = d.locator('section[aria-label="下载"] button[title$="/storage/maps/dead_before_dawn.zip"]')
  await line.click()
  await d.getByText(/已下载，正在自动安装|下载中/).first().waitFor()
  await page.waitForFunction(
    () => JSON.parse(localStorage.getItem('ovnq_desktop_notifications_v1') || '[]').some((n) => n.title.startsWith('已自动安装地图：')),
    null,
    { timeout: 30000 },
  )
  const notes = await page.evaluate(() => JSON.parse(localStorage.getItem('ovnq_desktop_notifications_v1')))
  assert.ok(notes.some((n) => n.title === '已自动安装地图：dbd.vpk'), JSON.stringify(notes))
  assert.deepEqual(readdirSync(addons()), ['dbd.vpk'])
  assert.match(readFileSync(join(addons(), '..', 'addonlist.txt'), 'utf8'), /dbd\.vpk/)
  await shoot(page, 'maps-detail-downloaded')
  await d.getByRole('button', { name: '关闭', exact: true }).last().click()

  // The card learns it from a new scan of the folder.
  await page.getByRole('button', { name: '刷新' }).click()
  await page.locator('article[data-map="dead_before_dawn"] [data-test="install-state"]', { hasText: '已安装' }).waitFor({ timeout: 20000 })
  assert.equal(await page.locator('article[data-map="dead_before_dawn"] .mc__act').innerText(), '详情')
  await page.close()
})

test('a member marks maps, bulk-adds them to a folder, shares it and opens the share', async () => {
  const page = await openCatalogue({ user: ['alice', 'alice-pass'] })
  await page.locator('article[data-map="warcelona"]').waitFor({ timeout: 20000 })
  await page.getByRole('radio', { name: '收录顺序' }).click()

  // Marks: choosing the same mark again clears it; the filter follows.
  await page.locator('article[data-map="warcelona"] .mc__open').click()
  let d = detail(page)
  await d.getByRole('button', { name: '不喜欢', exact: true }).click()
  await d.locator('button[aria-pressed="true"]', { hasText: '不喜欢' }).waitFor()
  await d.getByRole('button', { name: '关闭', exact: true }).last().click()
  await page.locator('article[data-map="diescraper"] .mc__open').click()
  d = detail(page)
  await d.getByRole('button', { name: '喜欢', exact: true }).click()
  await d.locator('button[aria-pressed="true"]', { hasText: /^喜欢$/ }).waitFor()
  await d.getByLabel('评论内容').fill('会员的评论')
  await d.getByRole('button', { name: '发表评论' }).click()
  const mine = d.locator('.cm__row', { hasText: '会员的评论' })
  await mine.waitFor()
  assert.ok((await mine.innerText()).includes('Alice'))
  const mineId = await mine.getAttribute('data-comment')
  await mine.getByRole('button', { name: '删除' }).click()
  await page.getByRole('dialog', { name: '删除评论' }).getByRole('button', { name: '删除' }).click()
  await d.locator(`.cm__row[data-comment="${mineId}"]`, { hasText: '该评论已删除' }).waitFor()
  await d.getByRole('button', { name: '关闭', exact: true }).last().click()

  const marks = page.getByRole('group', { name: '标记筛选' })
  await marks.getByLabel('包含不喜欢').uncheck()
  await page.waitForFunction(() => !document.querySelector('.cat__grid article[data-map="warcelona"]'))
  await marks.getByLabel('显示未标记').uncheck()
  await page.waitForFunction(() => document.querySelectorAll('.cat__grid article').length === 1)
  assert.deepEqual(await cardIds(page), ['diescraper'])
  await marks.getByLabel('包含不喜欢').check()
  await marks.getByRole('button', { name: '不喜欢' }).click()
  await page.waitForFunction(() => document.querySelectorAll('.cat__grid article').length === 1)
  assert.deepEqual(await cardIds(page), ['warcelona'])
  // Choosing 不喜欢 again on the map clears the mark: the map leaves the filtered list.
  await page.locator('article[data-map="warcelona"] .mc__open').click()
  d = detail(page)
  await d.getByRole('button', { name: '不喜欢', exact: true }).click()
  await d.locator('button[aria-pressed="true"]').waitFor({ state: 'detached' })
  await d.getByRole('button', { name: '关闭', exact: true }).last().click()
  await page.getByText('没有符合条件的地图').waitFor()
  await marks.getByRole('button', { name: '不喜欢' }).click()
  await marks.getByLabel('显示未标记').check()

  // A folder, filled in bulk from the page.
  await page.getByRole('tab', { name: '收藏夹' }).click()
  assert.match(page.url(), /view=folders/)
  await page.getByLabel('新收藏夹名称').fill('周末合集')
  await page.getByRole('button', { name: '新建收藏夹' }).click()
  await page.locator('.fp__item', { hasText: '周末合集' }).waitFor()
  await page.getByRole('tab', { name: '地图目录' }).click()
  await page.getByRole('button', { name: '全选本页' }).click()
  await page.getByText(/已选 \d+ 张/).waitFor()
  const count = (await cardIds(page)).length
  await page.getByRole('button', { name: '加入收藏', exact: true }).click()
  const bulk = page.getByRole('dialog', { name: '加入收藏' })
  await bulk.getByRole('button', { name: '加入', exact: true }).click()
  await page.getByText(`已加入 ${count} 张地图`).waitFor()
  await shoot(page, 'maps-collection-member')

  // Share it, then open the code as anyone would.
  await page.getByRole('tab', { name: '收藏夹' }).click()
  const folder = page.locator('.fp__item', { hasText: '周末合集' })
  await folder.getByRole('checkbox').check()
  await page.getByRole('button', { name: /生成分享码/ }).click()
  const share = page.locator('[data-test="share"]').first()
  await share.waitFor()
  const code = (await share.locator('.fp__code').innerText()).trim()
  assert.ok(code.length > 0)
  await shoot(page, 'maps-folders')
  await page.getByRole('textbox', { name: '分享码' }).fill(`  ${code}  `)
  await page.getByRole('button', { name: '打开', exact: true }).click()
  await page.getByText(`分享码 ${code}：周末合集`).waitFor()
  assert.equal((await cardIds(page)).length, count)
  await page.getByRole('button', { name: '返回全部地图' }).click()

  // The address opens a folder directly.
  await page.goto(program.url + '#/maps/collection?view=folders')
  await page.locator('.fp__item', { hasText: '周末合集' }).waitFor()
  const fid = await page.locator('.fp__item', { hasText: '周末合集' }).getAttribute('data-folder')
  assert.match(fid, /^\d+$/)
  await page.goto(program.url + `#/maps/collection?view=folders&folder=${fid}`)
  await page.locator('.cat__scope', { hasText: '收藏夹：周末合集' }).waitFor()
  assert.equal((await cardIds(page)).length, count)

  // A wrong code is reported next to the box.
  await page.goto(program.url + '#/maps/collection?view=folders')
  await page.getByRole('textbox', { name: '分享码' }).fill('NO-SUCH-CODE')
  await page.getByRole('button', { name: '打开', exact: true }).click()
  await page.locator('section[aria-label="打开分享码"] [role="alert"]').waitFor()
  await page.close()
})

test('without a game path the catalogue shows no install state and the detail says so', async () => {
  const page = await openCatalogue({ game: false })
  await page.locator('article[data-map="warcelona"]').waitFor({ timeout: 20000 })
  assert.equal(await page.locator('[data-test="install-state"]').count(), 0)
  await page.locator('article[data-map="warcelona"] .mc__open').click()
  const d = detail(page)
  assert.ok((await d.innerText()).includes('未检测（未设置游戏路径）'))
  assert.ok(!existsSync(join(addons(), 'warcelona.vpk')))
  await page.close()
})
