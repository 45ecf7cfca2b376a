// Writes the package's copyright file: the program's own notice, the licence of the data
// compiled into the executable, and every JavaScript package whose code the interface
// bundle holds (dist/bundled-packages.json, written by the interface build) with its
// licence text from node_modules.
//
//   node make_copyright.mjs <frontend folder> <built interface folder> <out file>
import fs from 'node:fs'
import path from 'node:path'

const [frontend, dist, out] = process.argv.slice(2)
if (!frontend || !dist || !out) {
  console.error('usage: make_copyright.mjs <frontend folder> <built interface folder> <out file>')
  process.exit(2)
}

// Finds a package the way Node resolves it from inside `fromDir`.
function findPackage(name, fromDir) {
  for (let dir = fromDir; ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, 'node_modules', name, 'package.json')
    if (fs.existsSync(candidate)) return path.dirname(candidate)
    if (dir === path.dirname(dir) || path.resolve(dir) === path.resolve(frontend, '..')) return null
  }
}

const seen = new Map()
function add(name) {
  const dir = findPackage(name, frontend)
  if (!dir) throw new Error(`package ${name} is not installed; run scripts/setup.sh`)
  const real = fs.realpathSync(dir)
  if (seen.has(real)) return
  const meta = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'))
  const licenceFile = fs
    .readdirSync(dir)
    .filter((f) => /^(licen[cs]e|copying)/i.test(f))
    .sort()
  seen.set(real, {
    name: meta.name,
    version: meta.version,
    author: typeof meta.author === 'string' ? meta.author : meta.author?.name,
    license: typeof meta.license === 'string' ? meta.license : (meta.license?.type ?? 'see below'),
    texts: licenceFile.map((f) => fs.readFileSync(path.join(dir, f), 'utf8').trim()),
  })
}

const listFile = path.join(dist, 'bundled-packages.json')
if (!fs.existsSync(listFile)) throw new Error(`${listFile} is missing; build the interface first (npm run build)`)
for (const name of JSON.parse(fs.readFileSync(listFile, 'utf8')).packages) add(name)

// Licences whose full text every Debian system has in /usr/share/common-licenses: the file
// then names that copy instead of repeating the text (its copyright lines are kept).
// SPDX identifier → file name there.
const COMMON = { 'Apache-2.0': 'Apache-2.0', 'MPL-2.0': 'MPL-2.0', 'MPL-1.1': 'MPL-1.1', 'GPL-2.0': 'GPL-2',
  'GPL-3.0': 'GPL-3', 'LGPL-2.1': 'LGPL-2.1', 'LGPL-3.0': 'LGPL-3' }
function licenceBody(p) {
  const common = Object.keys(COMMON).filter((id) => new RegExp(`\\b${id.replace('.', '\\.')}\\b`).test(p.license))
  if (common.length && p.texts.every((t) => t.length > 4000 || common.some((id) => t.includes(id)))) {
    const notices = p.texts
      .flatMap((t) => t.split('\n'))
      .filter((l) => /copyright\s*(\(c\)|©|\d{4})/i.test(l) && l.length < 200)
      .map((l) => l.trim())
    if (p.author) notices.push(`Author: ${p.author}`)
    return [
      ...new Set(notices),
      `On Debian systems the full text of ${common.join(' and ')} is in ${common
        .map((id) => '/usr/share/common-licenses/' + COMMON[id])
        .join(' and ')}.`,
    ].join('\n')
  }
  if (p.texts.length) return p.texts.join('\n\n')
  return `No licence file is shipped with this package; its licence is ${p.license}.`
}

const indent = (text) =>
  text
    .split('\n')
    .map((l) => (l.trim() === '' ? ' .' : ' ' + l))
    .join('\n')

const dataLicence = fs.readFileSync(path.join(frontend, 'public/data/l4d2-cvars-records.LICENSE.txt'), 'utf8').trim()
let text = `Tovanel Quivlet

Copyright (C) 2026 Tovanel Quivlet developers. All rights reserved.

The program embeds the following data and libraries, under their own licences.

Data: console-variable records of Left 4 Dead 2 (the configuration tool's catalogue)
File: compiled into /usr/bin/tovanel-quivlet
License: MIT
${indent(dataLicence)}
`
const packages = [...seen.values()].sort((a, b) => a.name.localeCompare(b.name))
for (const p of packages) {
  text += `
Library: ${p.name} ${p.version} (part of the interface compiled into /usr/bin/tovanel-quivlet)
License: ${p.license}
${indent(licenceBody(p))}
`
}
fs.mkdirSync(path.dirname(out), { recursive: true })
fs.writeFileSync(out, text)
