// @vitest-environment node
// The console-variable catalogue shipped with the interface: its shape, and that it is what the
// generator makes from the reference data (when that data is present on this machine).
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { builtInControls } from './controls'
import { catalogueRecords } from './catalogue'

const file = fileURLToPath(new URL('../../../../public/data/l4d2-cvars-records.json', import.meta.url))
const generator = fileURLToPath(new URL('../../../../../tools/cvars_data/build_records.mjs', import.meta.url))
const reference = fileURLToPath(new URL('../../../../../../shared/data/l4d2-cvars/l4d2-cvars-all.json', import.meta.url))
const json = JSON.parse(readFileSync(file, 'utf8'))

describe('console-variable catalogue file', () => {
  it('has source, total and records with exactly the five keys', () => {
    expect(typeof json.source).toBe('string')
    expect(json.source).toMatch(/MIT/)
    expect(json.total).toBe(json.records.length)
    expect(json.records.length).toBeGreaterThan(2500)
    for (const r of json.records) {
      expect(Object.keys(r).sort()).toEqual(['default', 'description', 'flags', 'kind', 'name'])
      expect(typeof r.default).toBe('string')
      expect(Array.isArray(r.flags) && r.flags.every((f: unknown) => typeof f === 'string')).toBe(true)
    }
  })

  it('has unique names, known kinds and a Chinese description for every record', () => {
    const names = new Set<string>()
    const bad: string[] = []
    for (const r of json.records) {
      if (names.has(r.name)) bad.push('duplicate ' + r.name)
      names.add(r.name)
      if (r.kind !== 'cvar' && r.kind !== 'command') bad.push('kind ' + r.name)
      if (!/[\u4e00-\u9fff]/.test(r.description)) bad.push('description ' + r.name)
    }
    expect(bad).toEqual([])
  })

  it('holds bind, the panel variables and hidden ones players set often', () => {
    const names = new Set(catalogueRecords(json).map((r) => r.name))
    for (const n of ['bind', 'fps_max', 'mp_gamemode', 'net_graph', 'mat_motion_blur_enabled', ...builtInControls().map((c) => c.key)]) {
      expect(names.has(n), n).toBe(true)
    }
    expect(names.has('vprof_on')).toBe(false)
  })

  it.skipIf(!existsSync(reference))('is what the generator makes from the reference data', () => {
    expect(() => execFileSync('node', [generator, '--check'], { stdio: 'pipe' })).not.toThrow()
  })
})
