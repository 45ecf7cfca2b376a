// Starts the real executable in headless mode with a scratch home, and headless Chromium.
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'

export const EXE = process.env.QUIVLET_EXE

/**
 * Starts the program with a scratch HOME (`home`, where it keeps its own files); resolves once it
 * printed its address. `exe` runs another build of the program.
 */
export async function startProgram(extraEnv = {}, { exe = EXE } = {}) {
  if (!exe) throw new Error('QUIVLET_EXE is not set')
  const home = mkdtempSync(join(tmpdir(), 'quivlet-e2e-'))
  mkdirSync(join(home, 'run'))
  // The service, object storage and image hosts default to a loopback port where nothing
  // answers, so a test that starts no stand-in still sends nothing off the machine (not even
  // a name lookup).
  const env = {
    ...process.env,
    HOME: home,
    XDG_RUNTIME_DIR: join(home, 'run'),
    QUIVLET_SERVICE_URL: 'http://127.0.0.1:9',
    QUIVLET_UPDATE_URL: 'http://127.0.0.1:9',
    // The image accelerators too: no picture request (nor a name lookup for one) leaves the machine.
    QUIVLET_IMAGE_HOSTS: '127.0.0.1:9,127.0.0.1:9,127.0.0.1:9',
    // Live queries of game servers stay on loopback: the stand-in's lists name documentation
    // addresses, which a selected row or the local data source would otherwise query.
    QUIVLET_A2S_NETWORK: 'loopback',
    ...extraEnv,
  }
  delete env.DISPLAY
  delete env.WAYLAND_DISPLAY
  for (const k of ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME']) delete env[k]
  const proc = spawn(exe, ['--headless'], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  proc.stderr.on('data', (d) => { stderr += d })
  const url = await new Promise((resolve, reject) => {
    let out = ''
    const timer = setTimeout(() => reject(new Error('no address printed; stderr:\n' + stderr)), 20000)
    proc.stdout.on('data', (d) => {
      out += d
      const m = out.match(/^Tovanel Quivlet listening on (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)$/m)
      if (m) { clearTimeout(timer); resolve(m[1]) }
    })
    proc.on('exit', (code) => reject(new Error(`program exited with ${code}; stderr:\n${stderr}`)))
  })
  const u = new URL(url)
  return {
    url, home, proc,
    origin: u.origin,
    token: u.searchParams.get('token'),
    stderr: () => stderr,
    async stop() {
      if (proc.exitCode === null) {
        const exited = new Promise((r) => proc.on('exit', r))
        proc.kill('SIGTERM')
        await exited
      }
      rmSync(home, { recursive: true, force: true })
    },
  }
}

export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'quivlet-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUIVLET_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1200, height: 800 },
    // No name resolves except the loopback ones: Chromium's own background requests
    // (component updates and the like) then never leave the machine, not even as a lookup.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1'],
  })
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

/** Calls a bound method from inside the page, the way the interface does. */
export function callInPage(page, method, args, token) {
  return page.evaluate(async ({ method, args, token }) => {
    let h = 2166136261
    for (const b of new TextEncoder().encode('main.App.' + method)) {
      h ^= b
      h = Math.imul(h, 16777619) >>> 0
    }
    const r = await fetch('/bridge/call', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quivlet-Token': token },
      body: JSON.stringify({ id: h, args }),
    })
    return { status: r.status, body: r.status === 200 ? await r.json() : await r.text() }
  }, { method, args, token })
}

/**
 * Saves a screenshot as a test artefact in QUIVLET_SCREENSHOTS, else <source>/build/screenshots/
 * (name without extension, e.g. "servers-public-bar-dark"). Returns the file's path.
 */
export async function saveScreenshot(page, name) {
  const { mkdirSync: mkdir } = await import('node:fs')
  const { fileURLToPath } = await import('node:url')
  const dir = process.env.QUIVLET_SCREENSHOTS ||
    join(process.env.QUIVLET_SOURCE_DIR || fileURLToPath(new URL('../..', import.meta.url)), 'build', 'screenshots')
  mkdir(dir, { recursive: true })
  const path = join(dir, `${name}.png`)
  await page.screenshot({ path })
  return path
}

/** Sets the theme before the page's scripts run ("suzhi"/"qinglan"/"mohe", "light"/"dark"). */
/** Signs in through the sign-in form shown on the page and waits until it has gone. */
export async function signInWithForm(page, username, password) {
  const form = page.locator('form[aria-label="登录"]')
  await form.waitFor({ timeout: 20000 })
  await page.fill('input[name="username"]', username)
  await page.fill('input[name="password"]', password)
  await form.getByRole('button', { name: '登录' }).click()
  await form.waitFor({ state: 'detached' })
}

/** Screenshots of the page in the light and the dark mode of a visual, then back to the default theme. */
export async function shootBothThemes(page, name, visual = 'suzhi') {
  for (const mode of ['light', 'dark']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), `${visual}-${mode}`)
    await page.waitForTimeout(150)
    await saveScreenshot(page, `${name}-${mode}`)
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'suzhi-light'))
}

export async function useTheme(context, visual, mode) {
  await context.addInitScript(([v, m]) => {
    localStorage.setItem('app-theme', JSON.stringify({ visual: v, mode: m }))
  }, [visual, mode])
}

/** A one-pixel PNG, for workshop pictures and previews in tests. */
export const TINY_PNG = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63f8cfc0f01f0005000201a5f7e4d10000000049454e44ae426082', 'hex')

/**
 * A loopback file server for download tests: answers `served[path]`, any ".png" with
 * TINY_PNG, anything else 404. Resolves with { url, close }.
 */
export async function startFileServer(served) {
  const { createServer } = await import('node:http')
  const server = createServer((req, res) => {
    const body = req.url.endsWith('.png') ? TINY_PNG : served[req.url]
    if (!body) return res.writeHead(404).end()
    res.writeHead(200, { 'Content-Length': body.length, 'Content-Type': req.url.endsWith('.png') ? 'image/png' : 'application/octet-stream' })
    res.end(body)
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) }
}
