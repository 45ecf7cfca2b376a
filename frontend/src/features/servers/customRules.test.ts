import { describe, expect, it } from 'vitest'
import {
  BAD_SHARE_CODE,
  compileRules,
  decodeShareCode,
  emptyRules,
  encodeShareCode,
  keepServer,
  normalizeRules,
  parseIpRule,
  parseTextRule,
  rulesEmpty,
  type CustomRules,
} from './customRules'
import type { ServerRow } from './servers'

const server = (address: string, name = 'server', over: Partial<ServerRow> = {}): ServerRow => ({
  server_address: address,
  online: true,
  name,
  map: 'c1m1_hotel',
  players_online: 0,
  players_max: 8,
  ping: 0,
  game_desc: 'Left 4 Dead 2',
  keywords: 'coop',
  player_list: [],
  ...over,
})

function rules(over: { priority?: string; wip?: string; wtext?: string; bip?: string; btext?: string }): CustomRules {
  return normalizeRules({
    priority: over.priority,
    whitelist: { ip: over.wip ?? '', text: over.wtext ?? '' },
    blacklist: { ip: over.bip ?? '', text: over.btext ?? '' },
  })
}

describe('parseIpRule', () => {
  it.each<[string, ReturnType<typeof parseIpRule>]>([
    ['1.2.3.4:27015', { address: '1.2.3.4', ranges: [[27015, 27015]] }],
    ['  1.2.3.4:27015,27020-27016  ', { address: '1.2.3.4', ranges: [[27015, 27015], [27016, 27020]] }],
    ['1.2.3.4:70000,27015', { address: '1.2.3.4', ranges: [[27015, 27015]] }],
    ['1.2.3.4:70000', null],
    ['1.2.3.4:abc', null],
    ['1.2.3.4:0-65535', { address: '1.2.3.4', ranges: [[0, 65535]] }],
    ['01.2.3.4:27015', null],
    ['1.2.3.256:27015', null],
    ['1.2.3:27015', null],
    ['1.2.3.4', null],
    [':27015', null],
    ['1.2.3.4:', null],
    ['0.0.0.0:1', { address: '0.0.0.0', ranges: [[1, 1]] }],
  ])('%j', (line, want) => expect(parseIpRule(line)).toEqual(want))
})

describe('parseTextRule', () => {
  it('reads plain texts, regular expressions with flags, and bad expressions', () => {
    expect(parseTextRule('  萌新 ')).toEqual({ kind: 'text', needle: '萌新' })
    expect(parseTextRule('   ')).toBeNull()
    const re = parseTextRule('/^tank\\s+\\d+$/i')
    expect(re?.kind === 'regex' && re.re?.test('TANK  12')).toBe(true)
    expect(parseTextRule('/([/')).toEqual({ kind: 'regex', re: null })
    expect(parseTextRule('/abc/1')).toEqual({ kind: 'text', needle: '/abc/1' })
  })
})

describe('keepServer', () => {
  it.each<[string, Parameters<typeof rules>[0], ServerRow, boolean]>([
    ['no rules keeps', {}, server('1.2.3.4:27016'), true],
    ['white IP: other port dropped', { wip: '1.2.3.4:27015' }, server('1.2.3.4:27016'), false],
    ['white IP: its port kept', { wip: '1.2.3.4:27015' }, server('1.2.3.4:27015'), true],
    ['white IP range', { wip: '1.2.3.4:27010-27020' }, server('1.2.3.4:27016'), true],
    ['white text vs black IP, white priority', { wtext: '萌新', bip: '5.6.7.8:27015' }, server('5.6.7.8:27015', '萌新乐园'), true],
    ['white text vs black IP, black priority', { priority: 'blacklist', wtext: '萌新', bip: '5.6.7.8:27015' }, server('5.6.7.8:27015', '萌新乐园'), false],
    ['only a black list, white priority', { btext: 'tank' }, server('1:1', 'Tank Party'), false],
    ['only a black list, black priority', { priority: 'blacklist', btext: 'tank' }, server('1:1', 'Tank Party'), false],
    ['only a black list, no hit', { btext: 'tank' }, server('1:1', 'Witch Party'), true],
    ['text matches the keywords', { wtext: 'realism' }, server('1:1', 'x', { keywords: 'realism,versus' }), true],
    ['text matches the description', { wtext: 'left 4' }, server('1:1'), true],
    ['regex rule', { wtext: '/^\\d+\\.\\d+/' }, server('9.9.9.9:1'), true],
    ['a bad regex matches nothing', { wtext: '/([/' }, server('1:1', '(['), false],
    ['a bad regex on the black list drops nothing', { btext: '/([/' }, server('1:1', '(['), true],
    ['an ignored IP line leaves the list without rules', { wip: '01.2.3.4:27015' }, server('9:9'), true],
    ['unknown priority reads as white first', { priority: 'other', wtext: 'a', btext: 'b' }, server('1:1', 'ab'), true],
  ])('%s', (_, r, s, want) => {
    expect(keepServer(compileRules(rules(r)), s)).toBe(want)
  })
})

describe('the record', () => {
  it('cuts texts to 5000 characters and reads foreign values as empty', () => {
    const r = normalizeRules({ whitelist: { ip: 'x'.repeat(6000), text: 5 }, blacklist: null })
    expect(r.whitelist.ip).toHaveLength(5000)
    expect(r.whitelist.text).toBe('')
    expect(r.blacklist).toEqual({ ip: '', text: '' })
    expect(r.priority).toBe('whitelist')
  })

  it('is empty when all four texts are blank', () => {
    expect(rulesEmpty(emptyRules())).toBe(true)
    expect(rulesEmpty(rules({ btext: ' \n ' }))).toBe(true)
    expect(rulesEmpty(rules({ btext: 'x' }))).toBe(false)
  })
})

describe('share code', () => {
  const r = rules({ priority: 'blacklist', wtext: '萌新\n/^tank/i', bip: '1.2.3.4:27015' })

  it('round-trips with the prefix and URL-safe Base64 without padding', () => {
    const code = encodeShareCode(r)
    expect(code.startsWith('L4D2RULE1.')).toBe(true)
    expect(code.slice(10)).toMatch(/^[A-Za-z0-9_-]+$/)
    expect(decodeShareCode('  ' + code + '\n')).toEqual(r)
    const json = JSON.parse(Buffer.from(code.slice(10), 'base64url').toString('utf8'))
    expect(json).toEqual({ v: 1, rules: r })
  })

  const b64 = (v: unknown) => Buffer.from(JSON.stringify(v)).toString('base64url')
  it.each([
    ['no prefix', b64({ v: 1, rules: {} })],
    ['another prefix', 'L4D2RULE2.' + b64({ v: 1, rules: {} })],
    ['version 2', 'L4D2RULE1.' + b64({ v: 2, rules: {} })],
    ['no rules member', 'L4D2RULE1.' + b64({ v: 1 })],
    ['not JSON', 'L4D2RULE1.' + Buffer.from('nope').toString('base64url')],
    ['not Base64', 'L4D2RULE1.***'],
    ['empty', ''],
  ])('refuses %s', (_, code) => {
    expect(() => decodeShareCode(code)).toThrow(BAD_SHARE_CODE)
  })
})
