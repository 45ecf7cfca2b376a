// Rules of the character names tool: the name sets by game language, which names an
// edit changes, the checks the back end makes on a name, and the two switches.
import type { GameNameEdit, GameNameItem } from '@/bridge/types/gamefiles'

export const CHARACTER_IDS = [
  'bill', 'zoey', 'francis', 'louis', 'coach', 'ellis', 'rochelle', 'nick',
  'hunter', 'boomer', 'smoker', 'spitter', 'jockey', 'charger', 'tank', 'witch',
] as const
export type CharacterId = (typeof CHARACTER_IDS)[number]

export type NameSetId = 'schinese' | 'tchinese' | 'japanese' | 'english'

export interface NameSet {
  id: NameSetId
  label: string
  names: Record<CharacterId, string>
}

/** The names players know the characters by in each game language. */
export const NAME_SETS: readonly NameSet[] = [
  {
    id: 'schinese',
    label: '简体中文',
    names: {
      bill: '比尔', zoey: '佐伊', francis: '弗朗西斯', louis: '路易斯',
      coach: '教练', ellis: '艾利斯', rochelle: '罗谢尔', nick: '尼克',
      hunter: '猎人', boomer: '胖子', smoker: '舌头', spitter: '口水',
      jockey: '猴子', charger: '牛', tank: '坦克', witch: '女巫',
    },
  },
  {
    id: 'tchinese',
    label: '繁體中文',
    names: {
      bill: '比爾', zoey: '柔伊', francis: '法蘭西斯', louis: '路易斯',
      coach: '教練', ellis: '艾利斯', rochelle: '蘿雪兒', nick: '尼克',
      hunter: '獵人', boomer: '胖子', smoker: '煙鬼', spitter: '口水婆',
      jockey: '騎師', charger: '衝鋒者', tank: '坦克', witch: '女巫',
    },
  },
  {
    id: 'japanese',
    label: '日本語',
    names: {
      bill: 'ビル', zoey: 'ゾーイ', francis: 'フランシス', louis: 'ルイス',
      coach: 'コーチ', ellis: 'エリス', rochelle: 'ロシェル', nick: 'ニック',
      hunter: 'ハンター', boomer: 'ブーマー', smoker: 'スモーカー', spitter: 'スピッター',
      jockey: 'ジョッキー', charger: 'チャージャー', tank: 'タンク', witch: 'ウィッチ',
    },
  },
  {
    id: 'english',
    label: 'English',
    names: {
      bill: 'Bill', zoey: 'Zoey', francis: 'Francis', louis: 'Louis',
      coach: 'Coach', ellis: 'Ellis', rochelle: 'Rochelle', nick: 'Nick',
      hunter: 'Hunter', boomer: 'Boomer', smoker: 'Smoker', spitter: 'Spitter',
      jockey: 'Jockey', charger: 'Charger', tank: 'Tank', witch: 'Witch',
    },
  },
]

/** The names of a set for the given characters (characters the set does not know keep theirs). */
export function namesOf(set: NameSetId, ids: readonly string[], current: Record<string, string>): Record<string, string> {
  const s = NAME_SETS.find((x) => x.id === set)
  const out: Record<string, string> = {}
  for (const id of ids) out[id] = (s?.names as Record<string, string> | undefined)?.[id] ?? current[id] ?? ''
  return out
}

/** The set whose names all match the values, if any. */
export function matchingSet(values: Record<string, string>): NameSetId | '' {
  for (const s of NAME_SETS) {
    if (CHARACTER_IDS.every((id) => (values[id] ?? '').trim() === s.names[id])) return s.id
  }
  return ''
}

/** Display names of the game's language codes. */
export function languageName(code: string): string {
  const names: Record<string, string> = {
    english: 'English', korean: '한국어', koreana: '한국어', russian: 'Русский',
    japanese: '日本語', schinese: '简体中文', tchinese: '繁體中文',
  }
  return names[code] ?? code
}

/** The back end's check of one name; '' when it passes. An empty name means "unchanged". */
export function nameProblem(name: string): string {
  const t = name.trim()
  if (t === '') return ''
  if ([...t].length > 32) return '名称过长（最多 32 个字符）'
  if (/["\\\r\n{}]/.test(t)) return '名称不能包含引号、反斜杠、大括号或换行'
  return ''
}

/** Every requested name, trimmed, in table order (empty ones left out). */
export function nameEdits(items: readonly GameNameItem[], values: Record<string, string>): GameNameEdit[] {
  return items
    .map((it) => ({ id: it.id, value: (values[it.id] ?? '').trim() }))
    .filter((e) => e.value !== '')
}

/** Characters whose field differs from the name in effect. */
export function changedIds(items: readonly GameNameItem[], values: Record<string, string>): string[] {
  return items.filter((it) => (values[it.id] ?? '').trim() !== '' && (values[it.id] ?? '').trim() !== it.value).map((it) => it.id)
}

export const SWITCH_ERROR = '击杀提示和字幕至少需要启用一项'

export const KEYS = {
  replaceHud: 'character_names_replace_hud',
  replaceSubtitles: 'character_names_replace_subtitles',
} as const

/** A stored switch: "true"/"false" (or "1"/"0"); anything else falls back. */
export function parseSwitch(stored: string | null, fallback: boolean): boolean {
  if (stored === 'true' || stored === '1') return true
  if (stored === 'false' || stored === '0') return false
  return fallback
}
