import { describe, expect, it } from 'vitest'
import {
  codeState,
  friendServers,
  friendsOnFavorites,
  friendStep,
  hoursText,
  idFormRows,
  sortFriends,
  stateText,
  steamIdForms,
  type SteamFriend,
} from './friends'

const f = (id: string, extra: Partial<SteamFriend>): SteamFriend => ({ steamid: id, persona: 'P' + id, avatar: 'a' + id, ...extra })
const ok = (friends: SteamFriend[]) => ({ success: true, data: { code: 'ok', friends } })
const map = (list: SteamFriend[]) => new Map(list.map((x) => [x.steamid, x]))

describe('friendStep', () => {
  it('primes with the first good list', () => {
    const step = friendStep(null, ok([f('1', { personastate: 0 })]))
    expect(step.action).toBe('prime')
  })

  it.each([
    ['not_bound', 'reset'],
    ['friendlist_private', 'reset'],
    ['steamid_invalid', 'reset'],
    ['rate_limited', 'ignore'],
    ['', 'ignore'],
  ])('code %s → %s', (code, action) => {
    expect(friendStep(map([]), { success: true, data: { code } }).action).toBe(action)
  })

  it('ignores a missing answer', () => expect(friendStep(null, null).action).toBe('ignore'))

  it.each([
    {
      name: 'starts playing the game',
      before: f('1', { personastate: 1 }),
      after: f('1', { personastate: 1, in_game: true, game_id: '550' }),
      want: [{ kind: 'success', title: 'P1', message: '开始玩求生之路2', iconUrl: 'a1' }],
    },
    {
      name: 'comes online',
      before: f('2', { personastate: 0 }),
      after: f('2', { personastate: 1 }),
      want: [{ kind: 'info', title: 'P2', message: '已上线', iconUrl: 'a2' }],
    },
    {
      name: 'goes from offline straight into the game: one notice',
      before: f('3', { personastate: 0 }),
      after: f('3', { personastate: 1, in_game: true, game_id: '550' }),
      want: [{ kind: 'success', title: 'P3', message: '开始玩求生之路2', iconUrl: 'a3' }],
    },
    { name: 'plays another game', before: f('4', { personastate: 1 }), after: f('4', { personastate: 1, in_game: true, game_id: '730' }), want: [] },
    { name: 'goes offline', before: f('5', { personastate: 1 }), after: f('5', { personastate: 0 }), want: [] },
    { name: 'keeps playing', before: f('6', { in_game: true, game_id: '550' }), after: f('6', { in_game: true, game_id: '550' }), want: [] },
    {
      name: 'no persona name: the Steam id is the title',
      before: { steamid: '7', personastate: 0 },
      after: { steamid: '7', personastate: 3 },
      want: [{ kind: 'info', title: '7', message: '已上线' }],
    },
  ])('$name', ({ before, after, want }) => {
    const step = friendStep(map([before]), ok([after]))
    expect(step.action).toBe('notify')
    if (step.action === 'notify') expect(step.notices).toEqual(want)
  })

  it('a new friend only joins the state', () => {
    const step = friendStep(map([]), ok([f('8', { personastate: 1, in_game: true, game_id: '550' })]))
    expect(step).toMatchObject({ action: 'notify', notices: [] })
  })
})

describe('steamIdForms', () => {
  it.each([
    ['76561198000000001', { steam64: '76561198000000001', steam32: 'STEAM_0:1:19867136', steam3: '[U:1:39734273]' }],
    ['76561197960265729', { steam64: '76561197960265729', steam32: 'STEAM_0:1:0', steam3: '[U:1:1]' }],
    ['76561197960265730', { steam64: '76561197960265730', steam32: 'STEAM_0:0:1', steam3: '[U:1:2]' }],
    ['76561197960287930', { steam64: '76561197960287930', steam32: 'STEAM_0:0:11101', steam3: '[U:1:22202]' }],
    // The largest 32-bit account number.
    ['76561202255233023', { steam64: '76561202255233023', steam32: 'STEAM_0:1:2147483647', steam3: '[U:1:4294967295]' }],
    [' 76561198000000001 ', { steam64: '76561198000000001', steam32: 'STEAM_0:1:19867136', steam3: '[U:1:39734273]' }],
  ])('%s', (id, want) => expect(steamIdForms(id)).toEqual(want))

  it.each([
    ['account number 0', '76561197960265728'],
    ['beyond 32 bits', '76561202255233024'],
    ['below the individual range', '76561197960265727'],
    ['a group id', '103582791429521412'],
    ['not digits', '7656119800000000x'],
    ['too short', '39734273'],
    ['empty', ''],
  ])('%s → null', (_, id) => expect(steamIdForms(id)).toBeNull())
})

