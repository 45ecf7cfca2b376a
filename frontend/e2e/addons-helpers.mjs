// Shared set-up of the add-on page tests: a scratch game folder under the program's home
// whose packages are written by the program's own VPK writer (PackDirToVPK).
import { mkdirSync, renameSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { callInPage } from './harness.mjs'

/** Makes <home>/game with left4dead2.exe, left4dead2/addons and an empty work folder. */
export function makeGame(home) {
  const game = join(home, 'game')
  const addons = join(game, 'left4dead2', 'addons')
  mkdirSync(addons, { recursive: true })
  mkdirSync(join(home, 'vpk-src'), { recursive: true })
  writeFileSync(join(game, 'left4dead2.exe'), 'game')
  return { game, exe: join(game, 'left4dead2.exe'), addons, list: join(game, 'left4dead2', 'addonlist.txt'), src: join(home, 'vpk-src') }
}

/**
 * Packs files ({"path/in/package": text}) into <addons>/<name> with the program's writer
 * and returns the package's path.
 */
export async function packAddon(page, token, g, name, files) {
  const folder = join(g.src, name.replace(/\.vpk$/, ''))
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(folder, path)), { recursive: true })
    writeFileSync(join(folder, path), text)
  }
  const r = await callInPage(page, 'PackDirToVPK', [folder], token)
  if (r.status !== 200 || r.body.error) throw new Error('PackDirToVPK: ' + JSON.stringify(r.body))
  const out = join(g.addons, name)
  renameSync(r.body.result, out)
  return out
}

export function addonList(entries) {
  const lines = entries.map(([name, on]) => `\t"${name}"\t\t"${on ? 1 : 0}"`)
  return `"AddonList"\n{\n${lines.join('\n')}\n}\n`
}

/** The entries of addonlist.txt as [name, enabled] in file order. */
export function parseAddonList(text) {
  return [...text.matchAll(/"([^"]+)"\s+"([01])"/g)].map((m) => [m[1], m[2] === '1'])
}

export function addonInfo(title) {
  return `"AddonInfo"\n{\n\taddontitle "${title}"\n\taddonversion "1.0"\n\taddonauthor "e2e"\n}\n`
}

/**
 * Opens the program at hash (e.g. "#/addons/my") as a guest (or signed out with guest
 * false), with launch_config pointing at the game; init runs in the page before its scripts.
 */
export async function openAs(browser, program, exe, hash, { guest = true, theme = null, init = null } = {}) {
  const page = await browser.context.newPage()
  await page.goto(program.url)
  await page.evaluate(
    ({ exe, guest, theme }) => {
      localStorage.clear()
      if (guest) localStorage.setItem('guest_mode', '1')
      localStorage.setItem('skipped_update_version', '9.9.9')
      localStorage.setItem('launch_config', JSON.stringify({ gamePath: exe, anyPath: '', mode: 'local', args: '' }))
      if (theme) localStorage.setItem('app-theme', JSON.stringify(theme))
    },
    { exe, guest, theme },
  )
  if (init) await page.addInitScript(init)
  await page.goto(program.url + hash)
  await page.reload()
  return page
}

export async function setTheme(page, mode) {
  await page.evaluate((mode) => localStorage.setItem('app-theme', JSON.stringify({ visual: 'suzhi', mode })), mode)
}
