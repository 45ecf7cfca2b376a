#!/usr/bin/env node
// Builds frontend/public/data/l4d2-cvars-records.json, the console-variable catalogue of the
// configuration tool, from the reference dump of the game's console variables and commands.
//
//   node tools/cvars_data/build_records.mjs [--ref <folder>] [--check]
//
// Facts (names, defaults, flags, kinds) come from the reference folder (default: the shared
// data folder beside the repository, ../shared/data/l4d2-cvars). Descriptions come from
// descriptions.tsv (written for this project); a record without one gets a short description
// explained from its name (glossary.tsv), its side, flags and default. --check compares with
// the committed file instead of writing it and exits 1 when they differ.
import { readFileSync, writeFileSync, existsSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, '../..')
export const OUT = join(repo, 'frontend/public/data/l4d2-cvars-records.json')
export const LICENSE_OUT = join(repo, 'frontend/public/data/l4d2-cvars-records.LICENSE.txt')
export const DEFAULT_REF = resolve(repo, '../shared/data/l4d2-cvars')

const SOURCE =
  'Names, defaults, flags and kinds: NeKzor/cvars (branch api, left-4-dead-2.json, commit 950e500, ' +
  '2020-04-30), MIT licence, notice in l4d2-cvars-records.LICENSE.txt; Chinese descriptions written for Tovanel Quivlet'

// Profiling, test and debugging entries a player has no use for.
const DEV_ONLY =
  /(^|_)(debug\w*|test\w*|vprof\w*|budget\w*|dump\w*|spew\w*|profile\w*|prof|trace|benchmark|bugreporter|visualize\w*|perf\w*|stress\w*)(_|$)|^(vprof|budget|mem_|dump|test|_)/i

function readTsv(path) {
  const m = new Map()
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue
    const tab = line.indexOf('\t')
    if (tab <= 0) throw new Error(`${path}: line without a tab: ${line}`)
    m.set(line.slice(0, tab), line.slice(tab + 1).trim())
  }
  return m
}

function plainDefault(def) {
  return /^-?\d*\.?\d+f$/i.test(def) ? def.slice(0, -1) : def
}

function side(flags) {
  if (flags.includes('sv') && !flags.includes('cl')) return '服务器端'
  if (flags.includes('cl') && !flags.includes('sv')) return '客户端'
  if (flags.includes('rep')) return '由服务器同步到客户端的'
  return ''
}

function reading(name, glossary) {
  const tokens = name.replace(/^[+-]/, '').split(/[_.]+/).filter(Boolean)
  if (tokens.length === 0) return ''
  const words = tokens.map((t) => glossary.get(t.toLowerCase()))
  const known = words.filter(Boolean).length
  if (known * 2 < tokens.length) return ''
  return tokens.map((t, i) => words[i] ?? t).join('·')
}

/** A short, honest description for a record nobody has written one for yet. */
export function explain(rec, glossary) {
  const what = reading(rec.name, glossary)
  const s = side(rec.flags)
  const parts = []
  if (rec.kind === 'command') {
    if (rec.name.startsWith('+')) parts.push(what ? `按住时执行「${what}」动作，松开时结束，用于按键绑定` : '按住生效、松开结束的动作命令，用于按键绑定')
    else if (rec.name.startsWith('-')) parts.push(what ? `结束「${what}」动作，与对应的 + 命令成对使用` : '结束对应的 + 动作命令')
    else parts.push(`${s}命令` + (what ? `，按名称意为「${what}」` : '，暂无详细说明'))
  } else {
    parts.push(`${s}控制台变量` + (what ? `，按名称意为「${what}」` : '，暂无详细说明'))
    const def = plainDefault(rec.default)
    parts.push(def === '' ? '默认为空' : `默认值 ${def}`)
  }
  if (rec.flags.includes('cheat')) parts.push(rec.kind === 'command' ? '需开启 sv_cheats 才能使用' : '需开启 sv_cheats 才能修改')
  if (rec.flags.includes('a')) parts.push('会保存到配置文件')
  return parts.join('；')
}

export function build(refDir = DEFAULT_REF) {
  const visible = JSON.parse(readFileSync(join(refDir, 'l4d2-cvars-visible.json'), 'utf8')).records
  const all = JSON.parse(readFileSync(join(refDir, 'l4d2-cvars-all.json'), 'utf8')).records
  const written = readTsv(join(here, 'descriptions.tsv'))
  const glossary = readTsv(join(here, 'glossary.tsv'))
  const byName = new Map(all.map((r) => [r.name, r]))
  const chosen = new Map()
  for (const r of visible) if (!DEV_ONLY.test(r.name)) chosen.set(r.name, r)
  // Hidden entries players set often are those with a written description.
  for (const name of written.keys()) if (!chosen.has(name) && byName.has(name)) chosen.set(name, byName.get(name))
  const records = [...chosen.values()]
    .sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()) || a.name.localeCompare(b.name))
    .map((r) => {
      const rec = {
        name: r.name,
        default: r.kind === 'command' ? 'cmd' : r.default,
        flags: [...r.flags],
        description: '',
        kind: r.kind === 'command' ? 'command' : 'cvar',
      }
      rec.description = written.get(r.name) ?? explain(rec, glossary)
      return rec
    })
  const unknown = [...written.keys()].filter((n) => !byName.has(n))
  const text = '{\n' +
    `  "source": ${JSON.stringify(SOURCE)},\n` +
    `  "total": ${records.length},\n` +
    '  "records": [\n' +
    records.map((r) => '    ' + JSON.stringify(r)).join(',\n') +
    '\n  ]\n}\n'
  return { text, records, unknown }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2)
  const refAt = args.indexOf('--ref')
  const ref = refAt >= 0 ? resolve(args[refAt + 1]) : DEFAULT_REF
  if (!existsSync(join(ref, 'l4d2-cvars-all.json'))) {
    console.error(`reference data not found in ${ref} (pass --ref <folder>)`)
    process.exit(2)
  }
  const { text, records, unknown } = build(ref)
  if (unknown.length) console.error(`descriptions for names the game does not have: ${unknown.join(', ')}`)
  if (args.includes('--check')) {
    const same = existsSync(OUT) && readFileSync(OUT, 'utf8') === text
    console.log(same ? `${OUT} is current (${records.length} records)` : `${OUT} is out of date: run ${process.argv[1]}`)
    process.exit(same ? 0 : 1)
  }
  writeFileSync(OUT, text)
  writeFileSync(LICENSE_OUT, readFileSync(join(ref, 'LICENSE')))
  console.log(`wrote ${records.length} records to ${OUT}`)
}
