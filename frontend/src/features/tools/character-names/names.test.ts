import { describe, expect, it } from 'vitest'
import type { GameNameItem } from '@/bridge/types/gamefiles'
import { CHARACTER_IDS, changedIds, languageName, matchingSet, NAME_SETS, nameEdits, nameProblem, namesOf, parseSwitch } from './names'

const items: GameNameItem[] = CHARACTER_IDS.map((id) => ({
  id,
  group: ['bill', 'zoey', 'francis', 'louis', 'coach', 'ellis', 'rochelle', 'nick'].includes(id) ? 'survivor' : 'infected',
  code: id[0].toUpperCase() + id.slice(1),
  value: id[0].toUpperCase() + id.slice(1),
}))

describe('name sets', () => {
  it.each(NAME_SETS.map((s) => [s.label, s]))('%s names all sixteen characters, each a valid name', (_, s) => {
    expect(Object.keys(s.names).sort()).toEqual([...CHARACTER_IDS].sort())
    for (const n of Object.values(s.names)) expect([n, nameProblem(n)]).toEqual([n, ''])
  })
  it.each([
    ['schinese', 'bill', '比尔'],
    ['schinese', 'hunter', '猎人'],
    ['tchinese', 'zoey', '柔伊'],
    ['tchinese', 'smoker', '煙鬼'],
    ['japanese', 'witch', 'ウィッチ'],
    ['english', 'jockey', 'Jockey'],
  ] as const)('%s gives %s the name %s', (set, id, name) => {
    expect(namesOf(set, [id], {})[id]).toBe(name)
  })
  it('keeps characters a set does not know', () => {
    expect(namesOf('schinese', ['bill', 'extra'], { extra: 'X' })).toEqual({ bill: '比尔', extra: 'X' })
  })
  it.each([
    [namesOf('japanese', CHARACTER_IDS, {}), 'japanese'],
    [{ ...namesOf('schinese', CHARACTER_IDS, {}), tank: ' 坦克 ' }, 'schinese'],
    [{ ...namesOf('schinese', CHARACTER_IDS, {}), tank: '大块头' }, ''],
  ])('matchingSet %#', (values, set) => {
    expect(matchingSet(values)).toBe(set)
  })
})

describe('nameProblem', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['比尔', ''],
    ['a'.repeat(32), ''],
    ['名'.repeat(32), ''],
    ['a'.repeat(33), '名称过长（最多 32 个字符）'],
    ['a"b', '名称不能包含引号、反斜杠、大括号或换行'],
    ['a\\b', '名称不能包含引号、反斜杠、大括号或换行'],
    ['{x}', '名称不能包含引号、反斜杠、大括号或换行'],
  ])('%j → %j', (name, problem) => {
    expect(nameProblem(name)).toBe(problem)
  })
})

describe('edits', () => {
  it('sends every non-empty name trimmed, and tells which differ from the game', () => {
    const values = { bill: ' 比尔 ', zoey: '', francis: 'Francis', hunter: '猎人' }
    expect(nameEdits(items, values)).toEqual([
      { id: 'bill', value: '比尔' },
      { id: 'francis', value: 'Francis' },
      { id: 'hunter', value: '猎人' },
    ])
    expect(changedIds(items, values)).toEqual(['bill', 'hunter'])
  })
})

describe('stored switches and language names', () => {
  it.each([
    [null, true, true],
    ['false', true, false],
    ['0', true, false],
    ['true', false, true],
    ['yes', false, false],
  ])('%j with fallback %j → %j', (stored, fallback, value) => {
    expect(parseSwitch(stored, fallback)).toBe(value)
  })
  it.each([
    ['schinese', '简体中文'],
    ['koreana', '한국어'],
    ['german', 'german'],
  ])('%s is shown as %s', (code, name) => {
    expect(languageName(code)).toBe(name)
  })
})