describe('idFormRows', () => {
  it('works the forms out from the id and takes the custom URL from the service', () => {
    const rows = idFormRows('76561198000000001', { steam64: '76561198000000001', steam32: 'wrong', steam3: 'wrong', custom_url: 'quivlet' })
    expect(rows).toEqual([
      { label: '64 位 ID', value: '76561198000000001' },
      { label: '32 位 ID', value: 'STEAM_0:1:19867136' },
      { label: '3 位 ID', value: '[U:1:39734273]' },
      { label: '自定义 URL', value: 'quivlet' },
    ])
  })
  it('falls back to the service texts and the profile address', () => {
    const rows = idFormRows('x', { steam64: '', steam32: 'STEAM_0:0:5', steam3: '', custom_url: '' }, 'https://profiles.example/id/tank%20man/')
    expect(rows.map((r) => r.value)).toEqual(['x', 'STEAM_0:0:5', '', 'tank man'])
  })
  it('nothing known: empty values', () => {
    expect(idFormRows('', null).map((r) => r.value)).toEqual(['', '', '', ''])
  })
})

describe('friends page rules', () => {
  it.each([
    ['ok', null],
    ['not_bound', '尚未绑定 Steam 账号'],
    ['friendlist_private', '好友列表未公开'],
    ['steamid_invalid', '绑定的 Steam ID 无效'],
    ['rate_limited', '好友数据暂不可用'],
  ])('code %s → %s', (code, title) => expect(codeState(code)?.title ?? null).toBe(title))

  it('an unknown code shows the service message', () => expect(codeState('x', '稍后再试')?.hint).toBe('稍后再试'))

  it.each([
    [{ personastate: 0 }, '离线'],
    [{ personastate: 1 }, '在线'],
    [{ personastate: 3 }, '离开'],
    [{ personastate: 1, in_game: true, game_name: 'Left 4 Dead 2' }, '游戏中：Left 4 Dead 2'],
    [{ in_game: true }, '游戏中'],
  ])('%j → %s', (p, want) => expect(stateText(p)).toBe(want))

  it.each([
    [0, '0 小时'],
    [null, '0 小时'],
    [1260, '21.0 小时'],
    [98000, '1633.3 小时'],
    [5, '0.1 小时'],
  ])('%s minutes → %s', (m, want) => expect(hoursText(m)).toBe(want))

  const friends: SteamFriend[] = [
    f('1', { persona: 'Zed', personastate: 0 }),
    f('2', { persona: 'Amy', personastate: 1, in_game: true, game_id: '730', game_server_ip: '9.9.9.9:1' }),
    f('3', { persona: 'Bob', personastate: 1, in_game: true, game_id: '550', game_server_ip: '1.2.3.4:27015' }),
    f('4', { persona: 'Cat', personastate: 1 }),
    f('5', { persona: 'Ann', personastate: 1, in_game: true, game_id: '550', game_server_ip: ' 1.2.3.4:27015 ' }),
    f('6', { persona: 'Dan', personastate: 0, in_game: false, game_server_ip: '5.5.5.5:1' }),
  ]

  it('sorts by this game, other games, online, offline, then name', () => {
    expect(sortFriends(friends).map((x) => x.persona)).toEqual(['Ann', 'Bob', 'Amy', 'Cat', 'Dan', 'Zed'])
  })

  it('groups friends by the server they are on, ignoring those not in a game', () => {
    const m = friendServers(friends)
    expect([...m].map(([a, list]) => [a, list.map((x) => x.steamid)])).toEqual([
      ['9.9.9.9:1', ['2']],
      ['1.2.3.4:27015', ['3', '5']],
    ])
  })

  it('marks friends on a favourite server', () => {
    expect([...friendsOnFavorites(friends, ['1.2.3.4:27015', '5.5.5.5:1'])].sort()).toEqual(['3', '5'])
    expect(friendsOnFavorites(friends, []).size).toBe(0)
  })
})
