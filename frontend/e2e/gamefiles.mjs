// Small fixtures for the game-file tools' browser tests: a version-1 VPK writer (the
// package layout the game reads), a tiny PNG, and a scratch game folder.
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { crc32, deflateSync } from 'node:zlib'

/** A version-1 package of { internalPath: Buffer|string }. */
export function buildVpk(files) {
  const groups = new Map()
  for (const [path, content] of Object.entries(files)) {
    const cut = path.lastIndexOf('/')
    const dir = cut < 0 ? ' ' : path.slice(0, cut)
    const file = path.slice(cut + 1)
    const dot = file.lastIndexOf('.')
    const ext = dot <= 0 ? ' ' : file.slice(dot + 1)
    const name = dot <= 0 ? file : file.slice(0, dot)
    if (!groups.has(ext)) groups.set(ext, new Map())
    const dirs = groups.get(ext)
    if (!dirs.has(dir)) dirs.set(dir, [])
    dirs.get(dir).push([name, Buffer.from(content)])
  }
  const tree = []
  const data = []
  let offset = 0
  const str = (s) => tree.push(Buffer.from(s + '\0'))
  for (const [ext, dirs] of groups) {
    str(ext)
    for (const [dir, list] of dirs) {
      str(dir)
      for (const [name, bytes] of list) {
        str(name)
        const rec = Buffer.alloc(18)
        rec.writeUInt32LE(crc32(bytes), 0)
        rec.writeUInt16LE(0, 4)
        rec.writeUInt16LE(0x7fff, 6)
        rec.writeUInt32LE(offset, 8)
        rec.writeUInt32LE(bytes.length, 12)
        rec.writeUInt16LE(0xffff, 16)
        tree.push(rec)
        data.push(bytes)
        offset += bytes.length
      }
      tree.push(Buffer.from([0]))
    }
    tree.push(Buffer.from([0]))
  }
  tree.push(Buffer.from([0]))
  const t = Buffer.concat(tree)
  const head = Buffer.alloc(12)
  head.writeUInt32LE(0x55aa1234, 0)
  head.writeUInt32LE(1, 4)
  head.writeUInt32LE(t.length, 8)
  return Buffer.concat([head, t, ...data])
}

/** A w×h PNG of one colour. */
export function tinyPng(w = 8, h = 8, rgb = [47, 111, 94]) {
  const chunk = (type, body) => {
    const len = Buffer.alloc(4)
    len.writeUInt32BE(body.length)
    const tb = Buffer.concat([Buffer.from(type), body])
    const crc = Buffer.alloc(4)
    crc.writeUInt32BE(crc32(tb))
    return Buffer.concat([len, tb, crc])
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(w, 0)
  ihdr.writeUInt32BE(h, 4)
  ihdr[8] = 8
  ihdr[9] = 2
  const rows = []
  for (let y = 0; y < h; y++) rows.push(Buffer.from([0, ...Array(w).fill(rgb).flat()]))
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

export function writeFile(path, content) {
  mkdirSync(dirname(path), { recursive: true })
  writeFileSync(path, content)
}

/**
 * A scratch game under <home>/game: left4dead2.exe, left4dead2/pak01_dir.vpk holding
 * `gameFiles`, an empty addons folder and addonlist.txt. Returns { exe, content }.
 */
export function makeGame(home, gameFiles = {}) {
  const root = join(home, 'game')
  const content = join(root, 'left4dead2')
  mkdirSync(join(content, 'addons'), { recursive: true })
  writeFileSync(join(root, 'left4dead2.exe'), 'game')
  writeFileSync(join(content, 'addonlist.txt'), '"AddonList"\n{\n}\n')
  writeFileSync(join(content, 'pak01_dir.vpk'), buildVpk({ 'scripts/other.txt': 'unrelated', ...gameFiles }))
  return { exe: join(root, 'left4dead2.exe'), root, content }
}

/** A page of the program in guest mode, with local storage set by `setup(arg)` first. */
export async function openTool(browser, program, route, setup = () => {}, arg) {
  const page = await browser.context.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.goto(program.url)
  await page.evaluate(() => localStorage.clear())
  await page.evaluate(() => localStorage.setItem('guest_mode', '1'))
  await page.evaluate(setup, arg)
  await page.goto(program.url + '#' + route)
  await page.waitForSelector('nav[aria-label="主导航"]', { timeout: 20000 })
  page.errors = errors
  return page
}

/** Sets the game path of the launch configuration (call inside openTool's setup). */
export function launchConfigSetup(exe) {
  localStorage.setItem('launch_config', JSON.stringify({ gamePath: exe, anyPath: '', mode: 'local', args: '' }))
}

/** Screenshots of the page as it is, in the light and the dark theme ("<name>-light/-dark"). */
export { shootBothThemes } from './harness.mjs'

/** Every file of a version-1 package written by the program: { internalPath: Buffer }. */
export function readVpk(bytes) {
  if (bytes.readUInt32LE(0) !== 0x55aa1234) throw new Error('not a VPK')
  const treeSize = bytes.readUInt32LE(8)
  const head = bytes.readUInt32LE(4) === 2 ? 28 : 12
  const end = head + treeSize
  let pos = head
  const str = () => {
    const z = bytes.indexOf(0, pos)
    const s = bytes.toString('utf8', pos, z)
    pos = z + 1
    return s
  }
  const out = {}
  for (;;) {
    const ext = str()
    if (!ext) break
    for (;;) {
      const dir = str()
      if (!dir) break
      for (;;) {
        const name = str()
        if (!name) break
        const preload = bytes.readUInt16LE(pos + 4)
        const offset = bytes.readUInt32LE(pos + 8)
        const length = bytes.readUInt32LE(pos + 12)
        pos += 18
        const pre = bytes.subarray(pos, pos + preload)
        pos += preload
        const path = (dir === ' ' ? '' : dir + '/') + name + (ext === ' ' ? '' : '.' + ext)
        out[path] = Buffer.concat([pre, bytes.subarray(end + offset, end + offset + length)])
      }
    }
  }
  return out
}

/** Text as the game's localisation files store it: UTF-16LE with a byte order mark. */
export function utf16(text) {
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')])
}

/** A localisation file with these token lines. */
export function langFile(tokens) {
  return utf16('"lang"\r\n{\r\n"Language" "x"\r\n"Tokens"\r\n{\r\n' + tokens + '}\r\n}\r\n')
}

/** Steam's registry under HOME with the game language. */
export function writeSteamLanguage(home, language) {
  writeFile(join(home, '.steam', 'registry.vdf'),
    `"Registry"\n{\n"HKCU"\n{\n"Software"\n{\n"Valve"\n{\n"Steam"\n{\n"language"\t\t"${language}"\n}\n}\n}\n}\n}\n`)
}
