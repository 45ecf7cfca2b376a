// Starts the stand-in service on a free loopback port for browser tests.
import { spawn } from 'node:child_process'

export const STANDIN = process.env.QUIVLET_STANDIN

/** Starts the stand-in; `dataDir` replaces its data folder (a test's own copy of the data). */
export async function startStandin({ dataDir } = {}) {
  if (!STANDIN) throw new Error('QUIVLET_STANDIN is not set')
  const args = ['--port', '0', ...(dataDir ? ['--data', dataDir] : [])]
  const proc = spawn(STANDIN, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  proc.stderr.on('data', (d) => { stderr += d })
  const url = await new Promise((resolve, reject) => {
    let out = ''
    const timer = setTimeout(() => reject(new Error('stand-in printed no address; stderr:\n' + stderr)), 15000)
    proc.stdout.on('data', (d) => {
      out += d
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/)
      if (m) { clearTimeout(timer); resolve(m[1]) }
    })
    proc.on('exit', (code) => reject(new Error(`stand-in exited with ${code}; stderr:\n${stderr}`)))
  })
  return {
    url,
    /** Replaces one object-storage record ("version", "bg-image", ...). */
    async putRecord(name, value) {
      const r = await fetch(`${url}/__standin/storage/Tovanel_Quivlet/${name}.json`, {
        method: 'PUT',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(value),
      })
      if (r.status !== 204) throw new Error(`PUT ${name}: ${r.status}`)
    },
    async stop() {
      if (proc.exitCode === null) {
        const exited = new Promise((r) => proc.on('exit', r))
        proc.kill('SIGTERM')
        await exited
      }
    },
  }
}
