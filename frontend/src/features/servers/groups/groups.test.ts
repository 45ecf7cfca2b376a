import { describe, expect, it } from 'vitest'
import type { KeyValueStore } from '@/lib/storage'
import type { ServerRow } from '../servers'
import {
  groupLink,
  groupRows,
  groupTitle,
  loadDetailOpen,
  mapChoices,
  saveDetailOpen,
  searchGroups,
  stripGroupMarkup,
  togglePick,
  webLink,
  withoutSubscription,
  withSubscription,
} from './groups'

describe('stripGroupMarkup', () => {
  it.each([
    ['plain name', '夜猫子战术服', '夜猫子战术服'],
    ['forum colour', '[color=#ff3030]夜猫子[/color]战术服', '夜猫子战术服'],
    ['colour name, spaces, upper case', '[COLOR = red ]Night[/Color] Owls', 'Night Owls'],
    ['british spelling', '[colour=blue]蓝队[/colour]', '蓝队'],
    ['bold italic underline nested', '[b][i][u]萌新[/u][/i][/b]服', '萌新服'],
    ['html tags', '<b>萌</b><strong>新</strong><i>友</i><em>好</em><u>服</u>', '萌新友好服'],
    ['html colour', '<span style="color:#e33">红</span><font color="red">字</font>', '红字'],
    ['game colour bytes', '\x04绿\x01默认\x03队伍', '绿默认队伍'],
    ['entities after tags', '<b>Tom &amp; Jerry</b> &lt;3 &#33;&#x21;', 'Tom & Jerry <3 !!'],
    ['escaped tag stays text', '&lt;b&gt;字&lt;/b&gt;', '<b>字</b>'],
    ['other brackets stay', '[CN] 服务器 [v1.2] <3', '[CN] 服务器 [v1.2] <3'],
    ['other html stays', 'a <br> b <bdi>c</bdi>', 'a <br> b <bdi>c</bdi>'],
    ['unknown entity stays', 'a &foo; b &#0;', 'a &foo; b &#0;'],
    ['space collapsed and trimmed', '  [b] 一 [/b]   二 ', '一 二'],
    ['empty and missing', '', ''],
  ])('%s', (_, input, want) => {
    expect(stripGroupMarkup(input)).toBe(want)
  })

  it('a title of markup only falls back to the name', () => {
    expect(groupTitle({ group_name: '[b]a/b team[/b]', page_title: '[b][/b]' })).toBe('a/b team')
    expect(groupTitle({ group_name: 'x', page_title: undefined })).toBe('x')
  })
})

describe('searchGroups', () => {
  const groups = [
    { group_name: '夜猫子', page_title: '[color=red]夜猫子[/color]战术服', group_intro: '每晚十点开黑', creator_name: '站长' },
    { group_name: 'Night Owls', page_title: 'Night Owls Realism', group_intro: 'Realism every night', creator_name: 'Owl' },
    { group_name: 'a/b team', page_title: 'Slash Team', group_intro: '', creator_name: '' },
  ]
  it.each([
    ['', ['夜猫子', 'Night Owls', 'a/b team']],
    ['  ', ['夜猫子', 'Night Owls', 'a/b team']],
    ['战术服', ['夜猫子']],
    ['color', []],
    ['REALISM', ['Night Owls']],
    ['night', ['Night Owls']],
    ['开黑', ['夜猫子']],
    ['owl', ['Night Owls']],
    ['a/b', ['a/b team']],
  ] as [string, string[]][])('%j', (q, want) => {
    expect(searchGroups(groups, q).map((g) => g.group_name)).toEqual(want)
  })
})

describe('followed groups', () => {
  const list = [
    { group_name: '夜猫子', page_title: '夜猫子战术服', group_intro: 'intro' },
    { group_name: 'Night Owls', page_title: '' },
  ]
  it('a new group goes last; only name and title are kept', () => {
    expect(withSubscription(list, { group_name: ' a/b team ', page_title: 'Slash', group_avatar_url: 'x' })).toEqual([
      { group_name: '夜猫子', page_title: '夜猫子战术服' },
      { group_name: 'Night Owls', page_title: '' },
      { group_name: 'a/b team', page_title: 'Slash' },
    ])
  })
  it('a group followed already keeps its place and its own spelling, and takes a new title', () => {
    expect(withSubscription(list, { group_name: 'night owls', page_title: 'Night Owls Realism' })).toEqual([
      { group_name: '夜猫子', page_title: '夜猫子战术服' },
      { group_name: 'Night Owls', page_title: 'Night Owls Realism' },
    ])
    expect(withSubscription(list, { group_name: '夜猫子', page_title: '' })[0]).toEqual({ group_name: '夜猫子', page_title: '夜猫子战术服' })
  })
  it('unfollowing ignores case', () => {
    expect(withoutSubscription(list, 'NIGHT OWLS')).toEqual([{ group_name: '夜猫子', page_title: '夜猫子战术服' }])
    expect(withoutSubscription(list, 'nobody')).toHaveLength(2)
  })
})

