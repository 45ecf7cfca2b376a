#!/usr/bin/env node
// Configuration tool: a control change on a 2,000-line autoexec.cfg (merge, locks and diff,
// as the page recomputes them) and a search over the whole console-variable catalogue.
// Goals: change < 16 ms median, search < 5 ms median.
//
//   node bench/ui_cvars.mjs [runs]      (needs frontend/node_modules)
import { createRequire } from 'node:module'
import { readFileSync } from 'node:fs'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { performance } from 'node:perf_hooks'

const frontend = fileURLToPath(new URL('../frontend/', import.meta.url))
const require = createRequire(frontend + 'package.json')
const { createServer } = await import(pathToFileURL(require.resolve('vite')).href)
const runs = Number(process.argv[2] ?? 200)

const server = await createServer({ root: frontend, logLevel: 'error', configFile: false, resolve: { alias: { '@': frontend + 'src' } }, server: { middlewareMode: true, hmr: false } })
try {
  const studio = await server.ssrLoadModule('/src/features/tools/cvars-studio/studio.ts')
  const controls = await server.ssrLoadModule('/src/features/tools/cvars-studio/controls.ts')
  const cat = await server.ssrLoadModule('/src/features/tools/cvars-studio/catalogue.ts')
  const records = cat.catalogueRecords(JSON.parse(readFileSync(frontend + 'public/data/l4d2-cvars-records.json', 'utf8')))

  // A long, realistic file: comments, bindings, aliases, variables, blank lines, a few duplicates.
  const lines = []
  const names = records.filter((r) => r.kind === 'cvar').map((r) => r.name)
  for (let i = 0; lines.length < 2000; i++) {
    switch (i % 8) {
      case 0: lines.push(`// section ${i}`); break
      case 1: lines.push(`bind "${String.fromCharCode(97 + (i % 26))}${i % 7}" "say line ${i}; echo ${i}" // b`); break
      case 2: lines.push(`alias a${i} "echo ${i}; wait"`); break
      case 3: lines.push(''); break
      default: lines.push(`${names[i % names.length]} "${i % 100}"`)
    }
  }
  lines.splice(600, 0, 'fov_desired 90', 'cl_showfps 1', 'cl_showfps 0')
  const text = lines.join('\n') + '\n'
  const loaded = studio.loadFromText(text, controls.builtInControls(), studio.bindingIds())
  let cs = studio.recompute(text, loaded.controls, loaded.bindings).controls

  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)]
  // Wall time, and the process's processor time (closer to the real cost on a busy machine).
  const cpuMs = (u) => (u.user + u.system) / 1000
  const change = []
  const changeCpu = []
  for (let i = 0; i < runs; i++) {
    cs = cs.map((c) => (c.key === 'fov_desired' ? { ...c, value: 75 + (i % 45) } : c))
    const t = performance.now()
    const u = process.cpuUsage()
    const r = studio.recompute(text, cs, loaded.bindings)
    studio.lineDiff(text, r.merged.text)
    changeCpu.push(cpuMs(process.cpuUsage(u)))
    change.push(performance.now() - t)
    cs = r.controls
  }

  const ix = cat.searchIndex(records)
  const queries = ['fov', '视野', 'z_tank', 'mat', '网络 速率', 'sv_cheats', 'x']
  const search = []
  for (let i = 0; i < runs; i++) {
    const t = performance.now()
    cat.searchCatalogue(ix, { text: queries[i % queries.length], kind: '', flag: i % 2 ? 'cheat' : '' })
    search.push(performance.now() - t)
  }

  const c = median(change)
  const s = median(search)
  console.log(`file: ${lines.length} lines; catalogue: ${records.length} records; runs: ${runs}`)
  console.log(`control change (merge + locks + diff): median ${c.toFixed(2)} ms wall, ${median(changeCpu).toFixed(2)} ms processor (goal < 16 ms, ${(c / 16).toFixed(2)} of goal)`)
  console.log(`catalogue search: median ${s.toFixed(3)} ms (goal < 5 ms, ${(s / 5).toFixed(3)} of goal)`)
} finally {
  await server.close()
}
