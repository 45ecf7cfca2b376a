import { describe, expect, it } from 'vitest'
import { friendStep, type SteamFriend } from './friends'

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