describe('the group page', () => {
  function mem(): KeyValueStore & { data: Map<string, string> } {
    const data = new Map<string, string>()
    return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), removeItem: (k) => void data.delete(k) }
  }
  it('details stay open until closed, per group', () => {
    const s = mem()
    expect(loadDetailOpen('夜猫子', s)).toBe(true)
    saveDetailOpen('夜猫子', false, s)
    expect(s.data.get('l4d2_group_detail_open_夜猫子')).toBe('close')
    expect(loadDetailOpen('夜猫子', s)).toBe(false)
    expect(loadDetailOpen('Night Owls', s)).toBe(true)
    saveDetailOpen('夜猫子', true, s)
    expect(s.data.get('l4d2_group_detail_open_夜猫子')).toBe('open')
    s.data.set('l4d2_group_detail_open_x', 'garbage')
    expect(loadDetailOpen('x', s)).toBe(true)
  })

  it.each([
    ['https://svc.example/', 'My Group', 'https://svc.example/servers/groups/My%20Group/'],
    ['http://127.0.0.1:8088', 'a/b team', 'http://127.0.0.1:8088/servers/groups/a%2Fb%20team/'],
    ['https://svc.example', '夜猫子', 'https://svc.example/servers/groups/%E5%A4%9C%E7%8C%AB%E5%AD%90/'],
  ])('link of %s + %s', (base, name, want) => {
    expect(groupLink(base, name)).toBe(want)
  })

  it.each([
    ['https://example.org/join', 'https://example.org/join'],
    [' http://127.0.0.1/x ', 'http://127.0.0.1/x'],
    ['javascript:alert(1)', ''],
    ['file:///etc/passwd', ''],
    ['steam://connect/1.2.3.4', ''],
    ['not a link', ''],
    ['', ''],
  ])('button link %j', (url, want) => {
    expect(webLink(url)).toBe(want)
  })
})

function row(address: string, over: Partial<ServerRow> = {}): ServerRow {
  return { server_address: address, online: true, name: address, map: 'c1m1_hotel', players_online: 1, players_max: 8, ping: 40, game_desc: '', player_list: [{ name: 'p', score: 0, duration: 1 }], ...over }
}

describe('groupRows', () => {
  const servers = [row('1.1.1.1:1'), row('2.2.2.2:2')]
  it('hides player lists when the group hides its players', () => {
    expect(groupRows(servers, true).map((r) => r.player_list)).toEqual([[], []])
    expect(groupRows(servers, false)).toEqual(servers)
    expect(groupRows(null, false)).toEqual([])
  })
  it('the address list decides the rows; unknown addresses get a plain row', () => {
    const rows = groupRows(servers, true, ['2.2.2.2:2', '', '3.3.3.3:3'])
    expect(rows.map((r) => r.server_address)).toEqual(['2.2.2.2:2', '3.3.3.3:3'])
    expect(rows[0]!.player_list).toEqual([])
    expect(rows[1]).toMatchObject({ name: '3.3.3.3:3', online: false, players_online: 0 })
  })
})

describe('mapChoices', () => {
  it('counts the online servers per map (before " [", any case), busiest first', () => {
    const choices = mapChoices([
      row('a', { map: 'c2m1_highway', players_online: 2 }),
      row('b', { map: 'C2M1_Highway [v2]', players_online: 3 }),
      row('c', { map: 'dkr_m1_motel', players_online: 5 }),
      row('d', { map: 'c1m1_hotel', players_online: 0 }),
      row('e', { map: 'c1m1_hotel', players_online: 0 }),
      row('f', { map: 'zzz', online: false, players_online: 9 }),
      row('g', { map: '  ', players_online: 4 }),
      row('h', { map: 'aaa', players_online: 0 }),
    ])
    expect(choices).toEqual([
      { key: 'c2m1_highway', label: 'c2m1_highway', servers: 2, players: 5 },
      { key: 'dkr_m1_motel', label: 'dkr_m1_motel', servers: 1, players: 5 },
      { key: 'c1m1_hotel', label: 'c1m1_hotel', servers: 2, players: 0 },
      { key: 'aaa', label: 'aaa', servers: 1, players: 0 },
    ])
  })
  it('picking toggles', () => {
    expect(togglePick([], 'a')).toEqual(['a'])
    expect(togglePick(['a', 'b'], 'a')).toEqual(['b'])
  })
})
